// The verdicts of a problem package beside the grader's own, on the same figures: over the memory
// limit RTE, a flood of output TLE (each with the finer verdict as its detail), wall time over the
// limit itself TLE; and the bounds a package's runs are stopped at.
#include <gtest/gtest.h>

#include <string>

#include "verdict.h"

namespace {

Figures run(double cpu, double wall, long long peak, long long size, Stop stop = Stop::none) {
  Figures r;
  r.exited = true;
  r.cpu = cpu;
  r.wall = wall;
  r.peak = peak;
  r.size = size;
  r.stop = stop;
  return r;
}

}  // namespace

TEST(PackageVerdict, TheFormatsFourVerdictsKeepTheFinerOneAsDetail) {
  Limits grader{1.0, 1.0, 64LL << 20, 8LL << 20};
  Limits package = grader;
  package.rules = VerdictRules::package;
  const long long big = 100LL << 20;
  struct Row {
    const char* what;
    Figures r;
    std::string grader_word, grader_detail, package_word, package_detail;  // "": the output decides
  };
  const Row table[] = {
      {"stopped for memory", run(0.1, 0.2, big, 0, Stop::memory), "MLE", "over 64 MiB", "RE",
       "MLE, over 64 MiB"},
      {"ended over the memory limit", run(0.1, 0.2, big, 0), "MLE", "over 64 MiB", "RE", "MLE, over 64 MiB"},
      {"stopped for output", run(0.1, 0.2, 0, big, Stop::output), "OLE", "over 8 MiB", "TLE",
       "OLE, over 8 MiB"},
      {"ended over the output limit", run(0.1, 0.2, 0, big), "OLE", "over 8 MiB", "TLE", "OLE, over 8 MiB"},
      {"wall time over the limit, under twice it and a second", run(0.1, 1.5, 0, 0), "", "", "TLE",
       "CPU 0.10 s, wall 1.50 s, limit 1.00 s"},
      {"wall time under the limit", run(0.1, 0.9, 0, 0), "", "", "", ""},
      {"stopped for processes", run(0.1, 0.2, 0, 0, Stop::processes), "RE", "more than 256 processes at once",
       "TLE", "more than 256 processes at once"},
      {"CPU time over", run(1.2, 1.3, 0, 0), "TLE", "CPU 1.20 s, wall 1.30 s, limit 1.00 s", "TLE",
       "CPU 1.20 s, wall 1.30 s, limit 1.00 s"},
      {"within every limit", run(0.5, 0.6, 1 << 20, 1 << 10), "", "", "", ""},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    const Judgement g = judge_run(row.r, grader), p = judge_run(row.r, package);
    EXPECT_EQ(verdict_name(g.verdict), row.grader_word);
    EXPECT_EQ(g.detail, row.grader_detail);
    EXPECT_EQ(verdict_name(p.verdict), row.package_word);
    EXPECT_EQ(p.detail, row.package_detail);
    EXPECT_EQ(over_time(row.r, package), row.package_word == "TLE");
  }
}

TEST(PackageVerdict, ARunIsStoppedASecondPastItsCpuBound) {
  Limits lim{2.0, 1.5, 64LL << 20, 8LL << 20};
  EXPECT_DOUBLE_EQ(lim.wall(), 5.0);  // the grader's: twice the limit and a second
  EXPECT_DOUBLE_EQ(lim.stop_wall(), 7.0);
  lim.rules = VerdictRules::package;
  EXPECT_DOUBLE_EQ(lim.wall(), 2.0);
  EXPECT_DOUBLE_EQ(lim.stop_wall(), 4.0);
}
