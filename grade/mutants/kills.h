// What a kill matrix says about the cases: how many mutants each case kills and how many only it
// kills, the smallest set of cases that kills every mutant any case kills, and the cases that
// kill nothing the others do not. Pure. Cost: O(mutants × cases) for the counts and
// O(2^cases × distinct kill patterns) for the smallest set (ten cases: 1,024 subsets).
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
};

// kill[m][c]: case c kills mutant m. Every row has `cases` entries; at most 20 cases.
KillAnalysis analyse_kills(const std::vector<std::vector<bool>>& kill, std::size_t cases);
