// The printed names of the result enums, each a table indexed by the enumerator.
#include "results.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>

#include "case_names.h"

namespace {

// Each table is read by the enumerator's number, so its entries must keep the order in which
// results.h declares the enum: a value inserted there but not here shifts the name of each one
// after it.
const char* const verdicts[] = {"", "OK", "WA", "TLE", "MLE", "OLE", "RE", "FAIL"};
// The null entry stands for Stop::none, so a caller must test the result before making a string of
// it.
const char* const stops[] = {nullptr, "time", "memory", "output", "processes"};
const char* const froms[] = {"default", "given", "derived"};
const char* const limit_bys[] = {"polls", "pid_max"};
const char* const exit_bys[] = {"none", "task_records", "tracing"};
const char* const machine_rows[] = {"root", "unprivileged, namespaces", "unprivileged, process groups",
                                    "unprivileged, restricted user namespaces"};
const char* const kinds[] = {"accepted",       "rejected",    "wrong_answer",         "time_limit_exceeded",
                             "run_time_error", "brute_force", "memory_limit_exceeded"};

// N is deduced from the array itself, so the assert stops an enumerator past the table's end; with
// NDEBUG defined nothing checks it.
template <class E, std::size_t N>
const char* name_in(const char* const (&table)[N], E e) {
  const auto k = static_cast<std::size_t>(e);
  assert(k < N);
  return table[k];
}

}  // namespace

const char* verdict_name(Verdict w) {
  return name_in(verdicts, w);
}

std::optional<Verdict> verdict_named(const std::string& name) {
  // Starts past the entry for Verdict::none, so an empty name gives nullopt rather than none.
  for (std::size_t k = 1; k < sizeof verdicts / sizeof verdicts[0]; ++k)
    if (name == verdicts[k]) return static_cast<Verdict>(k);
  return std::nullopt;
}

const char* stop_name(Stop s) {
  return name_in(stops, s);
}

const char* limit_from_name(LimitFrom f) {
  return name_in(froms, f);
}

const char* process_limit_by_name(ProcessLimitBy b) {
  return name_in(limit_bys, b);
}

const char* exit_figures_by_name(ExitFiguresBy b) {
  return name_in(exit_bys, b);
}

const char* machine_row_name(MachineRow r) {
  return name_in(machine_rows, r);
}

const char* kind_name(Kind k) {
  return name_in(kinds, k);
}

// With no rules this is true, as nothing forbids TLE.
bool Expectation::may_tle() const {
  return std::all_of(rules.begin(), rules.end(), [](const Rule& r) {
    return std::find(r.permitted.begin(), r.permitted.end(), Verdict::tle) != r.permitted.end();
  });
}

// A rule requiring one of TLE or RE does not count, since RE alone would satisfy it.
bool Expectation::must_tle() const {
  return std::any_of(rules.begin(), rules.end(),
                     [](const Rule& r) { return r.required.size() == 1 && r.required[0] == Verdict::tle; });
}

std::string label_of(const CaseResult& c) {
  return c.label.empty() ? cases::label(c.number) : c.label;
}

std::string slowest_label_of(const SolutionRecord& r) {
  return r.slowest_label.empty() ? cases::label(r.slowest_case) : r.slowest_label;
}

std::string limit_case_label(const TimeLimit& t) {
  return t.case_label.empty() ? cases::label(t.case_number) : t.case_label;
}

// The first match wins, and its label is returned even when empty; only an absent number falls
// back to the label made from it.
std::string label_in(const std::vector<TestCase>& list, int number) {
  for (const TestCase& t : list)
    if (t.number == number) return t.label;
  return cases::label(number);
}

std::vector<TestCase> numbered_cases(const std::string& dir, const std::vector<int>& numbers) {
  std::vector<TestCase> out;
  out.reserve(numbers.size());
  for (const int n : numbers) {
    TestCase t;
    t.number = n;
    t.label = cases::label(n);
    t.input = cases::input(dir, n);
    t.answer = cases::answer(dir, n);
    out.push_back(std::move(t));
  }
  return out;
}

std::size_t held_count(const GradingRecord& s) {
  return static_cast<std::size_t>(std::count_if(s.solutions.begin(), s.solutions.end(),
                                                [](const SolutionRecord& r) { return r.outcome.held; }));
}

Expectation::Bound Expectation::bound() const {
  if (!for_time_limit) return Bound::none;
  // Tested before must_tle, so when one rule forbids TLE and another requires it, the bound is
  // lower. Permitted {ok, tle} with required {tle} gives upper; the same with nothing required
  // gives none.
  if (!may_tle()) return Bound::lower;
  return must_tle() ? Bound::upper : Bound::none;
}

std::string signal_name(int sig) {
  // Copied into a string at once, as strsignal may reuse its buffer on a later call.
  const char* name = strsignal(sig);
  return name != nullptr ? name : "unknown signal";
}
