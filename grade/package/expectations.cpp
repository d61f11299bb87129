// The default rules in a table; a broken rule names the verdicts that broke it, by case. A bound
// that use_for_time_limit asks is a rule added as the format's equivalent gives it.
#include "expectations.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <map>

#include "case_names.h"
#include "submissions.h"

namespace {

using W = Verdict;
const std::vector<Verdict> any = {W::ok, W::wa, W::tle, W::mle, W::ole, W::re};

std::string joined(const std::vector<Verdict>& v, const char* sep, const char* last) {
  std::string s;
  for (std::size_t k = 0; k < v.size(); ++k)
    s += (k == 0 ? "" : k + 1 == v.size() ? last : sep) + std::string(verdict_name(v[k]));
  return s;
}

bool has(const std::vector<Verdict>& v, Verdict w) {
  return std::find(v.begin(), v.end(), w) != v.end();
}

// Sorted by the printed name, so that "RE or TLE" reads the same whatever the order given.
std::vector<Verdict> by_name(std::vector<Verdict> v) {
  std::sort(v.begin(), v.end(),
            [](Verdict a, Verdict b) { return std::string(verdict_name(a)) < verdict_name(b); });
  return v;
}

bool only_ok(const Rule& r) {
  return r.permitted.size() == 1 && r.permitted[0] == W::ok;
}

// What a rule's permitted says: "OK on all", "any verdict", "no TLE" (all but one), or "only OK,
// WA".
std::string permitted_text(const Rule& r) {
  if (only_ok(r)) return "OK on all";
  std::vector<Verdict> left;
  for (const Verdict v : any)
    if (!has(r.permitted, v)) left.push_back(v);
  if (left.empty()) return "any verdict";
  if (left.size() == 1) return "no " + std::string(verdict_name(left[0]));
  return "only " + joined(r.permitted, ", ", ", ");
}

std::string rule_text(const Rule& r) {
  if (only_ok(r) || r.required.empty()) return permitted_text(r);
  return "some " + joined(by_name(r.required), ", ", " or ");
}

// How "all" of a number of cases reads: "ten" for the generator's ten, else the number.
std::string all_of(std::size_t count) {
  return count == static_cast<std::size_t>(cases::count) ? "ten" : std::to_string(count);
}

// "OK on all ten", or "OK on 7, WA on 3", in the order of first appearance.
std::string tally(const std::vector<std::pair<std::string, Verdict>>& verdicts) {
  std::vector<Verdict> order;
  std::map<Verdict, int> count;
  for (const auto& [t, verdict] : verdicts)
    if (count[verdict]++ == 0) order.push_back(verdict);
  if (order.size() == 1) return verdict_name(order[0]) + std::string(" on all ") + all_of(verdicts.size());
  std::string s;
  for (const Verdict verdict : order)
    s += (s.empty() ? "" : ", ") + std::string(verdict_name(verdict)) + " on " +
         std::to_string(count[verdict]);
  return s;
}

}  // namespace

const std::vector<Verdict>& all_verdicts() {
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

Rule any_verdict() {
  return {any, {}};
}

Error use_for_time_limit(Expectation& e, TimeLimitUse use) {
  e.for_time_limit = use != TimeLimitUse::none;
  if (use == TimeLimitUse::lower) {
    if (e.must_tle()) return "use_for_time_limit: lower, but its rules require TLE (" + rule(e) + ")";
    std::vector<Verdict> no_tle;
    std::copy_if(any.begin(), any.end(), std::back_inserter(no_tle), [](Verdict v) { return v != W::tle; });
    if (e.may_tle()) e.rules.push_back({no_tle, {}});
  }
  if (use == TimeLimitUse::upper) {
    if (!e.may_tle()) return "use_for_time_limit: upper, but its rules do not permit TLE (" + rule(e) + ")";
    if (!e.must_tle()) e.rules.push_back({any, {W::tle}});
  }
  assert(use != TimeLimitUse::lower || e.bound() == Expectation::Bound::lower);
  assert(use != TimeLimitUse::upper || e.bound() == Expectation::Bound::upper);
  return std::nullopt;
}

std::optional<Expectation> default_expectation(const std::string& folder) {
  for (const auto& [kind, r] : default_rules())
    if (folder == kind_name(kind)) return Expectation{folder, {r}, true};
  return std::nullopt;
}

std::string rule(const Expectation& e) {
  std::string s;
  for (const Rule& r : e.rules)
    s += (s.empty() ? "" : "; ") + rule_text(r) + (r.scope.empty() ? "" : " under " + r.scope);
  return s;
}

// Whether the case labelled `label` is in the test data that `scope` (a glob of a test group or
// case, relative to data/) names: the case itself or a group above it matches.
bool in_scope(const std::string& scope, const std::string& label) {
  if (scope.empty()) return true;
  for (std::size_t slash = label.find('/');; slash = label.find('/', slash + 1)) {
    if (glob_matches(scope, label.substr(0, slash))) return true;
    if (slash == std::string::npos) return false;
  }
}

SolutionOutcome check_expectation(const Expectation& e,
                                  const std::vector<std::pair<std::string, Verdict>>& all) {
  assert(!all.empty());
  for (const Rule& r : e.rules) {
    std::vector<std::pair<std::string, Verdict>> verdicts;
    for (const auto& v : all)
      if (in_scope(r.scope, v.first)) verdicts.push_back(v);
    if (verdicts.empty()) continue;  // no case of its test data was graded
    // "WA on .42 .47, TLE on .43", by verdict in the order of first appearance; "TLE on all ten".
    std::vector<Verdict> order;
    std::map<Verdict, std::string> where;
    std::size_t count = 0;
    bool required = r.required.empty();
    for (const auto& [t, verdict] : verdicts) {
      if (!has(r.permitted, verdict)) {
        if (where[verdict].empty()) order.push_back(verdict);
        where[verdict] += " " + t;
        ++count;
      }
      required = required || has(r.required, verdict);
    }
    const std::string under = r.scope.empty() ? "" : " under " + r.scope;
    std::string outside;
    for (const Verdict v : order)
      outside += (outside.empty() ? "" : ", ") + std::string(verdict_name(v)) + " on" + where[v];
    if (order.size() == 1 && count == verdicts.size() && count > 1)
      outside = std::string(verdict_name(order[0])) + " on all " + all_of(count);
    if (!outside.empty()) {
      return {false, "expected " + permitted_text(r) + under + ", got " + outside};
    }
    if (!required) return {false, "expected " + rule_text(r) + under + ", got " + tally(verdicts)};
  }
  return {true, "as expected"};
}

SolutionOutcome check_expectation(const Expectation& e,
                                  const std::vector<std::pair<int, Verdict>>& verdicts) {
  std::vector<std::pair<std::string, Verdict>> labelled;
  for (const auto& [t, verdict] : verdicts)
    labelled.emplace_back(cases::label(t), verdict);
  return check_expectation(e, labelled);
}

std::optional<Verdict> format_verdict(const std::string& name) {
  static const std::map<std::string, Verdict> names = {{"AC", W::ok},  {"WA", W::wa},   {"TLE", W::tle},
                                                       {"RTE", W::re}, {"MLE", W::mle}, {"OLE", W::ole}};
  const auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}
