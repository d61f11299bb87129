// The printed report of a folder of solutions: a header, one row per solution (its name, what its
// folder expects, the verdict of each case, its slowest CPU time and largest peak, and whether it
// got what was expected), the line that gives the time limit, and the summary. Pure text.
#pragma once

#include <cstddef>
#include <string>

#include "session.h"

std::string matrix_header(std::size_t width);
std::string matrix_row(const SolutionRecord& s, std::size_t width);
// "time limit 0.6 s: slowest accepted direct on .44, 0.28 s, × 2", or "time limit 1.0 s, as given".
std::string time_limit_line(const TimeLimit& t);
// "6 of 7 solutions as expected; time limit 0.6 s".
std::string matrix_summary(const Session& s);
