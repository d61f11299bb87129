// The verdict policy of grade_case: a pure function from a finished run (its figures, how it
// ended, why the grader stopped it) and the comparison of its output to a verdict and its detail.
// The limits come first, in the order time, memory, output, then the way it ended, then the output.
#pragma once

#include <string>

#include "compare.h"
#include "run_case.h"

struct Verdict {
  std::string word;    // OK, WA, TLE, MLE, OLE, RE, or FAIL when the grader could not judge
  std::string detail;  // one line, "" for OK
};

// The verdict that the run's figures and end decide, or an empty word when its output decides.
Verdict judge_run(const Run& r, const Limits& lim);

// The verdict of a run that ended well, from the comparison of its output.
Verdict judge_output(const Diff& d);

// "Segmentation fault", or "unknown signal".
std::string signal_name(int sig);
