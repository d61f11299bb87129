// The smallest set is found by trying every subset of the cases against each distinct pattern of
// killing cases (a bit mask per mutant): a subset kills every killed mutant when it meets each
// pattern. Of the subsets of the least size, the one first in case order is the one whose mask,
// read with case 0 as the highest bit, is largest.
#include "kills.h"

#include <cassert>
#include <cstdint>
#include <set>

KillAnalysis analyse_kills(const std::vector<std::vector<bool>>& kill, std::size_t cases) {
  assert(cases <= 20);
  KillAnalysis a;
  a.mutants = kill.size();
  a.kills.assign(cases, 0);
  a.unique.assign(cases, 0);
  std::set<std::uint32_t> patterns;
  for (const std::vector<bool>& row : kill) {
    assert(row.size() == cases);
    std::uint32_t mask = 0;
    for (std::size_t c = 0; c < cases; ++c)
      if (row[c]) {
        mask |= 1u << c;
        ++a.kills[c];
      }
    if (mask == 0) continue;
    ++a.killed;
    patterns.insert(mask);
    if ((mask & (mask - 1)) == 0)  // one case alone
      for (std::size_t c = 0; c < cases; ++c)
        a.unique[c] += mask >> c & 1u;
  }
  for (std::size_t c = 0; c < cases; ++c)
    if (a.unique[c] == 0) a.redundant.push_back(static_cast<int>(c));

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
    for (const std::uint32_t p : patterns)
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
  for (std::size_t c = 0; c < cases; ++c)
    if ((best >> c & 1u) != 0) a.minimal.push_back(static_cast<int>(c));
  return a;
}
