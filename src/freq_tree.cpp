// Window moves over the frequency tree. Each leaf change updates its ancestors toward the root
// and stops above the first one whose maximum does not change, since nothing higher can change
// either; the root's tie list is gathered by descending into children that reach the root's maximum.
#include "freq_tree.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "state.h"

thread_local long long win_moves = 0;
thread_local long long tree_steps = 0;

namespace {

// Levels above a leaf that every change rewrites without a test (when the tree is that deep).
// Most changes stop within them, and a fixed count of unconditional stores is cheaper than one
// badly predicted test per level; above them the walk goes on only while something changes.
constexpr int FIXED = 8;
thread_local int fixed_levels = 0;  // min(FIXED, depth of the tree), set by tree_setup
thread_local int words = 0;         // m of the current tree

// Count of word w up by one. An ancestor changes only while its maximum lies below the new
// count c, and then becomes c, so siblings need not be read. F > 0 fixes the number of
// unconditional levels at compile time; F = 0 reads fixed_levels.
template <int F>
inline __attribute__((always_inline)) int inc(int w) {
  const int levels = F > 0 ? F : fixed_levels;
  int k = ids + w;
  const int c = ++id[k];
  int old = c;
  for (int j = 0; j < levels; ++j) {
    k >>= 1;
    old = id[k];
    id[k] = std::max(old, c);
  }
  int steps = 1 + levels;
  if (old < c)
    for (k >>= 1; k >= 1 && id[k] < c; k >>= 1) {
      id[k] = c;
      ++steps;
    }
  return steps;
}

// Count of word w down by one, from c. An ancestor changes only if it held c; it then takes the
// larger of its children, which along the path is the new leaf count or a sibling's maximum.
template <int F>
inline __attribute__((always_inline)) int dec(int w) {
  const int levels = F > 0 ? F : fixed_levels;
  int k = ids + w;
  const int c = id[k];
  int best = --id[k];
  int old = c;
  for (int j = 0; j < levels; ++j) {
    best = std::max(best, id[k ^ 1]);
    k >>= 1;
    old = id[k];
    id[k] = best;
  }
  int steps = 1 + levels;
  if (old != best)
    for (; k > 1 && id[k >> 1] == c; k >>= 1) {
      ++steps;
      best = std::max(best, id[k ^ 1]);
      if (best == c) break;
      id[k >> 1] = best;
    }
  return steps;
}

// The four passes of a move; removals come before additions, so a count may dip below 0 in
// between (from the empty window the first pass removes 1..to.first-1, which the last adds back).
template <int F>
void move(std::pair<int, int> from, std::pair<int, int> to) {
  const int l = from.first;
  const int r = from.second;
  long long steps = 0;
  for (int p = l; p < to.first; ++p)
    if (p > 0) steps += dec<F>(A[p]);
  for (int p = r; p > to.second; --p)
    if (p > 0) steps += dec<F>(A[p]);
  for (int p = l - 1; p >= to.first; --p)
    steps += inc<F>(A[p]);
  for (int p = r + 1; p <= to.second; ++p)
    steps += inc<F>(A[p]);
  tree_steps += steps;
  win_moves += std::abs(to.first - l) + std::abs(to.second - r);
}

// Appends to V[1], in ascending id order, the words below k whose count is id[1]; the word of a
// leaf is its index less ids. Needs id[k] == id[1] >= 1, so no placeholder leaf (count 0) is
// reached.
int gather(int k) {
  if (k >= ids) {
    assert(1 <= k - ids && k - ids <= words);
    V[1].push_back(k - ids);
    return 1;
  }
  int steps = 1;
  if (id[2 * k] == id[1]) steps += gather(2 * k);
  if (id[2 * k + 1] == id[1]) steps += gather(2 * k + 1);
  return steps;
}

}  // namespace

void tree_setup(int m) {
  assert(ids == 1 && 1 <= m);
  while (ids <= m)
    ids *= 2;
  fixed_levels = 0;
  for (int t = ids; t > 1 && fixed_levels < FIXED; t >>= 1)
    ++fixed_levels;
  assert(2 * ids <= MAX_NODES);
  words = m;
}

void go_query(std::pair<int, int> from, std::pair<int, int> to) {
  assert(0 <= from.first && from.second <= n);
  assert(1 <= to.first && to.first <= to.second && to.second <= n);
  if (fixed_levels == FIXED)
    move<FIXED>(from, to);
  else
    move<0>(from, to);
  V[1].clear();
  tree_steps += gather(1);
}
