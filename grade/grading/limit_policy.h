// The rules of a derived time limit, as pure functions over figures: the generous bound of a
// first pass, the limit from the slowest case of those that may not get TLE (twice it, rounded up
// to the resolution), why a first pass gives no limit, the re-judge of the first pass's cases
// under the limit once it is known, and the bound of a solution that must exceed it. The folder,
// the mutants and the survivors' sanitizer builds all go by these. Cost: linear in the cases.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "results.h"

// Seconds of CPU time a first pass runs under while the limit is not yet known.
constexpr double GENEROUS = 10.0;
// A solution that must exceed the limit is stopped at this many times it, so that a case over the
// limit and under the bound is seen to end.
constexpr double TLE_BOUND = 1.5;

// The time limit derived from the slowest CPU time of the solutions that may not get TLE: the
// smallest multiple of `resolution` seconds at least `factor` times it (at least one; a problem
// package's ac_to_time_limit, else twice). Precondition: resolution > 0, slowest >= 0, factor >= 1.
double derived_limit(double slowest, double resolution = 0.1, double factor = 2.0);

// The limits of a first pass: the given ones, with the time limit at GENEROUS.
Limits first_pass_limits(const Limits& given);

// The limits a solution runs under once the limit is known: a bound of `tle` x the limit (a
// problem package's time_limit_to_tle, else TLE_BOUND) for one that must exceed it.
Limits limits_for(const Limits& known, const Expectation& e, double tle = TLE_BOUND);

// A limit derived from a first pass: where it came from, and the limit itself.
struct DerivedLimit {
  TimeLimit time;  // from derived: the solution, its slowest case and CPU time, the resolution
  double seconds = 0;
};

// Why a first pass gives no limit.
struct NoLimit {
  std::string why;                     // "cannot derive the time limit: ..."
  std::string advice;                  // what to do about it
  std::optional<std::string> stopped;  // the solution stopped at the generous bound, if one was
};

// The limit from the first pass's records (each summed up: its slowest case and CPU time), or
// why there is none: a run stopped at the generous bound gives no bound, and a pass where no
// solution ran (none built or started) gives none either. Of equally slow records, the first
// sets it.
std::variant<DerivedLimit, NoLimit> limit_from_first_pass(const std::vector<SolutionRecord>& first_pass,
                                                          double resolution, double factor = 2.0);

// The first pass's cases judged again under the limit now known, by the one rule of a case (so
// nothing changes that the run's figures and output do not decide).
void judge_again(std::vector<CaseResult>& cases, const Limits& known);
