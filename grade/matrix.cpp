// Fixed-width columns: the name column as wide as the longest name, a verdict column per case.
#include "matrix.h"

#include <cstdio>

#include "case_names.h"

namespace {

std::string padded(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

std::string matrix_header(std::size_t width) {
  std::string h = padded("solution", width) + "  " + padded("expected", 11);
  for (int t = cases::first; t <= cases::last; ++t)
    h += padded(cases::label(t), 5);
  return h + "  slowest      peak  result\n";
}

std::string matrix_row(const SolutionRecord& s, std::size_t width) {
  std::string row = padded(s.name, width) + "  " + padded(s.e != nullptr ? rule(*s.e) : "", 11);
  for (std::size_t k = 0; k < s.cases.size(); ++k)
    row += padded(s.cases[k].v.word + (s.close[k] ? "*" : ""), 5);
  char figures[64];
  std::snprintf(figures, sizeof figures, "%6.2f s %7.1f MiB  ", s.slowest,
                static_cast<double>(s.peak) / 1048576.0);
  row += figures + s.outcome.text;
  for (const std::string& w : s.warnings)
    row += "; " + w;
  return row + "\n";
}

std::string time_limit_line(const TimeLimit& t) {
  char line[256];
  if (t.how == "derived")
    std::snprintf(line, sizeof line, "time limit %.1f s: slowest accepted %s on %s, %.2f s, × 2\n", t.seconds,
                  t.from.c_str(), cases::label(t.from_case).c_str(), t.from_cpu);
  else
    std::snprintf(line, sizeof line, "time limit %g s, as given\n", t.seconds);
  return line;
}

std::string matrix_summary(const Session& s) {
  std::size_t held = 0;
  for (const SolutionRecord& r : s.solutions)
    held += r.outcome.held ? 1 : 0;
  char line[160];
  std::snprintf(line, sizeof line, "%zu of %zu solutions as expected; time limit %g s\n", held,
                s.solutions.size(), s.time.seconds);
  return line;
}
