// The ruling on two runs of a mutant on a case, as a table: a kill repeats for the same reason
// (the verdict, WA's first differing line, RE's exit status or signal), a kill by time needs both
// runs past the limit and three times the original, a TLE next to an OK is no kill, and a FAIL
// says nothing; the texts of the rulings on a few rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kills.h"

namespace {

// A judged run: its verdict and detail, CPU seconds, how it ended, where a WA differs.
CaseResult run(Verdict v, const std::string& detail = "", double cpu = 0.1) {
  CaseResult r;
  r.judgement = {v, detail};
  r.figures.cpu = cpu;
  r.figures.wall = cpu;
  r.figures.exited = true;
  return r;
}

CaseResult wa(long long line, const std::string& read = "'5'") {
  CaseResult r = run(Verdict::wa, "line " + std::to_string(line) + ": read " + read + ", expected '4'");
  r.diff = Difference{line, read, "'4'"};
  return r;
}

CaseResult re_exit(int status) {
  CaseResult r = run(Verdict::re, "exit status " + std::to_string(status));
  r.figures.code = status;
  return r;
}

CaseResult re_signal(int sig) {
  CaseResult r = run(Verdict::re, "killed by signal " + std::to_string(sig));
  r.figures.exited = false;
  r.figures.code = sig;
  return r;
}

CaseResult re_processes() {
  CaseResult r = run(Verdict::re, "more than 256 processes at once");
  r.figures.stop = Stop::processes;
  r.figures.exited = false;
  r.figures.code = 9;
  return r;
}

// A TLE of that CPU time; `stopped`: the grader ended it for time, else it ran over on its own
// (or over the wall bound, when cpu is under the limit).
CaseResult tle(double cpu, bool stopped = false) {
  CaseResult r = run(Verdict::tle, "CPU time", cpu);
  if (stopped) {
    r.figures.stop = Stop::time;
    r.figures.exited = false;
    r.figures.code = 9;
  }
  r.figures.wall = 3.5;
  return r;
}

Figures original(double cpu) {
  Figures f;
  f.cpu = cpu;
  f.exited = true;
  return f;
}

}  // namespace

TEST(KillRule, TwoRunsOfAMutant) {
  struct Row {
    const char* what;
    double original;  // its CPU seconds on the case
    CaseResult first, second;
    KillCall call;
    Verdict verdict;
  };
  const Row rows[] = {
      {"both OK", 0.2, run(Verdict::ok), run(Verdict::ok), KillCall::not_killed, Verdict::ok},
      // WA: the first differing line decides, not what was read there.
      {"WA on the same line", 0.2, wa(3), wa(3, "'6'"), KillCall::killed, Verdict::wa},
      {"WA on other lines", 0.2, wa(3), wa(7), KillCall::unsteady, Verdict::wa},
      {"WA then OK", 0.2, wa(3), run(Verdict::ok), KillCall::unsteady, Verdict::wa},
      {"OK then WA", 0.2, run(Verdict::ok), wa(3), KillCall::unsteady, Verdict::wa},
      {"WA without a difference, the same detail", 0.2, run(Verdict::wa, "x"), run(Verdict::wa, "x"),
       KillCall::killed, Verdict::wa},
      {"WA without a difference, other details", 0.2, run(Verdict::wa, "x"), run(Verdict::wa, "y"),
       KillCall::unsteady, Verdict::wa},
      // RE: the same exit status, or the same signal.
      {"RE by the same signal", 0.2, re_signal(11), re_signal(11), KillCall::killed, Verdict::re},
      {"RE by other signals", 0.2, re_signal(11), re_signal(6), KillCall::unsteady, Verdict::re},
      {"RE by the same exit status", 0.2, re_exit(3), re_exit(3), KillCall::killed, Verdict::re},
      {"RE by other exit statuses", 0.2, re_exit(1), re_exit(2), KillCall::unsteady, Verdict::re},
      {"RE by a signal and by the status of that number", 0.2, re_signal(6), re_exit(6), KillCall::unsteady,
       Verdict::re},
      {"RE over the process limit twice", 0.2, re_processes(), re_processes(), KillCall::killed, Verdict::re},
      {"RE over the process limit, then by its signal", 0.2, re_processes(), re_signal(9), KillCall::unsteady,
       Verdict::re},
      {"RE then OK", 0.2, re_exit(1), run(Verdict::ok), KillCall::unsteady, Verdict::re},
      // MLE and OLE: the verdict is the reason.
      {"MLE twice", 0.2, run(Verdict::mle, "over 256 MiB"), run(Verdict::mle, "over 256 MiB"),
       KillCall::killed, Verdict::mle},
      {"OLE twice", 0.2, run(Verdict::ole, "over 64 MiB"), run(Verdict::ole, "over 64 MiB"), KillCall::killed,
       Verdict::ole},
      {"MLE then OLE", 0.2, run(Verdict::mle), run(Verdict::ole), KillCall::unsteady, Verdict::mle},
      {"MLE then TLE", 0.2, run(Verdict::mle), tle(1.5, true), KillCall::unsteady, Verdict::mle},
      {"WA then RE", 0.2, wa(3), re_exit(1), KillCall::unsteady, Verdict::wa},
      // TLE, at a limit of 1 s: both past it, each at least 3 times the original.
      {"TLE far past the original", 0.2, tle(1.5, true), tle(1.6), KillCall::killed, Verdict::tle},
      {"TLE at exactly 3 times", 0.5, tle(1.5), tle(1.5), KillCall::killed, Verdict::tle},
      {"TLE just under 3 times in one run", 0.5, tle(1.49), tle(1.6), KillCall::slower, Verdict::tle},
      {"TLE at a tight limit, the original close to it", 0.9, tle(1.05, true), tle(1.1, true),
       KillCall::slower, Verdict::tle},
      {"TLE by the wall bound, under the CPU limit", 0.1, tle(0.95), tle(1.2), KillCall::slower,
       Verdict::tle},
      {"TLE stopped at the limit itself", 0.2, tle(1.0, true), tle(1.0, true), KillCall::killed,
       Verdict::tle},
      {"TLE with an original of no measurable time", 0.0, tle(1.2), tle(1.3), KillCall::killed, Verdict::tle},
      {"a TLE blip next to an OK", 0.9, tle(1.02), run(Verdict::ok, "", 0.95), KillCall::unsteady,
       Verdict::tle},
      {"OK next to a TLE", 0.2, run(Verdict::ok), tle(2.0, true), KillCall::unsteady, Verdict::tle},
      // FAIL: the grader's, whatever the other run says.
      {"FAIL then WA", 0.2, run(Verdict::fail, "init lost"), wa(3), KillCall::failed, Verdict::fail},
      {"OK then FAIL", 0.2, run(Verdict::ok), run(Verdict::fail, "init lost"), KillCall::failed,
       Verdict::fail},
  };
  Limits limits;
  limits.seconds = 1.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const KillRuling r = rule_kill(original(row.original), row.first, row.second, limits);
    EXPECT_EQ(kill_call_name(r.call), std::string(kill_call_name(row.call)));
    EXPECT_EQ(verdict_name(r.verdict), std::string(verdict_name(row.verdict)));
    // The order of the two runs changes no call.
    EXPECT_EQ(rule_kill(original(row.original), row.second, row.first, limits).call, row.call);
  }
}

