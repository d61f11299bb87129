// What a problem's solutions must get, as the problem-package format (version 2025-09, "Default
// directories") gives it: a rule per default subfolder (the verdicts every case may get, and
// those of which some case must get one), with this tool's memory_limit_exceeded/ beside them.
// check_expectation is a pure function of the verdicts, O(cases x rules).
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

// "OK on all", "some WA", "some RE or TLE", "only OK, TLE"; the rules of several joined by "; ".
std::string rule(const Expectation& e);

// The outcome of a solution whose cases (number, verdict) got those verdicts, in case order: the
// first rule broken, or "as expected".
ExpectationOutcome check_expectation(const Expectation& e,
                                     const std::vector<std::pair<int, Verdict>>& verdicts);

// The verdict that a name of submissions.yaml stands for: the format's AC, WA, TLE and RTE, and
// this tool's MLE and OLE; or nullopt.
std::optional<Verdict> format_verdict(const std::string& name);
