// What a problem's solutions must get, by the subfolder they are kept in, with the meaning the
// problem-package format gives those folders: the verdicts every case may get and the one that
// some case must get (accepted: OK on all). check_expectation is a pure function of the verdicts.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct Expectation {
  const char* folder;                // "accepted", "wrong_answer", ...
  std::vector<std::string> allowed;  // on every case
  const char* required;              // on some case ("OK": on all, for accepted/)
};

// The five kinds, accepted/ first.
const std::vector<Expectation>& expectations();

// The kind kept in `folder`, or nullptr.
const Expectation* find_expectation(const std::string& folder);

// "OK on all", "some WA".
std::string rule(const Expectation& e);

struct Outcome {
  bool held = true;
  std::string text;  // "as expected", or what broke: "expected some TLE, got OK on all ten"
};

// The outcome of a solution whose cases (number, verdict) got those verdicts, in case order.
Outcome check_expectation(const Expectation& e, const std::vector<std::pair<int, std::string>>& verdicts);
