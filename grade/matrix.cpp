// Fixed-width columns: the name column as wide as the longest name, a verdict column per case.
// Names are escaped like every other byte that comes from outside.
#include "matrix.h"

#include <algorithm>
#include <cstdio>

#include "case_names.h"
#include "expectations.h"
#include "printable.h"

namespace {

std::string padded(const std::string& s, std::size_t width) {
  const std::size_t n = columns(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

}  // namespace

std::string verdict_line(const CaseResult& c) {
  const std::string detail = c.v.detail.empty() ? "" : "   " + c.v.detail;
  char line[128];
  std::snprintf(line, sizeof line, "%s  %-3s %6.2f s %7.1f MiB", cases::label(c.t).c_str(),
                word_name(c.v.word), c.f.cpu, static_cast<double>(c.f.peak) / 1048576.0);
  return line + detail + "\n";
}

std::string single_summary(const SolutionRecord& r, int passed) {
  char line[160];
  std::snprintf(line, sizeof line, "%d of %zu cases OK; slowest %s, %.2f s\n", passed, r.cases.size(),
                cases::label(r.slowest_case).c_str(), r.slowest);
  return line;
}

std::string matrix_header(std::size_t width, std::size_t rule_width) {
  std::string h = padded("solution", width) + "  " + padded("expected", rule_width + 2);
  for (int t = cases::first; t <= cases::last; ++t)
    h += padded(cases::label(t), 5);
  return h + "  slowest      peak  result\n";
}

std::string matrix_row(const SolutionRecord& s, std::size_t width, std::size_t rule_width, bool colour) {
  const std::string result = !colour          ? s.outcome.text
                             : s.outcome.held ? "\033[32m" + s.outcome.text + "\033[0m"
                                              : "\033[31m" + s.outcome.text + "\033[0m";
  std::string row = padded(shown(s.name), width) + "  " + padded(s.e ? rule(*s.e) : "", rule_width + 2);
  if (s.cases.empty()) {  // no case ran: the cells and figures stay empty
    const bool ce = s.build && s.build->failure;
    for (int t = cases::first; t <= cases::last; ++t)
      row += padded(ce ? "CE" : "-", 5);
    return row + std::string(22, ' ') + result + "\n";
  }
  for (const CaseResult& c : s.cases)
    row += padded(word_name(c.v.word) + std::string(c.close ? "*" : ""), 5);
  char figures[64];
  std::snprintf(figures, sizeof figures, "%6.2f s %7.1f MiB  ", s.slowest,
                static_cast<double>(s.peak) / 1048576.0);
  row += figures + result;
  for (const std::string& w : s.warnings)
    row += "; " + w;
  return row + "\n";
}

std::string matrix_why(const SolutionRecord& s) {
  std::string out;
  if (s.build && s.build->failure) {
    std::size_t from = 0;
    const std::string& text = *s.build->failure;
    while (from <= text.size()) {
      const std::size_t end = std::min(text.find('\n', from), text.size());
      out += "    " + shown(text.substr(from, end - from)) + "\n";
      from = end + 1;
    }
    return out;
  }
  if (s.outcome.held) return out;
  std::vector<Word> seen;
  for (const CaseResult& c : s.cases) {
    if (c.v.word == Word::ok || std::find(seen.begin(), seen.end(), c.v.word) != seen.end()) continue;
    seen.push_back(c.v.word);
    std::string why = c.v.detail;
    char fig[96] = "";
    if (c.v.word == Word::mle)
      std::snprintf(fig, sizeof fig, "peak %.1f MiB, ", static_cast<double>(c.f.peak) / 1048576.0);
    if (c.v.word == Word::ole)
      std::snprintf(fig, sizeof fig, "output %.1f MiB, ", static_cast<double>(c.f.size) / 1048576.0);
    out += "    " + std::string(word_name(c.v.word)) + " on " + cases::label(c.t) + ": " + fig + why + "\n";
  }
  return out;
}

std::string time_limit_line(const Session& s) {
  char line[256];
  if (s.time.from == LimitFrom::derived)
    std::snprintf(line, sizeof line, "time limit %g s: slowest %s on %s, %.2f s, × 2\n", s.lim.seconds,
                  shown(s.time.solution).c_str(), cases::label(s.time.t).c_str(), s.time.cpu);
  else
    std::snprintf(line, sizeof line, "time limit %g s, as given\n", s.lim.seconds);
  return line;
}

std::string matrix_summary(const Session& s) {
  std::size_t held = 0;
  for (const SolutionRecord& r : s.solutions)
    held += r.outcome.held ? 1 : 0;
  char line[160];
  std::snprintf(line, sizeof line, "%zu of %zu solution%s as expected; time limit %g s\n", held,
                s.solutions.size(), s.solutions.size() == 1 ? "" : "s", s.lim.seconds);
  return line;
}
