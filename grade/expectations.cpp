// The five kinds in a table; a broken expectation names the verdicts that broke it, by case.
#include "expectations.h"

#include <algorithm>
#include <cassert>
#include <map>

namespace {

std::string joined(const std::vector<std::string>& v, const char* sep) {
  std::string s;
  for (const auto& x : v)
    s += (s.empty() ? "" : sep) + x;
  return s;
}

// "OK on all ten", or "OK on 7, WA on 3", in the order of first appearance.
std::string tally(const std::vector<std::pair<int, std::string>>& verdicts) {
  std::vector<std::string> order;
  std::map<std::string, int> count;
  for (const auto& [t, word] : verdicts)
    if (count[word]++ == 0) order.push_back(word);
  if (order.size() == 1) return order[0] + (verdicts.size() == 10 ? " on all ten" : " on all");
  std::string s;
  for (const auto& word : order)
    s += (s.empty() ? "" : ", ") + word + " on " + std::to_string(count[word]);
  return s;
}

}  // namespace

const std::vector<Expectation>& expectations() {
  static const std::vector<Expectation> kinds = {
      {"accepted", {"OK"}, "OK"},
      {"wrong_answer", {"OK", "WA"}, "WA"},
      {"time_limit_exceeded", {"OK", "WA", "TLE"}, "TLE"},
      {"run_time_error", {"OK", "WA", "TLE", "RE"}, "RE"},
      {"memory_limit_exceeded", {"OK", "WA", "TLE", "RE", "MLE"}, "MLE"},
  };
  return kinds;
}

const Expectation* find_expectation(const std::string& folder) {
  for (const Expectation& e : expectations())
    if (folder == e.folder) return &e;
  return nullptr;
}

std::string rule(const Expectation& e) {
  return e.allowed.size() == 1 ? std::string(e.required) + " on all" : std::string("some ") + e.required;
}

Outcome check_expectation(const Expectation& e, const std::vector<std::pair<int, std::string>>& verdicts) {
  assert(!verdicts.empty());
  std::vector<std::string> outside;  // "RE on .45"
  bool required = false;
  for (const auto& [t, word] : verdicts) {
    if (std::find(e.allowed.begin(), e.allowed.end(), word) == e.allowed.end())
      outside.push_back(word + " on ." + std::to_string(t));
    required = required || word == e.required;
  }
  if (!outside.empty()) {
    const std::string want = e.allowed.size() == 1 ? rule(e) : "only " + joined(e.allowed, ", ");
    return {false, "expected " + want + ", got " + joined(outside, ", ")};
  }
  if (!required) return {false, "expected " + rule(e) + ", got " + tally(verdicts)};
  return {true, "as expected"};
}
