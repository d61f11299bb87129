// Tests of how a validator's end is read: exit 42 accepts, 43 rejects with its message, and every
// other end (another status, 0 included, a signal, its wall time, no start) is the grader's FAIL,
// never a wrong answer. Also the validation options read together.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "output_validator.h"
#include "validation_plan.h"

namespace {

// Each row hands a made-up end and message to validator_judgement and checks both the verdict and
// its wording; no validator is started. For a 43 the message becomes the detail, with a stock
// phrase when it is empty. For a failure it is appended after a colon, as with status 1 and
// "boom". For a 42 it is dropped: "fine" gives an empty detail.
TEST(ValidatorEnd, OnlyFortyTwoAndFortyThreeAreVerdictsOfTheOutput) {
  StepSettings tool;
  // The cannot_start row expects this path in its detail.
  tool.argv = {"/v/check"};
  tool.wall = 121;
  struct Row {
    // The meaning of the second value depends on the kind: an exit status for exited, a signal for
    // killed, an errno value for cannot_start.
    StepEnd end;
    std::string message;
    Verdict verdict;
    std::string detail;
  };
  const std::vector<Row> rows = {
      {{StepEndKind::exited, 42, 0}, "fine", Verdict::ok, ""},
      {{StepEndKind::exited, 43, 0}, "token 3 is wrong", Verdict::wa, "token 3 is wrong"},
      {{StepEndKind::exited, 43, 0}, "", Verdict::wa, "rejected by the output validator"},
      {{StepEndKind::exited, 0, 0},
       "",
       Verdict::fail,
       "the output validator failed: exit status 0 (42 accepts, 43 rejects)"},
      {{StepEndKind::exited, 1, 0},
       "boom",
       Verdict::fail,
       "the output validator failed: exit status 1 (42 accepts, 43 rejects): boom"},
      {{StepEndKind::killed, SIGSEGV, 0},
       "",
       Verdict::fail,
       "the output validator failed: killed by Segmentation fault"},
      {{StepEndKind::killed, SIGXCPU, 0},
       "",
       Verdict::fail,
       "the output validator failed: killed by CPU time limit exceeded"},
      {{StepEndKind::over_wall, 0, 121},
       "",
       Verdict::fail,
       "the output validator failed: over its wall time of 121 s"},
      {{StepEndKind::cannot_start, ENOENT, 0},
       "",
       Verdict::fail,
       "the output validator failed: cannot start /v/check: No such file or directory"},
  };
  for (const Row& r : rows) {
    const Judgement j = validator_judgement(r.end, tool, r.message);
    EXPECT_EQ(j.verdict, r.verdict) << r.detail;
    EXPECT_EQ(j.detail, r.detail);
  }
}

TEST(ValidationOptions, FlagsAreTheDefaultValidatorsUnlessAProgramTakesThem) {
  ValidationOptions v;
  v.flags_given = true;
  v.flag_words = {"case_sensitive", "float_tolerance", "1e-3"};
  // This call fills v.rules from the flag words, so it has to come before case_checks reads v.
  ASSERT_FALSE(read_validation(v, false, false));
  EXPECT_TRUE(v.rules.case_sensitive);
  EXPECT_EQ(v.rules.absolute, 1e-3);
  const CaseChecks tokens = case_checks(v);
  EXPECT_EQ(tokens.of(41).kind, CheckKind::tokens);
  EXPECT_EQ(tokens.of(41).rules, v.rules);

  ValidationOptions custom;
  custom.flags_given = true;
  custom.flag_words = {"its_own", "words"};
  custom.output_validator = "check.py";
  // With a program named, the words pass through unread: "its_own" is refused further down, where
  // no program is there to take it.
  ASSERT_FALSE(read_validation(custom, false, false));  // not the default validator's: not read as its flags
  const CaseChecks program = case_checks(custom);
  EXPECT_EQ(program.of(43).kind, CheckKind::custom);
  EXPECT_EQ(program.of(43).words, custom.flag_words);

  EXPECT_EQ(case_checks(ValidationOptions{}).of(41).kind, CheckKind::lines);  // as before

  ValidationOptions bad;
  bad.flags_given = true;
  bad.flag_words = {"its_own"};
  EXPECT_TRUE(read_validation(bad, false, false));
  ValidationOptions inputs;
  // From here one object is accepted or refused by the two booleans and by whether
  // input_validators is empty, so the order of these checks and the assignment between them
  // matters.
  EXPECT_TRUE(read_validation(inputs, true, false));  // --validate with no validator
  EXPECT_FALSE(read_validation(inputs, true, true));  // ... but a package brings its own
  inputs.input_validators = {"v.py"};
  EXPECT_TRUE(read_validation(inputs, false, false));  // a validator without --validate
  EXPECT_FALSE(read_validation(inputs, true, false));
}

TEST(CaseChecks, ACaseOwnCheckReplacesTheFallback) {
  CaseChecks c;
  c.fallback.kind = CheckKind::tokens;
  // Only case 42 gets an entry; 41 and 43 must still see the fallback, whose rules stay untouched
  // by the change below.
  c.own[42].kind = CheckKind::tokens;
  c.own[42].rules.case_sensitive = true;
  EXPECT_FALSE(c.of(41).rules.case_sensitive);
  EXPECT_TRUE(c.of(42).rules.case_sensitive);
  EXPECT_FALSE(c.of(43).rules.case_sensitive);
}

}  // namespace
