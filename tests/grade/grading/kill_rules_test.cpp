// A kill is a fact, seen through the fake runner: a mutant not OK on a case is run there again
// and ruled on both runs (a blip, a TLE that is not far slower, a kill that fades are no kills);
// the hunt's kills are ruled the same way, its final matrix forces nothing, and it is a function
// of the seed, the number of inputs and the bounds: two hunts alike write the same cases, every
// input within the bounds, into a folder made with its missing parents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bounds.h"
#include "case_names.h"
#include "check_case.h"
#include "fake_runner.h"
#include "hunt_session.h"
#include "kill_check.h"
#include "support.h"

namespace {

// The sizes on an input's first line.
struct Sizes {
  int n = 0, m = 0, q = 0;
};
Sizes sizes_of(const std::string& input) {
  Sizes s;
  if (std::sscanf(input.c_str(), "%d %d %d", &s.n, &s.m, &s.q) != 3) ADD_FAILURE() << "no sizes: " << input;
  return s;
}

// What a row's mutant does on its first run and on the runs after it.
struct Twice {
  const char* what;
  FakeCase first, again;
  bool original_wrong = false;  // the original is WA on the case: nothing to rule
  KillCall call;
  Verdict verdict;
  bool run_again;  // the mutant is run a second time
};

}  // namespace

TEST(KillCheck, TheSecondRunDecides) {
  const FakeCase ok{}, wa{0.1, 0.2, true}, looping{9.0, 9.5}, blip{0.25, 0.3};
  const Twice rows[] = {
      {"WA twice", wa, wa, false, KillCall::killed, Verdict::wa, true},
      {"WA, then OK", wa, ok, false, KillCall::unsteady, Verdict::wa, true},
      {"OK", ok, ok, false, KillCall::not_killed, Verdict::ok, false},
      {"looping: stopped past 3 times the original", looping, looping, false, KillCall::killed, Verdict::tle,
       true},
      {"over the limit, under 3 times the original", blip, blip, false, KillCall::slower, Verdict::tle, true},
      {"over the limit once", blip, ok, false, KillCall::unsteady, Verdict::tle, true},
      {"the original not OK", wa, wa, true, KillCall::not_killed, Verdict::ok, false},
  };
  for (const Twice& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    write_file(cases::input(dir.path, 41), "1 1 1\n1\nw\n1 1\n");
    FakeRunner runner;
    runner.programs["mutant"].on_input = [&row](const std::string&, int before) {
      return before == 0 ? row.first : row.again;
    };
    if (row.original_wrong) runner.programs["original"].cases[41] = wa;
    Limits lim;
    lim.seconds = 0.2;  // twice the original's 0.1 s
    const Program original{"original", {"original"}}, mutant{"mutant", {"mutant"}};
    std::vector<CaseResult> base, first;
    runner.grade(original, dir.path, {41}, lim, [&base](const CaseResult& c) { base.push_back(c); });
    const Limits run = kill_limits(lim, base[0].figures.cpu);
    runner.grade(mutant, dir.path, {41}, run, [&first](const CaseResult& c) { first.push_back(c); });
    std::vector<KillRuling> rulings;
    const Outcome e = check_kills(runner, mutant, dir.path, base, first, run, rulings);
    ASSERT_TRUE(e.done()) << e.error().value_or("a signal");
    ASSERT_EQ(rulings.size(), 1u);
    EXPECT_EQ(rulings[0].call, row.call) << rulings[0].detail;
    EXPECT_EQ(rulings[0].verdict, row.verdict);
    EXPECT_EQ(runner.limits_of("mutant").size(), row.run_again ? 2u : 1u);
    if (row.run_again) {
      EXPECT_EQ(runner.limits_of("mutant").back().stop_cpu(), run.stop_cpu());  // the same limits
    }
  }
}

namespace {

// A hunt of the fake's programs: "original" OK everywhere, the survivors as the test sets them.
struct FakeHunt {
  FakeRunner runner;
  HuntOptions h;
  std::vector<Hunted> survivors;
  Limits lim;

  FakeHunt() {
    h.on = true;
    h.inputs = 30;
    h.seed = 11;
    h.bounds.n = 300;
    h.bounds.m = 200;
    h.bounds.q = 40;
    h.shrink_tries = 40;
    lim.seconds = 0.2;
  }
  void survivor(int id, const std::string& exe,
                std::function<std::optional<FakeCase>(const std::string&, int)> does) {
    runner.programs[exe].on_input = std::move(does);
    survivors.push_back({id, Program{exe, {exe}}});
  }
  HuntRecord run(const std::string& cases_dir = "cases") {
    const HuntOutcome o = hunt_survivors(runner, lim, h, Program{"original", {"original"}}, survivors,
                                         cases_dir, [](const std::string&) {});
    EXPECT_TRUE(o.end.done()) << o.end.error().value_or("a signal");
    return o.found;
  }
};

const FakeCase wrong{0.1, 0.2, true};

// Wrong on an input with at least 5 queries; a survivor no input kills.
std::optional<FakeCase> wrong_on_five(const std::string& input, int) {
  return sizes_of(input).q >= 5 ? std::optional<FakeCase>(wrong) : std::nullopt;
}
std::optional<FakeCase> always_right(const std::string&, int) {
  return std::nullopt;
}

}  // namespace

