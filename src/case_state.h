// CaseState: one case's working state (its sizes, the array, the words, the queries and their
// ordering keys, the frequency tree and the answers) in fixed-capacity arrays, 1-based: element 0
// is a dummy, except that queries[0] and order[0] stand for the empty window the answering starts
// from. Each pool thread holds one on the heap (about 3.7 MB) for every case it makes, and passes
// it by reference to the drawing, the tree and the answering; nothing in it is shared between
// threads. Invariant: every size lies below its array's capacity, and order[i] is the key of
// queries[i] for every i. A reset costs O(capacities), some 2.5 MB of stores.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "freq_tree.h"
#include "malloc_new.h"

constexpr int MAX_N = 300100;  // positions: length < MAX_N
constexpr int MAX_M = 40100;   // words: word_count < MAX_M
constexpr int MAX_Q = 10100;   // queries: query_count < MAX_Q

// The width of the blocks of left bounds that order the queries. About n / sqrt(q) for n = 40000
// and q = 5000 (40000 / 70.7 = 566): the width that balances the left bound's moves within a block
// (q * BLOCK_WIDTH) against the right bound's sweeps (n * n / BLOCK_WIDTH).
constexpr int BLOCK_WIDTH = 550;

// A query's place in the answering's walk: by block of its left bound (left / BLOCK_WIDTH), then
// by right bound, then by index. The index makes every key distinct, so the sorted order is one.
struct QueryKey {
  int block = 0;
  int right = 0;
  int query = 0;  // the index i of queries[i]
};

inline bool operator<(const QueryKey& a, const QueryKey& b) {
  return std::tie(a.block, a.right, a.query) < std::tie(b.block, b.right, b.query);
}

inline bool operator==(const QueryKey& a, const QueryKey& b) {
  return a.block == b.block && a.right == b.right && a.query == b.query;
}

// Its memory comes from malloc (MallocNew): `new (std::nothrow) CaseState()` gives nullptr when it
// cannot be had, without operator new's handler.
struct CaseState : MallocNew {
  int length = 0;       // n: positions 1..length of word_at
  int word_count = 0;   // m: words 1..word_count of word_text
  int query_count = 0;  // q: queries 1..query_count

  int word_at[MAX_N];                    // the word id at each position, 1..word_count
  std::string word_text[MAX_M];          // the text of each word
  Window queries[MAX_Q];                 // the bounds of each query; queries[0] = {0, 0}
  QueryKey order[MAX_Q];                 // the keys of the queries, sorted by the answering
  FreqTree tree;                         // the counts of the current window
  int answer_count[MAX_Q];               // the largest count in query i's window
  std::vector<int> answer_words[MAX_Q];  // the words that reach it, ascending

  // Empties the state for a case of these sizes: every array zeroed or emptied (the lists keep
  // their storage), the sizes set and the tree set up for `words` words. Needs 1 <= positions <
  // MAX_N, 1 <= words < MAX_M and 0 <= query_total < MAX_Q.
  void reset(int positions, int words, int query_total);

  // Stores query i as (left, right) with its key. Needs 1 <= i <= query_count, 1 <= left <=
  // right <= length.
  void set_query(int i, int left, int right);
};
