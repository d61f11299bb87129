// The smallest set: for up to 20 cases, by trying every subset against each distinct pattern of
// killing cases (a bit mask per mutant): a subset kills every killed mutant when it meets each
// pattern; of the subsets of the least size, the one first in case order is the one whose mask,
// read with case 0 as the highest bit, is largest. Beyond 20 cases, by an exact search: for each
// size from 1 up, the sets of that size in case order, where a case is taken only if it kills a
// pattern the cases before it leave (a smallest set has no case without one), a set is dropped as
// soon as a pattern left has no case after the last one taken, or more patterns left that share
// no case than cases it may still take; the first set found is the answer.
#include "kills.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <set>

namespace {

// Every subset of at most 20 cases (2^cases of them).
std::vector<int> smallest_by_subsets(const std::set<std::vector<int>>& patterns, std::size_t cases) {
  std::vector<std::uint32_t> masks;
  for (const std::vector<int>& p : patterns) {
    std::uint32_t m = 0;
    for (const int c : p)
      m |= 1u << c;
    masks.push_back(m);
  }
  auto reversed = [cases](std::uint32_t mask) {  // case 0 the highest bit
    std::uint32_t r = 0;
    for (std::size_t c = 0; c < cases; ++c)
      if ((mask >> c & 1u) != 0) r |= 1u << (cases - 1 - c);
    return r;
  };
  std::uint32_t best = 0;
  int best_size = -1;
  for (std::uint32_t set = 0; set < (1u << cases); ++set) {
    const int size = __builtin_popcount(set);
    if (best_size >= 0 && size > best_size) continue;
    bool all = true;
    for (const std::uint32_t p : masks)
      if ((p & set) == 0) {
        all = false;
        break;
      }
    if (!all) continue;
    if (best_size < 0 || size < best_size || reversed(set) > reversed(best)) {
      best = set;
      best_size = size;
    }
  }
  std::vector<int> out;
  for (std::size_t c = 0; c < cases; ++c)
    if ((best >> c & 1u) != 0) out.push_back(static_cast<int>(c));
  return out;
}

// The exact search, for any number of cases.
std::vector<int> smallest_by_search(const std::set<std::vector<int>>& pattern_set, std::size_t cases) {
  const std::vector<std::vector<int>> patterns(pattern_set.begin(), pattern_set.end());
  std::vector<std::vector<std::size_t>> of_case(cases);  // the patterns each case kills
  for (std::size_t p = 0; p < patterns.size(); ++p)
    for (const int c : patterns[p])
      of_case[static_cast<std::size_t>(c)].push_back(p);
  std::vector<int> hits(patterns.size(), 0);  // cases taken that kill each pattern
  std::vector<int> taken;
  std::size_t left = patterns.size();
  const std::function<bool(std::size_t, std::size_t)> extend = [&](std::size_t from, std::size_t room) {
    if (left == 0) return true;
    if (room == 0) return false;
    // Patterns left that share no case: each needs a case of its own.
    std::vector<bool> used(cases, false);
    std::size_t apart = 0;
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      if (hits[p] != 0) continue;
      if (patterns[p].back() < static_cast<int>(from)) return false;  // no case after the last taken
      if (std::none_of(patterns[p].begin(), patterns[p].end(),
                       [&](int c) { return used[static_cast<std::size_t>(c)]; })) {
        ++apart;
        for (const int c : patterns[p])
          used[static_cast<std::size_t>(c)] = true;
      }
    }
    if (apart > room) return false;
    for (std::size_t c = from; c < cases; ++c) {
      if (std::none_of(of_case[c].begin(), of_case[c].end(), [&](std::size_t p) { return hits[p] == 0; }))
        continue;
      for (const std::size_t p : of_case[c])
        left -= hits[p]++ == 0 ? 1 : 0;
      taken.push_back(static_cast<int>(c));
      if (extend(c + 1, room - 1)) return true;
      taken.pop_back();
      for (const std::size_t p : of_case[c])
        left += --hits[p] == 0 ? 1 : 0;
    }
    return false;
  };
  for (std::size_t size = 1; size <= cases; ++size)
    if (extend(0, size)) return taken;
  return {};
}

}  // namespace

KillAnalysis analyse_kills(const std::vector<std::vector<bool>>& kill, std::size_t cases) {
  KillAnalysis a;
  a.mutants = kill.size();
  a.kills.assign(cases, 0);
  a.unique.assign(cases, 0);
  std::set<std::vector<int>> patterns;
  for (const std::vector<bool>& row : kill) {
    assert(row.size() == cases);
    std::vector<int> killers;
    for (std::size_t c = 0; c < cases; ++c)
      if (row[c]) {
        killers.push_back(static_cast<int>(c));
        ++a.kills[c];
      }
    if (killers.empty()) continue;
    ++a.killed;
    if (killers.size() == 1) ++a.unique[static_cast<std::size_t>(killers[0])];
    patterns.insert(std::move(killers));
  }
  for (std::size_t c = 0; c < cases; ++c)
    if (a.unique[c] == 0) a.redundant.push_back(static_cast<int>(c));
  a.by_subsets = cases <= SUBSETS_UP_TO;
  if (!patterns.empty())
    a.minimal = a.by_subsets ? smallest_by_subsets(patterns, cases) : smallest_by_search(patterns, cases);
  return a;
}
