// The derived limit and the first pass: no state, no runs; the figures in, the limit or why not
// out.
#include "limit_policy.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "case_names.h"
#include "printable.h"
#include "verdict.h"

double derived_limit(double slowest, double resolution, double factor) {
  assert(resolution > 0 && slowest >= 0 && factor >= 1);
  // The limit is counted in whole steps: slowest 0.12, factor 2 and resolution 0.1 give 2.4, so 3
  // steps and 0.3 s. Taking off 1e-9 keeps a quotient that rounding left just above 3 from
  // becoming 4, and a slowest of 0 still gets one step.
  const double steps = std::max(1.0, std::ceil(slowest * factor / resolution - 1e-9));
  return std::round(steps * resolution * 1e9) / 1e9;  // 0.30000000000000004 shown and kept as 0.3
}

Limits first_pass_limits(const Limits& given) {
  Limits lim = given;
  lim.seconds = GENEROUS;
  return lim;
}

Limits limits_for(const Limits& known, const Expectation& e, double tle) {
  Limits lim = known;
  // Only the stop factor changes; lim.seconds stays the known limit.
  if (e.must_tle()) lim.stop_factor = tle;
  return lim;
}

std::variant<DerivedLimit, NoLimit> limit_from_first_pass(const std::vector<SolutionRecord>& first_pass,
                                                          double resolution, double factor) {
  std::optional<DerivedLimit> slowest;
  for (const SolutionRecord& r : first_pass) {
    // A stopped run shows only that the case reached the bound, not how long it needs, so one is
    // enough to refuse a limit, even when earlier records gave a candidate.
    for (const CaseResult& c : r.cases)
      if (c.figures.stop == Stop::time)
        return NoLimit{
            "cannot derive the time limit: " + shown(r.name) + " was stopped on " + label_of(c) +
                " at the first pass's bound of " + std::to_string(static_cast<int>(GENEROUS)) + " s",
            "give --time-limit, or move " + shown(r.name) +
                " to time_limit_exceeded/, or give it use_for_time_limit: false in submissions.yaml",
            r.name};
    // A record without cases has no time to offer and is passed over. The strict comparison keeps
    // the earlier record on a tie.
    if (!r.cases.empty() && (!slowest || r.slowest > slowest->time.cpu)) {
      slowest = DerivedLimit{};
      slowest->time.from = LimitFrom::derived;
      slowest->time.solution = r.name;
      slowest->time.case_number = r.slowest_case;
      slowest->time.case_label = r.slowest_label;
      slowest->time.factor = factor;
      slowest->time.cpu = r.slowest;
      slowest->time.resolution = resolution;
    }
  }
  if (!slowest)
    return NoLimit{"cannot derive the time limit: no solution that may not get TLE could run",
                   "give --time-limit, or make one of them build and start", std::nullopt};
  // Worked out once the slowest of all records is known: 1.23 s with resolution 0.1 and factor 2
  // is 24.6 steps, rounded up to 25, so 2.5 s.
  slowest->seconds = derived_limit(slowest->time.cpu, resolution, factor);
  return *slowest;
}

void judge_again(std::vector<CaseResult>& cases, const Limits& known) {
  for (CaseResult& c : cases)
    c.judgement = judge_case(c, known);
}
