// The hunt's reach, sanitizer builds and order, seen through the fake runner: a survivor runs only
// on the inputs that reach its line (the original's counts, here a rule on the input's text), its
// count of reaching inputs is what "likely equivalent" is said on, and an input whose counts could
// not be had reaches every line; a survivor's sanitizer build kills when two of its runs report
// the same kind of error where the original's build reports none, and not when only one does; the
// inputs are tried smallest first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_runner.h"
#include "hunt_session.h"
#include "inputs.h"
#include "support.h"

namespace {

struct Sizes {
  int n = 0, m = 0, q = 0;
};
Sizes sizes_of(const std::string& input) {
  Sizes s;
  if (std::sscanf(input.c_str(), "%d %d %d", &s.n, &s.m, &s.q) != 3) ADD_FAILURE() << "no sizes: " << input;
  return s;
}

constexpr int LINE =
    12;  // the survivors' line: the fake original runs it when an input has 5 queries or more

// The fake original's counts: LINE runs on inputs of at least 5 queries; line 3 on every one; an
// input of exactly 2 queries has no counts (its coverage run failed).
HuntTools::Reach counted_by_queries(int* asked) {
  return [asked](const std::string& dir, const std::vector<int>& numbers,
                 std::vector<std::optional<LineCounts>>& out) {
    out.clear();
    for (const int t : numbers) {
      ++*asked;
      const int q = sizes_of(read_file(cases::input(dir, t))).q;
      out.push_back(q == 2 ? std::nullopt
                           : std::optional<LineCounts>(LineCounts{{3, 1}, {LINE, q >= 5 ? q : 0}}));
    }
    return Outcome();
  };
}

struct FakeHunt {
  FakeRunner runner;
  HuntOptions h;
  HuntTools tools;
  std::vector<Hunted> survivors;
  Limits lim;

  FakeHunt() {
    h.on = true;
    h.inputs = LIKELY_EQUIVALENT_AFTER;
    h.seed = 5;
    h.bounds.n = 60;
    h.bounds.m = 40;
    h.bounds.q = 12;
    h.shrink_tries = 30;
    lim.seconds = 0.2;
    runner.programs["original"].on_input = [](const std::string&, int) { return std::nullopt; };
  }
  void survivor(int id, const std::string& exe, int line,
                std::function<std::optional<FakeCase>(const std::string&, int)> does,
                std::function<std::optional<FakeCase>(const std::string&, int)> sanitized = nullptr) {
    runner.programs[exe].on_input = std::move(does);
    std::optional<Program> s;
    if (sanitized) {
      runner.programs[exe + ".asan"].on_input = std::move(sanitized);
      s = Program{exe + ".asan", {exe + ".asan"}};
    }
    survivors.emplace_back(id, Program{exe, {exe}}, line, s);
  }
  HuntRecord run() {
    const HuntOutcome o = hunt_survivors(
        runner, lim, h, Program{"original", {"original"}}, survivors, "cases", [](const std::string&) {},
        tools);
    EXPECT_TRUE(o.end.done()) << o.end.error().value_or("a signal");
    return o.found;
  }
};

std::optional<FakeCase> always_right(const std::string&, int) {
  return std::nullopt;
}

const char asan_report[] =
    "==9==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6040 at pc 0x55 bp 0x7f sp 0x7f\n"
    "WRITE of size 4 at 0x6040 thread T0\n"
    "    #0 0x55 in remove_at(int) /b/mo.cpp:12\n"
    "0x6040 is located 0 bytes to the right of 160-byte region [0x6000,0x6040)\n";

}  // namespace

TEST(HuntReach, ASurvivorRunsOnlyOnTheInputsThatReachItsLine) {
  FakeHunt f;
  int asked = 0;
  f.tools.reach = counted_by_queries(&asked);
  f.survivor(1, "reached_rarely", LINE, always_right);
  f.survivor(2, "everywhere", 3, always_right);
  f.survivor(3, "no_line", 0, always_right);
  const HuntRecord r = f.run();
  EXPECT_TRUE(r.reach_measured);
  EXPECT_EQ(r.inputs, LIKELY_EQUIVALENT_AFTER);
  EXPECT_EQ(asked, LIKELY_EQUIVALENT_AFTER);  // one count per input, none for a survivor
  long reaching = 0;                          // inputs of 5 queries or more, or without counts
  for (const std::string& input : f.runner.inputs["original"])
    reaching += sizes_of(input).q >= 5 || sizes_of(input).q == 2 ? 1 : 0;
  ASSERT_GT(reaching, 0);
  ASSERT_LT(reaching, LIKELY_EQUIVALENT_AFTER);
  EXPECT_EQ(f.runner.inputs["reached_rarely"].size(), static_cast<std::size_t>(reaching));
  bool uncounted = false;  // an input without counts is run on
  for (const std::string& input : f.runner.inputs["reached_rarely"]) {
    EXPECT_TRUE(sizes_of(input).q >= 5 || sizes_of(input).q == 2) << input;
    uncounted = uncounted || sizes_of(input).q == 2;
  }
  EXPECT_TRUE(uncounted);
  EXPECT_EQ(r.reached.at(1), reaching);
  EXPECT_EQ(r.reached.at(2), LIKELY_EQUIVALENT_AFTER);
  EXPECT_EQ(r.reached.at(3), LIKELY_EQUIVALENT_AFTER);
  // Likely equivalent is said on reaching inputs: 2 and 3 ran on enough, 1 on too few.
  EXPECT_EQ(r.untouched, (std::vector<int>{1, 2, 3}));
  const nlohmann::ordered_json j = hunt_json(r);
  EXPECT_EQ(j["likely_equivalent"], nlohmann::ordered_json({2, 3}));
  EXPECT_EQ(j["reaching_inputs"][0], nlohmann::ordered_json({{"id", 1}, {"inputs", reaching}}));
}

