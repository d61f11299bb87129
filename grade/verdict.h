// The verdict policy of grade_case: a pure function from a finished run (its figures, how it
// ended, why the grader stopped it) and the comparison of its output to a verdict and its detail.
// The limits come first, in the order time, memory, output, then the way it ended, then the output.
#pragma once

#include <string>

#include "compare.h"
#include "results.h"

// The verdict that the run's figures and end decide, or Word::none when its output decides.
Verdict judge_run(const Figures& r, const Limits& lim);

// The verdict of a run that ended well, from the comparison of its output.
Verdict judge_output(const Diff& d);

// "Segmentation fault", or "unknown signal".
std::string signal_name(int sig);
