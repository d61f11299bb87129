// Tests of the verdict policy on finished runs: the limits first, then the end, then the output; a case from
// its figures then its output.
#include "verdict.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compare.h"
#include "support.h"

TEST(GradeVerdict, LimitsFirstThenTheEndThenTheOutput) {
  const Limits lim{1.0, 1.0, 64LL << 20, 8LL << 20};  // TLE past 1 s of CPU or 3 s of wall time
  auto run = [](double cpu, double wall, long long peak, long long size, bool exited, int code,
                Stop stop = Stop::none) {
    Figures r;
    r.cpu = cpu;
    r.wall = wall;
    r.peak = peak;
    r.size = size;
    r.exited = exited;
    r.code = code;
    r.stop = stop;
    return r;
  };
  auto lost = [](Figures r) {
    r.init_lost = true;
    return r;
  };
  const long long big = 100LL << 20;
  struct Row {
    const char* what;
    Figures r;
    std::string word, detail;  // "" word: the output decides
  };
  const Row table[] = {
      {"over every limit and killed", run(1.5, 4, big, big, false, SIGKILL, Stop::time), "TLE",
       "CPU 1.50 s, wall 4.00 s, limit 1.00 s"},
      {"CPU time over, ended well", run(1.01, 1.1, 0, 0, true, 0), "TLE",
       "CPU 1.01 s, wall 1.10 s, limit 1.00 s"},
      {"wall time over twice the limit plus 1 s", run(0.1, 3.01, 0, 0, true, 0), "TLE",
       "CPU 0.10 s, wall 3.01 s, limit 1.00 s"},
      {"wall time just under", run(0.1, 2.99, 0, 0, true, 0), "", ""},
      {"the CPU backstop's signal", run(2.1, 2.2, 0, 0, false, SIGXCPU), "TLE",
       "CPU 2.10 s, wall 2.20 s, limit 1.00 s"},
      {"SIGXCPU raised under the limit", run(0.2, 0.3, 0, 0, false, SIGXCPU), "RE",
       "killed by signal 24 (CPU time limit exceeded)"},
      {"stopped for time under the limit (wall)", run(0.2, 2, 0, 0, false, SIGKILL, Stop::time), "TLE",
       "CPU 0.20 s, wall 2.00 s, limit 1.00 s"},
      {"memory and output over, killed", run(0.5, 1, big, big, false, SIGKILL, Stop::memory), "MLE",
       "over 64 MiB"},
      {"a peak over, ended well", run(0.5, 1, (64LL << 20) + 1, 0, true, 0), "MLE", "over 64 MiB"},
      {"output over, crashed", run(0.5, 1, 0, big, false, SIGSEGV), "OLE", "over 8 MiB"},
      {"stopped for output", run(0.5, 1, 0, 0, false, SIGKILL, Stop::output), "OLE", "over 8 MiB"},
      {"a crash", run(0.5, 1, 0, 0, false, SIGSEGV), "RE", "killed by signal 11 (Segmentation fault)"},
      {"killed by someone else", run(0.5, 1, 0, 0, false, SIGKILL), "RE", "killed by signal 9 (Killed)"},
      {"the file size signal is not the grader's limit", run(0.5, 1, 0, 0, false, SIGXFSZ), "RE",
       "killed by signal 25 (File size limit exceeded)"},
      {"a non-zero exit status", run(0.5, 1, 0, 0, true, 3), "RE", "exit status 3"},
      {"an init lost by the grader, over every limit", lost(run(1.5, 4, big, big, false, SIGKILL)), "FAIL",
       "the run's init ended without the solution's end (signal 9)"},
      {"at every limit exactly", run(1.0, 3.0, 64LL << 20, 8LL << 20, true, 0), "", ""},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    const Judgement v = judge_run(row.r, lim);
    EXPECT_EQ(verdict_name(v.verdict), row.word);
    EXPECT_EQ(v.detail, row.detail);
  }
  Comparison same, wrong;
  wrong.diff = Difference{2, "\"1\"", "end of answers"};
  EXPECT_EQ(judge_output(same).verdict, Verdict::ok);
  EXPECT_EQ(judge_output(wrong).verdict, Verdict::wa);
  EXPECT_EQ(judge_output(wrong).detail, "line 2: read \"1\", expected end of answers");
}

// A case's one rule: a FAIL of the grader's first, then the figures (an RE with the first line of
// standard error), then the output's comparison; the same case judged under a smaller limit.
TEST(GradeVerdict, ACaseFromItsFiguresThenItsOutput) {
  const Limits two{2.0, 1.0, 64LL << 20, 8LL << 20}, tenth{0.1, 1.0, 64LL << 20, 8LL << 20};
  auto a_case = [](double cpu, bool exited, int code, std::optional<Judgement> output) {
    CaseResult c;
    c.figures.cpu = cpu;
    c.figures.wall = cpu;
    c.figures.exited = exited;
    c.figures.code = code;
    c.output = std::move(output);
    c.stderr_first = "oops\\t";
    return c;
  };
  const Judgement ok{Verdict::ok, ""}, wa{Verdict::wa, "line 1"}, fail{Verdict::fail, "cannot read"};
  struct Row {
    const char* what;
    CaseResult c;
    Verdict at_two, at_tenth;
    std::string detail_at_two;
  };
  const Row table[] = {
      {"compared OK", a_case(0.5, true, 0, ok), Verdict::ok, Verdict::tle, ""},
      {"compared WA", a_case(0.05, true, 0, wa), Verdict::wa, Verdict::wa, "line 1"},
      {"not compared yet", a_case(0.05, true, 0, std::nullopt), Verdict::none, Verdict::none, ""},
      {"an RE", a_case(0.5, true, 3, std::nullopt), Verdict::re, Verdict::tle, "exit status 3: oops\\t"},
      {"an answer that cannot be read", a_case(0.5, true, 0, fail), Verdict::fail, Verdict::fail,
       "cannot read"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    const Judgement at_two = judge_case(row.c, two);
    EXPECT_EQ(at_two.verdict, row.at_two);
    EXPECT_EQ(at_two.detail, row.detail_at_two);
    EXPECT_EQ(judge_case(row.c, tenth).verdict, row.at_tenth);
  }
}