TEST(HuntRules, TheSameSeedAndInputsGiveTheSameCasesWithinTheBounds) {
  TempDir top;
  std::vector<HuntRecord> records;
  for (const std::string& into : {top.path + "/a/new/deeper", top.path + "/b"}) {
    FakeHunt f;
    f.h.into = into;  // not there yet: made with its parents
    f.survivor(1, "wrong_on_five", wrong_on_five);
    f.survivor(2, "right", always_right);
    records.push_back(f.run());
    const HuntRecord& r = records.back();
    EXPECT_EQ(r.planned, 30);
    EXPECT_EQ(r.inputs, 30);  // the survivor no input kills keeps it to the planned number
    EXPECT_FALSE(r.cut_short);
    EXPECT_EQ(r.bounds, "n=300,m=200,q=40,letters=10");
    EXPECT_EQ(r.untouched, std::vector<int>{2});
    EXPECT_EQ(r.into, into);
    // Every input any program ran on is within the bounds.
    for (const std::string& input : f.runner.inputs["right"]) {
      TempDir at;
      write_file(at.path + "/in", input);
      EXPECT_TRUE(hunt::within(read_input(at.path + "/in", "in"), f.h.bounds)) << input;
    }
    ASSERT_EQ(r.fewest.size(), 1u);
    const HuntCase& c = r.cases[static_cast<std::size_t>(r.fewest[0])];
    EXPECT_EQ(c.kills, std::vector<int>{1});
    ASSERT_EQ(c.how.size(), 1u);
    EXPECT_EQ(c.how[0].verdict, Verdict::wa);
    EXPECT_EQ(sizes_of(c.input).q, 5);  // shrunk to the fewest queries that still kill
    EXPECT_EQ(c.written, 51);
    EXPECT_EQ(read_file(cases::input(into, 51)), c.input);
  }
  ASSERT_EQ(records[0].cases.size(), records[1].cases.size());
  for (std::size_t k = 0; k < records[0].cases.size(); ++k) {
    EXPECT_EQ(records[0].cases[k].input, records[1].cases[k].input) << k;
    EXPECT_EQ(records[0].cases[k].index, records[1].cases[k].index) << k;
  }
  EXPECT_EQ(read_file(cases::input(top.path + "/a/new/deeper", 51)),
            read_file(cases::input(top.path + "/b", 51)));
}

// A kill that does not repeat is none: a WA on one run only, a TLE blip, a TLE not three times
// the original's; and one that holds during the search but not on the final runs is not kept.
TEST(HuntRules, AKillThatDoesNotRepeatIsNoKill) {
  TempDir into;
  FakeHunt f;
  f.h.into = into.path + "/cases";
  f.survivor(1, "wrong_on_five", wrong_on_five);
  f.survivor(2, "wrong_once", [](const std::string&, int before) {
    return before == 0 ? std::optional<FakeCase>(wrong) : std::nullopt;
  });
  f.survivor(3, "slow_once", [](const std::string&, int before) {
    return before == 0 ? std::optional<FakeCase>(FakeCase{5.0, 5.5}) : std::nullopt;
  });
  f.survivor(4, "a_bit_slower", [](const std::string&, int) {  // over the 0.2 s limit, 2.5 times the original
    return std::optional<FakeCase>(FakeCase{0.25, 0.3});
  });
  f.survivor(5, "fades", [](const std::string& input, int before) {  // wrong on its first two runs only
    return before < 2 && sizes_of(input).q >= 5 ? std::optional<FakeCase>(wrong) : std::nullopt;
  });
  const HuntRecord r = f.run();
  EXPECT_EQ(r.untouched, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(r.unrepeated, std::vector<int>{5});
  ASSERT_FALSE(r.cases.empty());
  for (const HuntCase& c : r.cases)  // the input found for 5 stays only for what it kills on the final runs
    EXPECT_EQ(c.kills, std::vector<int>{1});
  ASSERT_EQ(r.fewest.size(), 1u);
  EXPECT_EQ(r.cases[static_cast<std::size_t>(r.fewest[0])].written, 51);
}

// Likely equivalent is said only after enough inputs; with fewer the survivors are only not killed.
TEST(HuntRules, LikelyEquivalentOnlyAfterEnoughInputs) {
  for (const long inputs : {LIKELY_EQUIVALENT_AFTER - 1, LIKELY_EQUIVALENT_AFTER}) {
    SCOPED_TRACE(inputs);
    FakeHunt f;
    f.h.inputs = inputs;
    f.h.bounds.n = 20;
    f.h.bounds.q = 5;
    f.survivor(7, "right", always_right);
    const HuntRecord r = f.run();
    EXPECT_EQ(r.inputs, inputs);
    EXPECT_EQ(r.untouched, std::vector<int>{7});
    const nlohmann::ordered_json j = hunt_json(r);
    EXPECT_EQ(j["not_killed"], nlohmann::ordered_json({7}));
    EXPECT_EQ(j["likely_equivalent"].size(), inputs >= LIKELY_EQUIVALENT_AFTER ? 1u : 0u);
    EXPECT_EQ(j["likely_equivalent_after"], LIKELY_EQUIVALENT_AFTER);
  }
}
