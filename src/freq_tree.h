// FreqTree: the word counts of a window of a case's array, in the leaves of a complete binary tree
// over word ids (heap numbering: node 1 is the root, node k's children are 2k and 2k + 1, and word
// w's leaf is node first_leaf() + w), with the largest count below it in every internal node and
// the list of the root's ties. Invariant after every move: the leaves count the window, every
// internal node holds the larger of its children's values, and ties() lists, ascending, every word
// whose count equals the root's. A move costs, per position passed over, one leaf change and at
// most one root path, O(log m); gathering the ties costs at most one root path per tied word.
#pragma once

#include <vector>

constexpr int MAX_NODES = 160000;  // tree nodes: 2 * first_leaf() <= MAX_NODES

// The positions left..right of a case's array, both included; {0, 0} is the empty window.
struct Window {
  int left = 0;
  int right = 0;
};

inline bool operator==(Window a, Window b) {
  return a.left == b.left && a.right == b.right;
}

class FreqTree {
 public:
  // Sizes the tree for words 1..words and empties it: every count 0, no tie, both work counters
  // 0. Needs 1 <= words and room for the tree (2 * first_leaf() <= MAX_NODES). O(first_leaf()).
  void setup(int words);

  // Moves the window from `from` (the one the leaves count) to `to`, over word_at[1..length], the
  // word at each position. Needs 0 <= from.left, from.right <= length, and 1 <= to.left <=
  // to.right <= length. Afterwards the invariant holds for `to`.
  void move_window(const int* word_at, int length, Window from, Window to);

  // The root's value: the largest count in the window.
  int top_count() const { return count_[1]; }

  // Every word whose count is top_count(), ascending.
  const std::vector<int>& ties() const { return ties_; }

  // Node k's value (a leaf's count, or the largest count below an internal node), for
  // 1 <= k < 2 * first_leaf(); first_leaf() is the node of word 0's leaf (never counted), the
  // least power of two above m.
  int node(int k) const;
  int first_leaf() const { return first_leaf_; }

  // Work done since setup, for tests and benchmarks: positions the window passed over, and tree
  // nodes visited (path updates and the gathering of the ties).
  long long window_moves() const { return window_moves_; }
  long long steps() const { return steps_; }

 private:
  template <int F>
  void move(const int* word_at, Window from, Window to);

  int first_leaf_ = 1;    // the least power of two above the number of words
  int fixed_levels_ = 0;  // levels above a leaf that a change rewrites without a test
  int words_ = 0;         // m, the words 1..m that have leaves
  long long window_moves_ = 0;
  long long steps_ = 0;
  std::vector<int> ties_;
  int count_[MAX_NODES] = {};  // node values, 1 <= k < 2 * first_leaf_; node 0 is never read
};
