// Inputs of the problem drawn from a 64-bit seed, for hunting faults in solutions: each drawn by
// one of a table of named strategies (tiny sizes, the bounds, the largest ids, ties, long words,
// windows at the array's ends), and their exact file bytes and answer bytes. Invariant: every
// drawn case is valid (valid_case), within the bounds it was drawn in, and depends only on (seed,
// index, bounds), never on the platform or its standard library. Drawing costs O(n + m + q); the answers cost
// the recount's O(sum of window lengths).
#pragma once

#include <cstdint>
#include <string>

#include "bounds.h"
#include "check_case.h"

namespace hunt {

struct Input {
  Case c;
  const char* strategy;  // the name of the strategy that drew it, from the table
};

// The strategies, in the table's order: input `index` of a hunt is drawn by strategy
// index % strategy_count().
int strategy_count();
const char* strategy_name(int strategy);
const char* strategy_reason(int strategy);

// Input number `index` (>= 0) of the hunt of `seed`, within b (valid_bounds): sizes mostly small,
// a few large, none above b's, words of at most b.letters letters; the strategy of the bounds
// takes n, m and q at b's. The case's line ends are LF.
Input draw_input(std::uint64_t seed, int index, const HuntBounds& b = HuntBounds{});

// The size of input `index` as the order of a hunt takes it: n + m + q as its strategy first sets
// them (a strategy may lower q after), without drawing the rest. O(1) for every strategy but the
// words' drawing that some do before the sizes (none today).
long draw_size(std::uint64_t seed, int index, const HuntBounds& b = HuntBounds{});

// Whether c is a case read_input accepts: sizes within the limits, every array 1-based with its
// dummy element 0, ids in 1..m, the words distinct and of 1 to 10 ASCII letters, 1 <= l <= r <= n.
bool valid_case(const Case& c);

// The input file of c, LF line ends. Needs valid_case(c).
std::string input_text(const Case& c);

// The answer file of c: a line per query, the largest count, then the texts of the words that
// reach it in ascending id order, single spaces, LF. Computed by verify's recount.
std::string answer_text(const Case& c);

}  // namespace hunt
