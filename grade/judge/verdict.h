// The verdict policy of grade_case: a pure function from a finished run (its figures, how it
// ended, why the grader stopped it) and the comparison of its output to a verdict and its detail.
// An init lost by the grader is FAIL before all; then the limits, in the order time, memory, output, then the
// way it ended, then the output. The limits' rules say whose verdicts: the grader's (MLE and OLE
// apart) or a problem package's (over the memory limit RTE, a flood of output or processes TLE).
#pragma once

#include <string>

#include "compare.h"
#include "results.h"

// The TLE rule: stopped for time, over the CPU time limit, or over the wall time bound; under a
// package's rules also a flood of output.
bool over_time(const Figures& r, const Limits& lim);

// The verdict that the run's figures and end decide, or Verdict::none when its output decides.
Judgement judge_run(const Figures& r, const Limits& lim);

// What a case's detail ends with when its CPU time is a lower bound (Figures::cpu_short).
inline constexpr const char* CPU_SHORT_DETAIL =
    "CPU time of children the kernel reaped unseen not counted (no figures at each process's end)";
// And when it is an upper bound (Figures::cpu_over).
inline constexpr const char* CPU_OVER_DETAIL =
    "CPU time holds the tracing's stops of its processes (an upper bound: no task exit records)";

// A case's verdict, the one rule: a FAIL of the grader's in reading its files first (the case
// may not even have run), then what its figures decide (an RE's detail ending with the first
// line of its standard error), else its output's comparison; Verdict::none while neither has.
Judgement judge_case(const CaseResult& c, const Limits& lim);

// The verdict of a run that ended well, from the comparison of its output.
Judgement judge_output(const Comparison& c);
