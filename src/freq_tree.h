// Word counts of a window of A in the leaves of a complete binary tree over word ids (heap
// numbering, leaf of word w at ids + w); every internal id[k] is the largest count below it.
// A move costs, per position passed over, one leaf change and at most one root path: O(log m).
#pragma once

#include <utility>

// Work done since the program started, for tests and benchmarks: positions passed over by
// go_query, and tree nodes visited (path updates and the gathering of the root's tie list), each
// by the thread that did it.
extern thread_local long long win_moves;
extern thread_local long long tree_steps;

// Sizes the tree for words 1..m. Needs the reset state (ids = 1, every count 0) and 1 <= m with
// 2 * ids <= MAX_NODES.
void tree_setup(int m);

// Moves the window from `from` (the one the leaf counts describe; (0, 0) is the empty window)
// to `to`, with 1 <= to.first <= to.second <= n. Afterwards the leaves count `to`, every id[k]
// is the largest count in k's subtree, and V[1] lists, ascending, every word whose count equals
// id[1]. No other node keeps a tie list.
void go_query(std::pair<int, int> from, std::pair<int, int> to);
