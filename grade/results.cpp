// The printed names of the result enums, each a table indexed by the enumerator.
#include "results.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace {

const char* const words[] = {"", "OK", "WA", "TLE", "MLE", "OLE", "RE", "FAIL"};
const char* const stops[] = {nullptr, "time", "memory", "output", "processes"};
const char* const froms[] = {"default", "given", "derived"};
const char* const kinds[] = {"accepted",       "rejected",    "wrong_answer",         "time_limit_exceeded",
                             "run_time_error", "brute_force", "memory_limit_exceeded"};

template <class E, std::size_t N>
const char* name_in(const char* const (&table)[N], E e) {
  const auto k = static_cast<std::size_t>(e);
  assert(k < N);
  return table[k];
}

}  // namespace

const char* word_name(Word w) {
  return name_in(words, w);
}

std::optional<Word> word_named(const std::string& name) {
  for (std::size_t k = 1; k < sizeof words / sizeof words[0]; ++k)
    if (name == words[k]) return static_cast<Word>(k);
  return std::nullopt;
}

const char* stop_name(Stop s) {
  return name_in(stops, s);
}

const char* limit_from_name(LimitFrom f) {
  return name_in(froms, f);
}

const char* kind_name(Kind k) {
  return name_in(kinds, k);
}

bool Expectation::may_tle() const {
  return std::all_of(rules.begin(), rules.end(), [](const Rule& r) {
    return std::find(r.permitted.begin(), r.permitted.end(), Word::tle) != r.permitted.end();
  });
}

bool Expectation::must_tle() const {
  return std::any_of(rules.begin(), rules.end(),
                     [](const Rule& r) { return r.required.size() == 1 && r.required[0] == Word::tle; });
}

Expectation::Bound Expectation::bound() const {
  if (!for_time_limit) return Bound::none;
  if (!may_tle()) return Bound::lower;
  return must_tle() ? Bound::upper : Bound::none;
}
