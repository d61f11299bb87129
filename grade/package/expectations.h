// What a problem's solutions must get, as the problem-package format (version 2025-09, "Default
// directories") gives it: a rule per default subfolder (the verdicts every case may get, and
// those of which some case must get one), with this tool's memory_limit_exceeded/ beside them,
// and the bound that use_for_time_limit asks of a solution. check_expectation is a pure function
// of the verdicts, O(cases x rules).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results.h"

// Every verdict a solution can get (all but FAIL, the grader's own).
const std::vector<Verdict>& all_verdicts();

// The default subfolders and their rules, accepted/ first.
const std::vector<std::pair<Kind, Rule>>& default_rules();

// What a solution kept in the default subfolder `folder` must get, or nullopt for another folder.
std::optional<Expectation> default_expectation(const std::string& folder);

// Every verdict may be got, none must: the rule of a solution that a key of submissions.yaml
// names and gives no rule (the format's default permitted and required).
Rule any_verdict();

// What use_for_time_limit says: as the rules have it (true), not used (false), or the bound the
// solution must give the derived limit, from below (lower: as `permitted: [AC, WA, RTE]` would,
// it may not get TLE) or from above (upper: as `required: [TLE]` would).
enum class TimeLimitUse { by_rules, none, lower, upper };

// Makes e give the bound that `use` asks, adding the rule that says it unless e's rules say it
// already; an error (what contradicts it) when they rule it out: lower for a solution that must
// get TLE, upper for one that may not.
[[nodiscard]] Error use_for_time_limit(Expectation& e, TimeLimitUse use);

// "OK on all", "some WA", "some RE or TLE", "only OK, TLE", "no TLE", "any verdict"; the rules of several
// joined by "; ".
std::string rule(const Expectation& e);

// The outcome of a solution whose cases (number, verdict) got those verdicts, in case order: the
// first rule broken, or "as expected".
SolutionOutcome check_expectation(const Expectation& e, const std::vector<std::pair<int, Verdict>>& verdicts);
// The same by the cases' labels: a rule with a scope holds over the cases of its test data only
// (and over nothing when none of them was graded).
SolutionOutcome check_expectation(const Expectation& e,
                                  const std::vector<std::pair<std::string, Verdict>>& verdicts);

// The verdict that a name of submissions.yaml stands for: the format's AC, WA, TLE and RTE, and
// this tool's MLE and OLE; or nullopt.
std::optional<Verdict> format_verdict(const std::string& name);