TEST(KillRule, WhatTheRulingsSay) {
  Limits limits;
  limits.seconds = 1.0;
  const Figures fast = original(0.2);
  struct Row {
    KillRuling got;
    std::string detail;
  };
  const Row rows[] = {
      {rule_kill(fast, wa(3), wa(3, "'6'"), limits), "line 3: read '5', expected '4'"},
      {rule_kill(fast, re_signal(11), re_signal(11), limits), "killed by signal 11"},
      {rule_kill(fast, tle(1.5, true), tle(1.6), limits),
       "CPU 1.50 s and 1.60 s, 7.5 times the original's 0.20 s, past the 1.00 s limit"},
      {rule_kill(original(0.9), tle(1.05, true), tle(1.1), limits),
       "CPU 1.05 s and 1.10 s, 1.2 times the original's 0.90 s; a kill by time needs 3 times the original "
       "and "
       "both runs past the 1.00 s limit"},
      {rule_kill(original(0), tle(1.2), tle(1.3), limits),
       "CPU 1.20 s and 1.30 s, the original's 0.00 s, past the 1.00 s limit"},
      {rule_kill(fast, wa(3), run(Verdict::ok), limits),
       "the two runs differ: WA (line 3: read '5', expected '4'), then OK"},
      {rule_kill(fast, re_exit(1), re_exit(2), limits),
       "the two runs differ: RE (exit status 1), then RE (exit status 2)"},
      {rule_kill(fast, run(Verdict::ok), run(Verdict::fail, "init lost"), limits), "init lost"},
      {rule_kill(fast, run(Verdict::ok), run(Verdict::ok), limits), ""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.got.detail, row.detail);
}

// A mutant's runs stop no earlier than the limit and than a kill by time needs: past
// TIME_KILL_FACTOR times the original, so a run stopped there is ruled a kill; the CPU limit is kept.
TEST(KillRule, TheLimitsAMutantRunsUnder) {
  const struct {
    double seconds, stop_factor, original, at_least;
  } rows[] = {
      {2.0, 1.0, 0.1, 2.0},  // the limit is later than three times the original
      {0.2, 1.0, 0.1, 0.3},  // a derived limit, twice the original: stopped past three times
      {1.0, 1.5, 0.0, 1.5},  // a later stop is kept
      {0.5, 1.0, 0.4, 1.2},
  };
  for (const auto& row : rows) {
    Limits lim;
    lim.seconds = row.seconds;
    lim.stop_factor = row.stop_factor;
    const Limits run = kill_limits(lim, row.original);
    EXPECT_EQ(run.seconds, row.seconds);
    EXPECT_GE(run.stop_cpu(), row.at_least) << row.original;
    EXPECT_LE(run.stop_cpu(), std::max(lim.stop_cpu(), 1.05 * TIME_KILL_FACTOR * row.original));
    // A run stopped at that bound, twice, is a kill by time.
    CaseResult stopped = tle(run.stop_cpu(), true);
    if (row.original > 0) {
      EXPECT_EQ(rule_kill(original(row.original), stopped, stopped, run).call, KillCall::killed)
          << row.original;
    }
  }
}