// Without counts every survivor runs on every input, and the record says why.
TEST(HuntReach, NotMeasuredEveryInputReaches) {
  FakeHunt f;
  f.h.inputs = 30;
  f.tools.reach_note = "the compiler \"clang\" is not gcc's";
  f.survivor(1, "reached_rarely", LINE, always_right);
  const HuntRecord r = f.run();
  EXPECT_FALSE(r.reach_measured);
  EXPECT_EQ(r.reach_note, f.tools.reach_note);
  EXPECT_EQ(f.runner.inputs["reached_rarely"].size(), 30u);
  EXPECT_EQ(r.reached.at(1), 30);
}

// Smallest first: by the size each strategy draws (n + m + q), then by the seed's order; the
// smallest are small indeed.
TEST(HuntReach, InputsAreTriedSmallestFirst) {
  FakeHunt f;
  f.h.inputs = 60;
  f.survivor(1, "right", 0, always_right);
  const HuntRecord r = f.run();
  std::vector<std::pair<long, int>> sized;
  for (int k = 0; k < 60; ++k)
    sized.push_back({hunt::draw_size(f.h.seed, k, f.h.bounds), k});
  std::sort(sized.begin(), sized.end());
  const std::vector<std::string>& seen = f.runner.inputs["right"];
  ASSERT_EQ(seen.size(), 60u);
  for (std::size_t k = 0; k < seen.size(); ++k)
    EXPECT_EQ(seen[k], hunt::input_text(hunt::draw_input(f.h.seed, sized[k].second, f.h.bounds).c)) << k;
  const Sizes first = sizes_of(seen.front()), last = sizes_of(seen.back());
  EXPECT_LT(first.n + first.m + first.q, last.n + last.m + last.q);
  for (int k = 0; k < 60; ++k) {  // the size is the drawn case's, but for the queries a strategy drops
    const Case c = hunt::draw_input(f.h.seed, k, f.h.bounds).c;
    EXPECT_LE(c.n + c.m + c.q, hunt::draw_size(f.h.seed, k, f.h.bounds)) << k;
    EXPECT_GE(c.n + c.m, hunt::draw_size(f.h.seed, k, f.h.bounds) - f.h.bounds.q) << k;
  }
}

// A kill by the sanitizer build is ruled on two runs of it: the same kind of report twice kills,
// one report is no kill; where the original's sanitizer build reports, nothing is ruled.
TEST(HuntReach, TheSanitizerBuildKillsOnTwoRunsAlike) {
  FakeHunt f;
  f.h.inputs = 40;
  f.tools.sanitized_original = Program{"original.asan", {"original.asan"}};
  f.runner.programs["original.asan"].on_input = [](const std::string& input, int) {
    return sizes_of(input).q == 3 ? std::optional<FakeCase>(FakeCase{0.1, 0.2, false, 1, asan_report})
                                  : std::nullopt;
  };
  const auto overflows_on = [](int queries) {
    return [queries](const std::string& input, int before) -> std::optional<FakeCase> {
      (void)before;
      if (sizes_of(input).q < queries) return std::nullopt;
      return FakeCase{0.1, 0.2, false, 1, asan_report};
    };
  };
  f.survivor(1, "overflows", 0, always_right, overflows_on(4));
  f.survivor(2, "overflows_once", 0, always_right, [](const std::string& input, int before) {
    return before == 0 && sizes_of(input).q >= 4
               ? std::optional<FakeCase>(FakeCase{0.1, 0.2, false, 1, asan_report})
               : std::nullopt;
  });
  f.survivor(3, "overflows_where_the_original_does", 0, always_right, [](const std::string& input, int) {
    return sizes_of(input).q == 3 ? std::optional<FakeCase>(FakeCase{0.1, 0.2, false, 1, asan_report})
                                  : std::nullopt;
  });
  const HuntRecord r = f.run();
  EXPECT_TRUE(r.sanitized);
  EXPECT_EQ(r.untouched, (std::vector<int>{2, 3}));
  ASSERT_EQ(r.fewest.size(), 1u);
  const HuntCase& c = r.cases[static_cast<std::size_t>(r.fewest[0])];
  EXPECT_EQ(c.kills, std::vector<int>{1});
  ASSERT_EQ(c.how.size(), 1u);
  EXPECT_TRUE(c.how[0].sanitizer);
  EXPECT_EQ(c.how[0].verdict, Verdict::re);
  EXPECT_EQ(
      c.how[0].detail,
      "ASan: a write of 4 bytes, 0 bytes past the end of a 160-byte heap block (heap-buffer-overflow), at "
      "mo.cpp:12 in remove_at(int)");
  EXPECT_EQ(sizes_of(c.input).q, 4);  // shrunk while its sanitizer build still reports
}

