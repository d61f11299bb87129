// The working state shared by the case driver, the generator, the frequency tree and the
// answering: fixed-capacity global arrays, 1-based with a dummy element 0, allocated once for
// the whole run. Every size a case uses must lie below the capacity of its array. Reset: O(size).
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

extern char in[100];                                      // name of the file being written
extern int n;                                             // length of the array
extern int q;                                             // number of queries
extern int A[MAX_N];                                      // word id at each position 1..n
extern std::string S[MAX_M];                              // text of word w at S[w]
extern std::string ss;                                    // the word being drawn (generator.cpp)
extern std::uint64_t SET[SET_SLOTS];                      // words accepted so far (word_set.cpp)
extern std::pair<int, int> query[MAX_Q];                  // (left, right) of query i
extern std::pair<std::pair<int, int>, int> order[MAX_Q];  // ((left / SQRT_N, right), i)
extern int ids;                                           // first leaf of the tree
extern const int SQRT_N;                                  // block width of the ordering key
extern int id[MAX_NODES];                                 // count or maximum per tree node
extern std::vector<int> V[2];                             // V[1]: the words tied at the root
extern int ans[MAX_Q];                                    // largest count, by query index
extern std::vector<int> ans1[MAX_Q];                      // words reaching it, by query index

// Zeroes the arrays, empties the set and every list (keeping their storage), sets ids to 1.
void reset_state();
