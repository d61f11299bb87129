// Fixed-width columns: the name column as wide as the longest name, a verdict column per case.
// Names are shown as a terminal shows them (valid UTF-8 kept, every other byte from outside
// escaped), and their width counted in columns.
#include "matrix.h"

#include <algorithm>
#include <cstdio>

#include "case_names.h"
#include "expectations.h"
#include "printable.h"

namespace {

// Counts columns rather than bytes, so names in UTF-8 still line up. Text wider than width is
// returned whole and pushes the rest of its line to the right.
std::string padded(const std::string& s, std::size_t width) {
  const std::size_t n = columns(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

}  // namespace

// The peak is in bytes, and 1048576 of them make a MiB: 157286400 prints as 150.0 MiB.
std::string verdict_line(const CaseResult& c) {
  const std::string detail = c.judgement.detail.empty() ? "" : "   " + c.judgement.detail;
  return formatted("%s  %-3s %6.2f s %7.1f MiB", label_of(c).c_str(), verdict_name(c.judgement.verdict),
                   c.figures.cpu, static_cast<double>(c.figures.peak) / 1048576.0) +
         detail + "\n";
}

std::string single_summary(const SolutionRecord& r, int passed) {
  return formatted("%d of %zu cases OK; slowest %s, %.2f s\n", passed, r.cases.size(),
                   slowest_label_of(r).c_str(), r.slowest);
}

namespace {

// Whether every case is named as a folder of cases names them (".41"): then their labels head
// the columns, else their places.
bool numbered(const std::vector<TestCase>& cases) {
  // One label that differs from its number's makes this false for the whole list, so heads are all
  // labels or all places, never a mix.
  return std::all_of(cases.begin(), cases.end(),
                     [](const TestCase& t) { return t.label == cases::label(t.number); });
}

}  // namespace

std::vector<std::string> column_heads(const std::vector<TestCase>& cases) {
  std::vector<std::string> heads;
  for (std::size_t k = 0; k < cases.size(); ++k)
    heads.push_back(numbered(cases) ? cases[k].label : std::to_string(k + 1));
  return heads;
}

// Numbers the cases from 1 as column_heads does when it falls back to places, so the two must keep
// the same count for a reader to find a column's case.
std::string case_legend(const std::vector<TestCase>& cases) {
  std::string out = "cases:";
  for (std::size_t k = 0; k < cases.size(); ++k)
    out += (k == 0 ? " " : ", ") + std::to_string(k + 1) + " " + shown(cases[k].label);
  return out + "\n";
}

std::string validation_line(const PackageValidation& v, const std::vector<TestCase>& cases) {
  std::string out = std::string("validation: ") + (v.custom ? "custom" : "default");
  if (!v.output_validator.empty()) out += ", output validator " + shown(v.output_validator);
  if (!v.input_validators.empty()) out += ", input validators " + shown(v.input_validators);
  // The distinct arguments of the cases' output validation, each with how many cases have them.
  std::vector<std::pair<std::vector<std::string>, std::size_t>> args;
  // Grouped by the whole list of words, order included, and kept in the order first met. Three
  // cases with no arguments, "a b" and no arguments give "none on 2, a b on 1".
  for (const TestCase& t : cases) {
    auto it = std::find_if(args.begin(), args.end(),
                           [&t](const auto& a) { return a.first == t.output_validator_args; });
    if (it == args.end())
      args.emplace_back(t.output_validator_args, 1);
    else
      ++it->second;
  }
  std::string listed;
  for (const auto& [words, count] : args) {
    std::string w;
    for (const std::string& word : words)
      w += (w.empty() ? "" : " ") + shown(word);
    listed +=
        (listed.empty() ? "" : ", ") + (w.empty() ? std::string("none") : w) + " on " + std::to_string(count);
  }
  return out + "; output validator arguments: " + listed + "\n";
}

// width and rule_width must be the ones given to matrix_row, or the heads stand apart from their
// cells.
std::string matrix_header(std::size_t width, std::size_t rule_width, const std::vector<std::string>& heads) {
  std::string h = padded("solution", width) + "  " + padded("expected", rule_width + 2);
  for (const std::string& t : heads)
    h += padded(t, 5);
  return h + "  slowest      peak  result\n";
}

std::string matrix_row(const SolutionRecord& s, const std::vector<int>& cases, std::size_t width,
                       std::size_t rule_width, bool colour) {
  // The colour codes go round the result alone, which is never padded, so their bytes cannot upset
  // the width of a column; warnings follow after the reset, uncoloured.
  const std::string result = !colour          ? s.outcome.text
                             : s.outcome.held ? "\033[32m" + s.outcome.text + "\033[0m"
                                              : "\033[31m" + s.outcome.text + "\033[0m";
  std::string row =
      padded(shown(s.name), width) + "  " + padded(s.expectation ? rule(*s.expectation) : "", rule_width + 2);
  if (s.cases.empty()) {  // no case ran: the cells and figures stay empty
    // "CE" marks a build that failed; "-" covers a solution with no results for another reason.
    // cases is used only for how many cells to fill.
    const bool ce = s.build && s.build->failure;
    for (std::size_t k = 0; k < cases.size(); ++k)
      row += padded(ce ? "CE" : "-", 5);
    // 22 is the width of the figures printed below: 8 for the seconds, a space, 11 for the MiB and
    // two spaces, so the result starts in the same column either way.
    return row + std::string(22, ' ') + result + "\n";
  }
  // A verdict of three letters with the star for a close case takes 4 of the 5 columns, which
  // leaves a space before the next cell.
  for (const CaseResult& c : s.cases)
    row += padded(verdict_name(c.judgement.verdict) + std::string(c.close ? "*" : ""), 5);
  row += formatted("%6.2f s %7.1f MiB  ", s.slowest, static_cast<double>(s.peak) / 1048576.0) + result;
  for (const std::string& w : s.warnings)
    row += "; " + w;
  return row + "\n";
}

// A failed build gives its whole reason, even when the outcome held. Otherwise an outcome that
// held gives nothing, and one that did not gives a line for each distinct verdict other than OK;
// if every case was OK, the result is empty.
std::string matrix_why(const SolutionRecord& s) {
  std::string out;
  if (s.build && s.build->failure) {
    std::size_t from = 0;
    const std::string& text = s.build->failure->why;
    // Each line is indented and passed to shown by itself. With <=, an empty text still gives one
    // blank line: "a\nb" runs from 0 and 2, then stops at 4, past its size of 3.
    while (from <= text.size()) {
      const std::size_t end = std::min(text.find('\n', from), text.size());
      out += "    " + shown(text.substr(from, end - from)) + "\n";
      from = end + 1;
    }
    return out;
  }
  if (s.outcome.held) return out;
  std::vector<Verdict> seen;
  for (const CaseResult& c : s.cases) {
    const Verdict v = c.judgement.verdict;
    // The first case with a verdict speaks for the rest: WA on .41 and .43 and TLE on .44 give two
    // lines, naming .41 and .44.
    if (v == Verdict::ok || std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
    seen.push_back(v);
    std::string fig;
    if (v == Verdict::mle)
      fig = formatted("peak %.1f MiB, ", static_cast<double>(c.figures.peak) / 1048576.0);
    if (v == Verdict::ole)
      fig = formatted("output %.1f MiB, ", static_cast<double>(c.figures.size) / 1048576.0);
    out += "    " + std::string(verdict_name(v)) + " on " + shown(label_of(c)) + ": " + fig +
           c.judgement.detail + "\n";
  }
  return out;
}

std::string time_limit_line(const GradingRecord& s) {
  // Only a derived limit has a solution, case and factor to name; any other origin reads as given.
  // The strings behind c_str() are temporaries that live until formatted has returned.
  if (s.time.from == LimitFrom::derived)
    return formatted("time limit %g s: slowest %s on %s, %.2f s, × %g\n", s.lim.seconds,
                     shown(s.time.solution).c_str(), shown(limit_case_label(s.time)).c_str(), s.time.cpu,
                     s.time.factor);
  return formatted("time limit %g s, as given\n", s.lim.seconds);
}

// The plural follows the total, not the number held: "1 of 1 solution", "1 of 2 solutions", "0 of
// 0 solutions".
std::string matrix_summary(const GradingRecord& s) {
  return formatted("%zu of %zu solution%s as expected; time limit %g s\n", held_count(s), s.solutions.size(),
                   s.solutions.size() == 1 ? "" : "s", s.lim.seconds);
}
