// What a kill matrix says about the cases: how many mutants each case kills and how many only it
// kills, the smallest set of cases that kills every mutant any case kills, and the cases that
// kill nothing the others do not. Pure. Cost: O(mutants × cases) for the counts and, up to 20
// cases, O(2^cases × distinct kill patterns) for the smallest set (ten cases: 1,024 subsets);
// beyond, an exact search whose cost grows with the size of the smallest set.
#pragma once

#include <cstddef>
#include <vector>

struct KillAnalysis {
  std::size_t mutants = 0;          // rows of the matrix
  std::size_t killed = 0;           // rows some case kills
  std::vector<std::size_t> kills;   // per case: the rows it kills
  std::vector<std::size_t> unique;  // per case: the rows only it kills
  std::vector<int> minimal;         // the fewest cases that kill every killed row, ascending; of
                                    // several such sets the first in case order
  std::vector<int> redundant;       // the cases that kill no row alone, ascending
  bool by_subsets = true;           // the smallest set was found by trying every subset (else by
                                    // the exact search)
};

// Up to this many cases the smallest set is found by trying every subset.
constexpr std::size_t SUBSETS_UP_TO = 20;

// kill[m][c]: case c kills mutant m (c an index into the cases graded). Every row has `cases`
// entries.
KillAnalysis analyse_kills(const std::vector<std::vector<bool>>& kill, std::size_t cases);
