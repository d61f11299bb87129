// The printed names of the result enums, each a table indexed by the enumerator.
#include "results.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>

namespace {

const char* const verdicts[] = {"", "OK", "WA", "TLE", "MLE", "OLE", "RE", "FAIL"};
const char* const stops[] = {nullptr, "time", "memory", "output", "processes"};
const char* const froms[] = {"default", "given", "derived"};
const char* const limit_bys[] = {"polls", "pid_max"};
const char* const exit_bys[] = {"none", "task_records", "tracing"};
const char* const machine_rows[] = {"root", "unprivileged, namespaces", "unprivileged, process groups",
                                    "unprivileged, restricted user namespaces"};
const char* const kinds[] = {"accepted",       "rejected",    "wrong_answer",         "time_limit_exceeded",
                             "run_time_error", "brute_force", "memory_limit_exceeded"};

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

bool Expectation::may_tle() const {
  return std::all_of(rules.begin(), rules.end(), [](const Rule& r) {
    return std::find(r.permitted.begin(), r.permitted.end(), Verdict::tle) != r.permitted.end();
  });
}

bool Expectation::must_tle() const {
  return std::any_of(rules.begin(), rules.end(),
                     [](const Rule& r) { return r.required.size() == 1 && r.required[0] == Verdict::tle; });
}

std::size_t held_count(const GradingRecord& s) {
  return static_cast<std::size_t>(std::count_if(s.solutions.begin(), s.solutions.end(),
                                                [](const SolutionRecord& r) { return r.outcome.held; }));
}

Expectation::Bound Expectation::bound() const {
  if (!for_time_limit) return Bound::none;
  if (!may_tle()) return Bound::lower;
  return must_tle() ? Bound::upper : Bound::none;
}

std::string signal_name(int sig) {
  const char* name = strsignal(sig);
  return name != nullptr ? name : "unknown signal";
}
