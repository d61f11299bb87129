// Fixed-width columns: the name column as wide as the longest name, a verdict column per case.
// Names are escaped like every other byte that comes from outside.
#include "matrix.h"

#include <cstdio>

#include "case_names.h"
#include "expectations.h"
#include "printable.h"

namespace {

std::string padded(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

std::string verdict_line(const CaseResult& c) {
  const std::string detail = c.judgement.detail.empty() ? "" : "   " + c.judgement.detail;
  return formatted("%s  %-3s %6.2f s %7.1f MiB", cases::label(c.number).c_str(),
                   verdict_name(c.judgement.verdict), c.figures.cpu,
                   static_cast<double>(c.figures.peak) / 1048576.0) +
         detail + "\n";
}

std::string single_summary(const SolutionRecord& r, int passed) {
  return formatted("%d of %zu cases OK; slowest %s, %.2f s\n", passed, r.cases.size(),
                   cases::label(r.slowest_case).c_str(), r.slowest);
}

std::string matrix_header(std::size_t width, std::size_t rule_width) {
  std::string h = padded("solution", width) + "  " + padded("expected", rule_width + 2);
  for (int t = cases::first; t <= cases::last; ++t)
    h += padded(cases::label(t), 5);
  return h + "  slowest      peak  result\n";
}

std::string matrix_row(const SolutionRecord& s, std::size_t width, std::size_t rule_width) {
  std::string row = padded(escaped(s.name), width) + "  " +
                    padded(s.expectation ? rule(*s.expectation) : "", rule_width + 2);
  if (s.start_error) {  // no case ran: the cells and figures stay empty
    for (int t = cases::first; t <= cases::last; ++t)
      row += padded("-", 5);
    return row + std::string(22, ' ') + s.outcome.text + "\n";
  }
  for (const CaseResult& c : s.cases)
    row += padded(verdict_name(c.judgement.verdict) + std::string(c.close ? "*" : ""), 5);
  row +=
      formatted("%6.2f s %7.1f MiB  ", s.slowest, static_cast<double>(s.peak) / 1048576.0) + s.outcome.text;
  for (const std::string& w : s.warnings)
    row += "; " + w;
  return row + "\n";
}

std::string time_limit_line(const Session& s) {
  if (s.time.from == LimitFrom::derived)
    return formatted("time limit %g s: slowest %s on %s, %.2f s, × 2\n", s.lim.seconds,
                     escaped(s.time.solution).c_str(), cases::label(s.time.case_number).c_str(), s.time.cpu);
  return formatted("time limit %g s, as given\n", s.lim.seconds);
}

std::string matrix_summary(const Session& s) {
  return formatted("%zu of %zu solution%s as expected; time limit %g s\n", held_count(s), s.solutions.size(),
                   s.solutions.size() == 1 ? "" : "s", s.lim.seconds);
}
