// The default rules in a table; a broken rule names the verdicts that broke it, by case.
#include "expectations.h"

#include <algorithm>
#include <cassert>
#include <map>

namespace {

using W = Word;
const std::vector<Word> any = {W::ok, W::wa, W::tle, W::mle, W::ole, W::re};

std::string joined(const std::vector<Word>& v, const char* sep, const char* last) {
  std::string s;
  for (std::size_t k = 0; k < v.size(); ++k)
    s += (k == 0 ? "" : k + 1 == v.size() ? last : sep) + std::string(word_name(v[k]));
  return s;
}

bool has(const std::vector<Word>& v, Word w) {
  return std::find(v.begin(), v.end(), w) != v.end();
}

// Sorted by the printed name, so that "RE or TLE" reads the same whatever the order given.
std::vector<Word> by_name(std::vector<Word> v) {
  std::sort(v.begin(), v.end(), [](Word a, Word b) { return std::string(word_name(a)) < word_name(b); });
  return v;
}

bool only_ok(const Rule& r) {
  return r.permitted.size() == 1 && r.permitted[0] == W::ok;
}

std::string rule_text(const Rule& r) {
  if (only_ok(r)) return "OK on all";
  if (r.required.empty()) return "only " + joined(r.permitted, ", ", ", ");
  return "some " + joined(by_name(r.required), ", ", " or ");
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

const std::vector<Word>& all_verdicts() {
  return any;
}

const std::vector<std::pair<Kind, Rule>>& default_rules() {
  static const std::vector<std::pair<Kind, Rule>> table = {
      {Kind::accepted, {{W::ok}, {W::ok}}},
      {Kind::rejected, {any, {W::re, W::tle, W::wa}}},
      {Kind::wrong_answer, {{W::ok, W::wa}, {W::wa}}},
      {Kind::time_limit_exceeded, {{W::ok, W::tle}, {W::tle}}},
      {Kind::run_time_error, {{W::ok, W::re}, {W::re}}},
      {Kind::brute_force, {{W::ok, W::re, W::tle}, {W::re, W::tle}}},
      {Kind::memory_limit_exceeded, {{W::ok, W::mle}, {W::mle}}},  // this tool's own
  };
  return table;
}

std::optional<Expectation> default_expectation(const std::string& folder) {
  for (const auto& [kind, r] : default_rules())
    if (folder == kind_name(kind)) return Expectation{folder, {r}, true};
  return std::nullopt;
}

std::string rule(const Expectation& e) {
  std::string s;
  for (const Rule& r : e.rules)
    s += (s.empty() ? "" : "; ") + rule_text(r);
  return s;
}

Outcome check_expectation(const Expectation& e, const std::vector<std::pair<int, Word>>& verdicts) {
  assert(!verdicts.empty());
  for (const Rule& r : e.rules) {
    // "WA on .42 .47, TLE on .43", by verdict in the order of first appearance; "TLE on all ten".
    std::vector<Word> order;
    std::map<Word, std::string> where;
    std::size_t count = 0;
    bool required = r.required.empty();
    for (const auto& [t, word] : verdicts) {
      if (!has(r.permitted, word)) {
        if (where[word].empty()) order.push_back(word);
        where[word] += " ." + std::to_string(t);
        ++count;
      }
      required = required || has(r.required, word);
    }
    std::string outside;
    for (const Word w : order)
      outside += (outside.empty() ? "" : ", ") + std::string(word_name(w)) + " on" + where[w];
    if (order.size() == 1 && count == verdicts.size() && count == 10)
      outside = std::string(word_name(order[0])) + " on all ten";
    if (!outside.empty()) {
      const std::string want = only_ok(r) ? rule_text(r) : "only " + joined(r.permitted, ", ", ", ");
      return {false, "expected " + want + ", got " + outside};
    }
    if (!required) return {false, "expected " + rule_text(r) + ", got " + tally(verdicts)};
  }
  return {true, "as expected"};
}

std::optional<Word> format_verdict(const std::string& name) {
  static const std::map<std::string, Word> names = {{"AC", W::ok},  {"WA", W::wa},   {"TLE", W::tle},
                                                    {"RTE", W::re}, {"MLE", W::mle}, {"OLE", W::ole}};
  const auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}
