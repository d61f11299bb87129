// The working state shared by the case driver, the generator, the frequency tree and the
// answering: fixed-capacity global arrays, 1-based with a dummy element 0, allocated once for
// the whole run. Every size a case uses must lie below the capacity of its array. Reset: O(size).
// A case is made by one thread, so the arrays of a case are thread_local (about 3.7 MB for each
// thread of a run); the draw's own state (ss, SET) is global, as only one thread draws at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr int MAX_N = 300100;       // positions: n < MAX_N
constexpr int MAX_M = 40100;        // words: m < MAX_M
constexpr int MAX_Q = 10100;        // queries: q < MAX_Q
constexpr int MAX_NODES = 160000;   // tree nodes: 2 * ids <= MAX_NODES
constexpr int SET_SLOTS = 1 << 17;  // hash slots of SET, over 3 * MAX_M

extern thread_local char in[100];                                      // name of the file being written
extern thread_local int n;                                             // length of the array
extern thread_local int q;                                             // number of queries
extern thread_local int A[MAX_N];                                      // word id at each position 1..n
extern thread_local std::string S[MAX_M];                              // text of word w at S[w]
extern std::string ss;                                                 // the word being drawn (generator.cpp)
extern std::uint64_t SET[SET_SLOTS];                                   // words accepted so far (word_set.cpp)
extern thread_local std::pair<int, int> query[MAX_Q];                  // (left, right) of query i
extern thread_local std::pair<std::pair<int, int>, int> order[MAX_Q];  // ((left / SQRT_N, right), i)
extern thread_local int ids;                                           // first leaf of the tree
extern const int SQRT_N;                                               // block width of the ordering key
extern thread_local int id[MAX_NODES];                                 // count or maximum per tree node
extern thread_local std::vector<int> V[2];                             // V[1]: the words tied at the root
extern thread_local int ans[MAX_Q];                                    // largest count, by query index
extern thread_local std::vector<int> ans1[MAX_Q];                      // words reaching it, by query index

// Zeroes the arrays, empties the set and every list (keeping their storage), sets ids to 1. It
// empties SET, so in a run of several threads only the thread whose turn it is to draw calls it.
void reset_state();
