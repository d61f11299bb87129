// The window moves of FreqTree. Each leaf change updates its ancestors toward the root and stops
// above the first one whose maximum does not change, since nothing higher can change either; the
// root's ties are gathered by descending into the children that reach the root's maximum. The
// hot loops work on local copies of the tree's fields (the counts' address, the first leaf, the
// fixed levels), so that no store to a count makes the compiler read a field again. The
// invariant of freq_tree.h holds again at the end of every move_window; in between, during the
// four passes, a count may be below 0.
#include "freq_tree.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>

namespace {

// Levels above a leaf that every change rewrites without a test (when the tree is that deep).
// Most changes stop within them, and a fixed count of unconditional stores is cheaper than one
// badly predicted test per level; above them the walk goes on only while something changes.
constexpr int FIXED = 8;

// Count of word w up by one, in the tree whose nodes are count[] and whose word 0 has its leaf at
// node first_leaf. An ancestor changes only while its maximum lies below the new count c, and
// then becomes c, so siblings need not be read. F > 0 fixes the number of unconditional levels at
// compile time; F = 0 takes `fixed_levels`. Returns the nodes visited. The node number k is
// unsigned and as wide as a pointer, so that each halving is one shift and each index is used
// as it is, with no sign extension.
template <int F>
inline __attribute__((always_inline)) int inc(int* count, int first_leaf, int fixed_levels, int w) {
  const int levels = F > 0 ? F : fixed_levels;
  std::size_t k = static_cast<std::size_t>(first_leaf + w);
  const int c = ++count[k];
  int old = c;
  for (int j = 0; j < levels; ++j) {
    k >>= 1;
    old = count[k];
    count[k] = std::max(old, c);
  }
  int steps = 1 + levels;
  if (old < c)
    for (k >>= 1; k >= 1 && count[k] < c; k >>= 1) {
      count[k] = c;
      ++steps;
    }
  return steps;
}

// Count of word w down by one, from c. An ancestor changes only if it held c; it then takes the
// larger of its children, which along the path is the new leaf count or a sibling's maximum.
template <int F>
inline __attribute__((always_inline)) int dec(int* count, int first_leaf, int fixed_levels, int w) {
  const int levels = F > 0 ? F : fixed_levels;
  std::size_t k = static_cast<std::size_t>(first_leaf + w);
  const int c = count[k];
  int best = --count[k];
  int old = c;
  for (int j = 0; j < levels; ++j) {
    best = std::max(best, count[k ^ 1]);
    k >>= 1;
    old = count[k];
    count[k] = best;
  }
  int steps = 1 + levels;
  if (old != best)
    for (; k > 1 && count[k >> 1] == c; k >>= 1) {
      ++steps;
      best = std::max(best, count[k ^ 1]);
      if (best == c) break;
      count[k >> 1] = best;
    }
  return steps;
}

// Appends to ties, in ascending word order, the words below node k whose count is top (the
// root's); the word of a leaf is its node less first_leaf. Needs count[k] == top >= 1, so no
// placeholder leaf (count 0) is reached. Returns the nodes visited.
int gather(const int* count, int first_leaf, int words, int top, int k, std::vector<int>& ties) {
  if (k >= first_leaf) {
    assert(1 <= k - first_leaf && k - first_leaf <= words);
    ties.push_back(k - first_leaf);
    return 1;
  }
  int steps = 1;
  if (count[2 * k] == top) steps += gather(count, first_leaf, words, top, 2 * k, ties);
  if (count[2 * k + 1] == top) steps += gather(count, first_leaf, words, top, 2 * k + 1, ties);
  return steps;
}

}  // namespace

// The four passes of a move; removals come before additions, so a count may dip below 0 in
// between (from the empty window the first pass removes 1..to.left-1, which the last adds back).
template <int F>
void FreqTree::move(const int* word_at, Window from, Window to) {
  int* const count = count_;
  const int first_leaf = first_leaf_;
  const int fixed_levels = fixed_levels_;
  const int l = from.left;
  const int r = from.right;
  long long steps = 0;
  for (int p = l; p < to.left; ++p)
    if (p > 0) steps += dec<F>(count, first_leaf, fixed_levels, word_at[p]);
  for (int p = r; p > to.right; --p)
    if (p > 0) steps += dec<F>(count, first_leaf, fixed_levels, word_at[p]);
  for (int p = l - 1; p >= to.left; --p)
    steps += inc<F>(count, first_leaf, fixed_levels, word_at[p]);
  for (int p = r + 1; p <= to.right; ++p)
    steps += inc<F>(count, first_leaf, fixed_levels, word_at[p]);
  steps_ += steps;
  window_moves_ += std::abs(to.left - l) + std::abs(to.right - r);
}

void FreqTree::setup(int words) {
  assert(1 <= words);
  first_leaf_ = 1;
  while (first_leaf_ <= words)
    first_leaf_ *= 2;
  assert(2 * first_leaf_ <= MAX_NODES);
  std::fill(count_, count_ + 2 * first_leaf_, 0);
  fixed_levels_ = 0;
  for (int t = first_leaf_; t > 1 && fixed_levels_ < FIXED; t >>= 1)
    ++fixed_levels_;
  words_ = words;
  window_moves_ = 0;
  steps_ = 0;
  ties_.clear();
}

void FreqTree::move_window(const int* word_at, int length, Window from, Window to) {
  assert(words_ >= 1);  // set up
  assert(0 <= from.left && from.right <= length);
  assert(1 <= to.left && to.left <= to.right && to.right <= length);
  (void)length;  // read by the assertions only
  if (fixed_levels_ == FIXED)
    move<FIXED>(word_at, from, to);
  else
    move<0>(word_at, from, to);
  ties_.clear();
  steps_ += gather(count_, first_leaf_, words_, count_[1], 1, ties_);
}

int FreqTree::node(int k) const {
  assert(1 <= k && k < 2 * first_leaf_);
  return count_[k];
}
