// The printed report of a grading: for one command a line per case and a summary; for a folder
// of solutions a header, one row per solution (its name, what its folder expects, the verdict of
// each case, its slowest CPU time and largest peak, and whether it got what was expected), the
// line that gives the time limit, and the summary. Pure text from the result types.
#pragma once

#include <cstddef>
#include <string>

#include "results.h"

// ".41  OK    0.27 s     5.1 MiB", then three spaces and the detail of a failure.
std::string verdict_line(const CaseResult& c);
// "10 of 10 cases OK; slowest .41, 0.27 s".
std::string single_summary(const SolutionRecord& r, int passed);

// What heads each case's column: its label when the cases are a folder's (".41"), else its place
// (1, 2, ...), which case_legend then names ("cases: 1 sample/1, 2 secret/g1/03-max\n").
std::vector<std::string> column_heads(const std::vector<TestCase>& cases);
std::string case_legend(const std::vector<TestCase>& cases);
// A package's validation as read, one line: "validation: default, input validators DIR; output
// validator arguments: case_sensitive on 10 (the words each case is checked with)".
std::string validation_line(const PackageValidation& v, const std::vector<TestCase>& cases);
// The name column `width` wide, the expected column `rule_width` wide (at least "expected"), a
// column per head.
std::string matrix_header(std::size_t width, std::size_t rule_width, const std::vector<std::string>& heads);
// With `colour`, the result in green when as expected, else in red (SGR sequences).
std::string matrix_row(const SolutionRecord& s, const std::vector<int>& cases, std::size_t width,
                       std::size_t rule_width, bool colour = false);
// The lines under the row of a solution not as expected, each indented: a failed build's first
// error lines; else, for each verdict other than OK, its first case and why ("    WA on .42:
// line 17: read ..."). "" for a solution as expected.
std::string matrix_why(const SolutionRecord& s);
// "time limit 0.6 s: slowest accepted/direct on .44, 0.28 s, × 2", or "time limit 1.0 s, as given".
std::string time_limit_line(const GradingRecord& s);
// "6 of 7 solutions as expected; time limit 0.6 s".
std::string matrix_summary(const GradingRecord& s);
