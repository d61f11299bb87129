// The five kinds in a table; a broken expectation names the verdicts that broke it, by case.
#include "expectations.h"

#include <algorithm>
#include <cassert>
#include <map>

namespace {

std::string joined(const std::vector<Word>& v, const char* sep) {
  std::string s;
  for (const Word w : v)
    s += (s.empty() ? "" : sep) + std::string(word_name(w));
  return s;
}

// "OK on all ten", or "OK on 7, WA on 3", in the order of first appearance.
std::string tally(const std::vector<std::pair<int, Word>>& verdicts) {
  std::vector<Word> order;
  std::map<Word, int> count;
  for (const auto& [t, word] : verdicts)
    if (count[word]++ == 0) order.push_back(word);
  if (order.size() == 1)
    return word_name(order[0]) + std::string(verdicts.size() == 10 ? " on all ten" : " on all");
  std::string s;
  for (const Word word : order)
    s += (s.empty() ? "" : ", ") + std::string(word_name(word)) + " on " + std::to_string(count[word]);
  return s;
}

}  // namespace

const std::vector<Expectation>& expectations() {
  using W = Word;
  static const std::vector<Expectation> kinds = {
      {Kind::accepted, {W::ok}, W::ok},
      {Kind::wrong_answer, {W::ok, W::wa}, W::wa},
      {Kind::time_limit_exceeded, {W::ok, W::wa, W::tle}, W::tle},
      {Kind::run_time_error, {W::ok, W::wa, W::tle, W::re}, W::re},
      {Kind::memory_limit_exceeded, {W::ok, W::wa, W::tle, W::re, W::mle}, W::mle},
  };
  return kinds;
}

const Expectation* find_expectation(const std::string& folder) {
  for (const Expectation& e : expectations())
    if (folder == kind_name(e.kind)) return &e;
  return nullptr;
}

std::string rule(const Expectation& e) {
  return e.allowed.size() == 1 ? std::string(word_name(e.required)) + " on all"
                               : std::string("some ") + word_name(e.required);
}

Outcome check_expectation(const Expectation& e, const std::vector<std::pair<int, Word>>& verdicts) {
  assert(!verdicts.empty());
  std::vector<std::string> outside;  // "RE on .45"
  bool required = false;
  for (const auto& [t, word] : verdicts) {
    if (std::find(e.allowed.begin(), e.allowed.end(), word) == e.allowed.end())
      outside.push_back(word_name(word) + std::string(" on .") + std::to_string(t));
    required = required || word == e.required;
  }
  if (!outside.empty()) {
    std::string got;
    for (const std::string& o : outside)
      got += (got.empty() ? "" : ", ") + o;
    const std::string want = e.allowed.size() == 1 ? rule(e) : "only " + joined(e.allowed, ", ");
    return {false, "expected " + want + ", got " + got};
  }
  if (!required) return {false, "expected " + rule(e) + ", got " + tally(verdicts)};
  return {true, "as expected"};
}
