// What a problem's solutions must get, by the subfolder they are kept in: the verdicts every case
// may get and the one that some case must get (accepted: OK on all). check_expectation is a pure
// function of the verdicts, O(cases).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "results.h"

// The five kinds, accepted/ first.
const std::vector<Expectation>& expectations();

// The kind kept in `folder`, or nullptr.
const Expectation* find_expectation(const std::string& folder);

// "OK on all", "some WA".
std::string rule(const Expectation& e);

// The outcome of a solution whose cases (number, verdict) got those verdicts, in case order.
Outcome check_expectation(const Expectation& e, const std::vector<std::pair<int, Word>>& verdicts);