// An input the same as one tried before is not run again, and the record counts it: within bounds
// of one position, one word and one query there are few inputs to draw.
TEST(HuntReach, AnInputTriedBeforeIsNotRunAgain) {
  FakeHunt f;
  f.h.inputs = 50;
  f.h.bounds.n = 1;
  f.h.bounds.m = 1;
  f.h.bounds.q = 1;
  f.h.bounds.letters = 1;
  f.survivor(1, "right", 0, always_right);
  const HuntRecord r = f.run();
  std::vector<std::string> seen = f.runner.inputs["right"];
  EXPECT_EQ(r.inputs, 50);
  EXPECT_GT(r.repeated, 0);
  EXPECT_EQ(static_cast<long>(seen.size()), r.inputs - r.repeated);
  EXPECT_EQ(r.reached.at(1), r.inputs - r.repeated);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(hunt_json(r)["repeated_inputs"], r.repeated);
}

// Where the sanitizer builds run, a survivor's sanitizer build screens its inputs: its plain build
// runs only where the sanitizer build is not OK, or where the original's sanitizer build is not OK,
// and a wrong answer is still the plain build's kill, ruled on two of its runs.
TEST(HuntReach, TheSanitizerBuildScreensThePlainRuns) {
  FakeHunt f;
  f.h.inputs = 40;
  f.tools.sanitized_original = Program{"original.asan", {"original.asan"}};
  f.runner.programs["original.asan"].on_input = [](const std::string& input, int) {
    return sizes_of(input).q == 2 ? std::optional<FakeCase>(FakeCase{0.1, 0.2, false, 1, asan_report})
                                  : std::nullopt;
  };
  const auto wrong_on = [](int queries) {
    return [queries](const std::string& input, int) {
      return sizes_of(input).q >= queries ? std::optional<FakeCase>(FakeCase{0.1, 0.2, true}) : std::nullopt;
    };
  };
  f.survivor(1, "wrong", 0, wrong_on(5), wrong_on(5));
  f.survivor(2, "wrong_plain_only", 0, wrong_on(5), always_right);
  const HuntRecord r = f.run();
  ASSERT_EQ(r.fewest.size(), 1u);
  const HuntCase& c = r.cases[static_cast<std::size_t>(r.fewest[0])];
  EXPECT_EQ(c.kills, std::vector<int>{1});
  ASSERT_EQ(c.how.size(), 1u);
  EXPECT_FALSE(c.how[0].sanitizer);
  EXPECT_EQ(c.how[0].verdict, Verdict::wa);
  // The second survivor's plain build ran only where the original's sanitizer build was not OK.
  for (const std::string& input : f.runner.inputs["wrong_plain_only"])
    EXPECT_EQ(sizes_of(input).q, 2) << input;
  EXPECT_EQ(r.untouched, std::vector<int>{2});
}

// --hunt-seconds holds within a batch: the budget is looked at before each survivor's runs, so a
// hunt cut short ends within one survivor's runs past it. The clock is the test's: each grade the
// hunt asks for takes a second of it.
TEST(HuntReach, TheBudgetHoldsWithinABatch) {
  FakeHunt f;
  f.h.inputs = 600;
  f.h.seconds = 12;
  double now = 0;
  f.h.clock = [&now] { return now; };
  f.runner.on_grade = [&now] { now += 1; };
  for (int id = 1; id <= 10; ++id)
    f.survivor(id, "right" + std::to_string(id), 0, always_right);
  const HuntRecord r = f.run();
  EXPECT_TRUE(r.cut_short);
  EXPECT_LE(f.runner.calls.size(), 13u);  // 12 within the budget, and the one under way at it
  EXPECT_GE(f.runner.calls.size(), 12u);
}
