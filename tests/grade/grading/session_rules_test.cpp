// The sessions' rules with no process run: a fake CaseRunner hands back figures of the test's
// own (as a real run of them would end: stopped at the bound it ran with, its output compared OK),
// so the derived limit (from the slowest allowed solution's case, rounded up to the resolution,
// under the generous bound of a first pass), the re-judge of the first pass's cases under the
// limit, a solution that cannot start and a stop by an ending signal are each seen from the
// outcome and the records a session returns.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "case_runner.h"
#include "expectations.h"
#include "fake_runner.h"
#include "hunt_session.h"
#include "limit_policy.h"
#include "session.h"
#include "verdict.h"

namespace {

const std::vector<int> the_cases = {41, 42, 43};

SessionOptions derived_options(double resolution = 0.1) {
  SessionOptions o;
  o.dir = "cases";
  o.cases = the_cases;
  o.resolution = resolution;
  return o;
}

// A solution of the default subfolder `folder`, whose program is its name.
Solution solution(const std::string& folder, const std::string& name) {
  Solution s;
  s.name = folder + "/" + name;
  s.file = s.name;
  s.expectation = *default_expectation(folder);
  s.program = Program{s.name, {s.name}};
  return s;
}

const SolutionRecord& record_of(const GradingOutcome& g, const std::string& name) {
  for (const SolutionRecord& r : g.session.solutions)
    if (r.name == name) return r;
  ADD_FAILURE() << "no record of " << name;
  static const SolutionRecord none;
  return none;
}

Verdict verdict_on(const SolutionRecord& r, int number) {
  for (const CaseResult& c : r.cases)
    if (c.number == number) return c.judgement.verdict;
  return Verdict::none;
}

// The limit is derived from the slowest case of the solutions that may not get TLE, each run
// under the generous bound first: twice it, rounded up to the resolution; of two as slow, the
// first sets it. A solution slower than the default limit still sets it (its first pass is not
// under the default).
TEST(SessionRules, TheDerivedLimitFromTheFirstPass) {
  struct Row {
    const char* what;
    double resolution;
    std::map<std::string, std::map<int, FakeCase>> figures;  // accepted/ solutions by name
    std::string solution;                                    // the one that sets the limit
    int slowest_case;
    double cpu, limit;
  };
  const Row rows[] = {
      {"the slowest case of the slowest solution",
       0.1,
       {{"fast", {{41, {0.12, 0.2}}}}, {"slow", {{43, {0.31, 0.4}}}}},
       "accepted/slow",
       43,
       0.31,
       0.7},
      {"rounded up to a coarser resolution",
       0.25,
       {{"only", {{42, {0.3, 0.4}}}}},
       "accepted/only",
       42,
       0.3,
       0.75},
      {"a multiple exactly, not one more",
       0.1,
       {{"only", {{41, {0.35, 0.4}}}}},
       "accepted/only",
       41,
       0.35,
       0.7},
      {"the first of two as slow",
       0.1,
       {{"a", {{42, {0.2, 0.3}}}}, {"b", {{41, {0.2, 0.3}}}}},
       "accepted/a",
       42,
       0.2,
       0.4},
      {"slower than the default limit, under the generous bound",
       0.5,
       {{"heavy", {{43, {3.1, 3.2}}}}},
       "accepted/heavy",
       43,
       3.1,
       6.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeRunner runner;
    SolutionFolder f;
    for (const auto& [name, cases] : row.figures) {
      f.solutions.push_back(solution("accepted", name));
      runner.programs[f.solutions.back().program.exe].cases = cases;
    }
    const GradingOutcome g = grade_folder(derived_options(row.resolution), runner, f);
    ASSERT_TRUE(g.end.done()) << g.end.error().value_or("a signal");
    EXPECT_EQ(g.session.time.from, LimitFrom::derived);
    EXPECT_EQ(g.session.time.solution, row.solution);
    EXPECT_EQ(g.session.time.case_number, row.slowest_case);
    EXPECT_DOUBLE_EQ(g.session.time.cpu, row.cpu);
    EXPECT_DOUBLE_EQ(g.session.time.resolution, row.resolution);
    EXPECT_EQ(g.session.lim.seconds, row.limit);
    for (const Solution& s : f.solutions)
      for (const Limits& lim : runner.limits_of(s.program.exe))
        EXPECT_EQ(lim.seconds, GENEROUS);
    EXPECT_FALSE(g.not_as_expected);
  }
}

// The first pass's cases are judged again under the limit once it is known: a case whose wall
// time was within the generous bound's and is over the derived limit's is TLE, though no run
// was made again; the one that must exceed the limit runs after, under 1.5 x it.
TEST(SessionRules, TheFirstPassIsJudgedAgainUnderTheDerivedLimit) {
  FakeRunner runner;
  SolutionFolder f;
  f.solutions.push_back(solution("accepted", "direct"));
  f.solutions.push_back(solution("accepted", "sleepy"));
  f.solutions.push_back(solution("time_limit_exceeded", "slow"));
  runner.programs["accepted/direct"].cases = {{41, {0.2, 0.3}}};
  runner.programs["accepted/sleepy"].cases = {{42, {0.1, 5.0}}};  // waits: wall 5 s, CPU 0.1 s
  runner.programs["time_limit_exceeded/slow"].cases = {{43, {0.5, 0.6}}};
  const GradingOutcome g = grade_folder(derived_options(), runner, f);
  ASSERT_TRUE(g.end.done()) << g.end.error().value_or("a signal");
  EXPECT_EQ(g.session.lim.seconds, 0.4);
  EXPECT_EQ(runner.limits_of("accepted/sleepy").size(), 1u);  // run once, in the first pass
  const SolutionRecord& sleepy = record_of(g, "accepted/sleepy");
  EXPECT_EQ(verdict_on(sleepy, 42), Verdict::tle);  // 5 s of wall time > 2 x 0.4 + 1
  EXPECT_EQ(verdict_on(sleepy, 41), Verdict::ok);
  EXPECT_FALSE(sleepy.outcome.held);
  EXPECT_TRUE(record_of(g, "accepted/direct").outcome.held);
  const std::vector<Limits> slow = runner.limits_of("time_limit_exceeded/slow");
  ASSERT_EQ(slow.size(), 1u);
  EXPECT_EQ(slow[0].seconds, 0.4);
  EXPECT_EQ(slow[0].stop_factor, TLE_BOUND);
  EXPECT_EQ(verdict_on(record_of(g, "time_limit_exceeded/slow"), 43), Verdict::tle);
  EXPECT_TRUE(g.not_as_expected);
}

// No limit from a first pass: a run stopped at the generous bound names its solution; a pass in
// which none could start says so. Either way a fault with the report and what to do.
TEST(SessionRules, NoLimitFromTheFirstPass) {
  {
    FakeRunner runner;
    SolutionFolder f;
    f.solutions.push_back(solution("accepted", "endless"));
    f.solutions.push_back(solution("accepted", "direct"));
    runner.programs["accepted/endless"].cases = {{42, {GENEROUS + 5, GENEROUS + 5}}};
    const GradingOutcome g = grade_folder(derived_options(), runner, f);
    ASSERT_TRUE(g.end.error().has_value());
    EXPECT_NE(g.end.error()->find("accepted/endless was stopped on .42"), std::string::npos)
        << *g.end.error();
    EXPECT_NE(g.advice.find("time_limit_exceeded/"), std::string::npos) << g.advice;
    EXPECT_TRUE(g.with_report);
    EXPECT_EQ(record_of(g, "accepted/endless").outcome.text.rfind("no time limit: ", 0), 0u);
    EXPECT_EQ(record_of(g, "accepted/direct").outcome.text, "not judged: no time limit");
  }
  {
    FakeRunner runner;
    SolutionFolder f;
    f.solutions.push_back(solution("accepted", "broken"));
    runner.programs["accepted/broken"].cannot_start = true;
    const GradingOutcome g = grade_folder(derived_options(), runner, f);
    ASSERT_TRUE(g.end.error().has_value());
    EXPECT_NE(g.end.error()->find("no solution that may not get TLE could run"), std::string::npos);
    EXPECT_EQ(g.advice, "give --time-limit, or make one of them build and start");
  }
}

// A solution that cannot start: in a folder, its own failure in its record (no cases, not as
// expected), the others graded and the limit derived without it; as the one command, a fault
// that names it, its record saying why.
TEST(SessionRules, ASolutionThatCannotStart) {
  FakeRunner runner;
  SolutionFolder f;
  f.solutions.push_back(solution("accepted", "broken"));
  f.solutions.push_back(solution("accepted", "direct"));
  runner.programs["accepted/broken"].cannot_start = true;
  runner.programs["accepted/direct"].cases = {{43, {0.45, 0.5}}};
  const GradingOutcome g = grade_folder(derived_options(), runner, f);
  ASSERT_TRUE(g.end.done()) << g.end.error().value_or("a signal");
  const SolutionRecord& broken = record_of(g, "accepted/broken");
  ASSERT_TRUE(broken.start_error.has_value());
  EXPECT_EQ(broken.start_error->why, "Exec format error");
  EXPECT_TRUE(broken.cases.empty());
  EXPECT_EQ(broken.outcome.text, "cannot start: Exec format error");
  EXPECT_EQ(g.session.time.solution, "accepted/direct");
  EXPECT_EQ(g.session.lim.seconds, 0.9);
  EXPECT_TRUE(g.not_as_expected);

  SessionOptions one;
  one.cases = the_cases;
  const GradingOutcome single = grade_single(one, runner, Program{"accepted/broken", {"./broken"}});
  ASSERT_TRUE(single.end.error().has_value());
  EXPECT_EQ(*single.end.error(), "cannot run './broken': Exec format error");
  ASSERT_EQ(single.session.solutions.size(), 1u);
  EXPECT_TRUE(single.session.solutions[0].start_error.has_value());
}

// An ending signal during any pass is the session's outcome: nothing is graded after it, and no
// fault is made of it.
TEST(SessionRules, AStopBySignalReachesTheOutcome) {
  struct Row {
    const char* what;
    std::string stopped;  // the program the signal arrives during
    std::size_t calls;    // the grades asked for, that one the last
  };
  const Row rows[] = {
      {"in the first pass", "accepted/direct", 1},
      {"in the one that must exceed the limit", "time_limit_exceeded/slow", 3},
      {"in the rest, after the limit", "rejected/wrong", 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeRunner runner;
    SolutionFolder f;
    f.solutions.push_back(solution("accepted", "direct"));
    f.solutions.push_back(solution("accepted", "other"));
    f.solutions.push_back(solution("time_limit_exceeded", "slow"));
    f.solutions.push_back(solution("rejected", "wrong"));
    f.solutions.push_back(solution("rejected", "after"));
    runner.programs["time_limit_exceeded/slow"].cases = {{41, {3, 3}}};
    runner.programs[row.stopped].signal_after = 1;
    const GradingOutcome g = grade_folder(derived_options(), runner, f);
    EXPECT_EQ(g.end.signal(), SIGTERM);
    EXPECT_EQ(g.end.error(), std::nullopt);
    ASSERT_EQ(runner.calls.size(), row.calls);
    EXPECT_EQ(runner.calls.back().exe, row.stopped);
  }
  FakeRunner runner;
  runner.programs["sol"].signal_after = 2;
  SessionOptions one;
  one.cases = the_cases;
  const GradingOutcome single = grade_single(one, runner, Program{"sol", {"sol"}});
  EXPECT_EQ(single.end.signal(), SIGTERM);
  EXPECT_EQ(single.end.error(), std::nullopt);
}

// The hunt stops with the signal too, whether it arrives on the original's runs or a survivor's.
TEST(SessionRules, AStopBySignalEndsTheHunt) {
  for (const std::string stopped : {"original", "survivor"}) {
    SCOPED_TRACE(stopped);
    FakeRunner runner;
    runner.programs[stopped].signal_after = 3;
    HuntOptions h;
    h.on = true;
    h.seconds = 600;  // never spent: the signal ends it
    const HuntOutcome hunted =
        hunt_survivors(runner, Limits{}, h, Program{"original", {"original"}},
                       {{1, Program{"survivor", {"survivor"}}}}, "cases", [](const std::string&) {});
    EXPECT_EQ(hunted.end.signal(), SIGTERM);
    EXPECT_EQ(hunted.end.error(), std::nullopt);
    EXPECT_EQ(runner.calls.back().exe, stopped);
  }
}

// The policy itself: a first pass with nothing to derive from, and the bound of one that must
// exceed the limit.
TEST(SessionRules, ThePolicyOverRecords) {
  EXPECT_TRUE(std::holds_alternative<NoLimit>(limit_from_first_pass({}, 0.1)));
  SolutionRecord r;
  r.name = "accepted/x";
  r.cases.resize(1);
  r.slowest = 0.26;
  r.slowest_case = 44;
  const auto limit = limit_from_first_pass({r}, 0.05);
  ASSERT_TRUE(std::holds_alternative<DerivedLimit>(limit));
  EXPECT_EQ(std::get<DerivedLimit>(limit).seconds, 0.55);
  EXPECT_EQ(std::get<DerivedLimit>(limit).time.case_number, 44);

  Limits known;
  known.seconds = 0.4;
  EXPECT_EQ(limits_for(known, *default_expectation("time_limit_exceeded")).stop_factor, TLE_BOUND);
  EXPECT_EQ(limits_for(known, *default_expectation("accepted")).stop_factor, 1.0);
  EXPECT_EQ(first_pass_limits(known).seconds, GENEROUS);
}

}  // namespace
