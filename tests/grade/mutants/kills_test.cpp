// The kill analysis against a brute force on random small matrices (fixed seed): the counts per
// case by direct recount, the smallest set against every subset listed in case order; and a
// matrix small enough to check by hand.
#include "kills.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

using Matrix = std::vector<std::vector<bool>>;

bool kills_all(const Matrix& kill, const std::vector<int>& set) {
  for (const std::vector<bool>& row : kill) {
    bool any = false, met = false;
    for (std::size_t c = 0; c < row.size(); ++c) {
      any = any || row[c];
      for (int s : set)
        met = met || (row[c] && static_cast<std::size_t>(s) == c);
    }
    if (any && !met) return false;
  }
  return true;
}

// The first set of the least size in case order, by listing every subset as a sorted list.
std::vector<int> smallest_by_listing(const Matrix& kill, std::size_t cases) {
  std::vector<std::vector<int>> sets = {{}};
  for (std::size_t c = 0; c < cases; ++c)
    for (std::size_t k = 0, n = sets.size(); k < n; ++k) {
      std::vector<int> s = sets[k];
      s.push_back(static_cast<int>(c));
      sets.push_back(s);
    }
  std::vector<int> best;
  bool found = false;
  for (const std::vector<int>& s : sets) {
    if (!kills_all(kill, s)) continue;
    if (!found || s.size() < best.size() || (s.size() == best.size() && s < best)) best = s;
    found = true;
  }
  return best;
}

TEST(Kills, AgainstBruteForceOnRandomMatrices) {
  std::mt19937 rng(20261220);
  for (int round = 0; round < 400; ++round) {
    const std::size_t cases = 1 + rng() % 10;
    const std::size_t mutants = rng() % 12;
    const int density = 1 + static_cast<int>(rng() % 6);  // in sixths
    Matrix kill(mutants, std::vector<bool>(cases));
    for (auto& row : kill)
      for (std::size_t c = 0; c < cases; ++c)
        row[c] = static_cast<int>(rng() % 6) < density && rng() % 3 != 0;
    const KillAnalysis a = analyse_kills(kill, cases);
    std::size_t killed = 0;
    for (const auto& row : kill) {
      bool any = false;
      for (bool b : row)
        any = any || b;
      killed += any ? 1 : 0;
    }
    EXPECT_EQ(a.killed, killed);
    EXPECT_EQ(a.mutants, mutants);
    std::vector<int> redundant;
    for (std::size_t c = 0; c < cases; ++c) {
      std::size_t k = 0, alone = 0;
      for (const auto& row : kill) {
        k += row[c] ? 1 : 0;
        std::size_t others = 0;
        for (std::size_t d = 0; d < cases; ++d)
          others += d != c && row[d] ? 1 : 0;
        alone += row[c] && others == 0 ? 1 : 0;
      }
      EXPECT_EQ(a.kills[c], k);
      EXPECT_EQ(a.unique[c], alone);
      if (alone == 0) redundant.push_back(static_cast<int>(c));
    }
    EXPECT_EQ(a.redundant, redundant);
    EXPECT_EQ(a.minimal, smallest_by_listing(kill, cases)) << "round " << round;
  }
}

TEST(Kills, ByHand) {
  // Mutant 0 killed by cases 1 and 2, mutant 1 by 2 only, mutant 2 by 0 and 3, mutant 3 by none.
  const Matrix kill = {{false, true, true, false},
                       {false, false, true, false},
                       {true, false, false, true},
                       {false, false, false, false}};
  const KillAnalysis a = analyse_kills(kill, 4);
  EXPECT_EQ(a.killed, 3u);
  EXPECT_EQ(a.kills, (std::vector<std::size_t>{1, 1, 2, 1}));
  EXPECT_EQ(a.unique, (std::vector<std::size_t>{0, 0, 1, 0}));
  EXPECT_EQ(a.minimal, (std::vector<int>{0, 2}));
  EXPECT_EQ(a.redundant, (std::vector<int>{0, 1, 3}));
}

TEST(Kills, NothingKilledNeedsNoCase) {
  const KillAnalysis a = analyse_kills(Matrix(3, std::vector<bool>(10)), 10);
  EXPECT_EQ(a.killed, 0u);
  EXPECT_TRUE(a.minimal.empty());
  EXPECT_EQ(a.redundant.size(), 10u);
}

}  // namespace

// Beyond 20 cases the smallest set comes from the exact search: on random matrices of 21 to 28
// cases it is the first set of the least size in case order, as listing the sets of each size in
// that order finds it, and the analysis says which way it was found.
TEST(Kills, TheExactSearchBeyondTwentyCasesAgreesWithListing) {
  std::mt19937 rng(20270102);
  for (int round = 0; round < 60; ++round) {
    const std::size_t cases = 21 + rng() % 8;
    const std::size_t mutants = 1 + rng() % 25;
    Matrix kill(mutants, std::vector<bool>(cases));
    for (auto& row : kill)
      for (std::size_t c = 0; c < cases; ++c)
        row[c] = rng() % 5 == 0;
    std::vector<int> expected;
    for (std::size_t size = 0; size <= cases; ++size) {  // the sets of each size in case order
      std::vector<bool> pick(cases, false);
      std::fill(pick.begin(), pick.begin() + static_cast<long>(size), true);
      bool found = false;
      do {
        std::vector<int> set;
        for (std::size_t c = 0; c < cases; ++c)
          if (pick[c]) set.push_back(static_cast<int>(c));
        if (kills_all(kill, set)) {
          expected = set;
          found = true;
        }
      } while (!found && std::prev_permutation(pick.begin(), pick.end()));
      if (found) break;
    }
    const KillAnalysis a = analyse_kills(kill, cases);
    EXPECT_FALSE(a.by_subsets);
    EXPECT_EQ(a.minimal, expected) << "round " << round;
  }
  EXPECT_TRUE(analyse_kills({{true, false}}, 2).by_subsets);
}

// Where each case alone kills a mutant of its own, the smallest set is every case, in both ways of
// finding it: on either side of twenty cases, and far beyond (each case also kills a mutant some
// other case kills, which no smaller set can spare either).
TEST(Kills, TheSmallestSetMayBeEveryCase) {
  for (const std::size_t cases : {1u, 2u, 10u, 20u, 21u, 22u, 33u, 64u}) {
    SCOPED_TRACE(cases);
    Matrix kill(2 * cases, std::vector<bool>(cases));
    std::vector<int> every;
    for (std::size_t c = 0; c < cases; ++c) {
      kill[c][c] = true;
      kill[cases + c][c] = kill[cases + c][(c + 1) % cases] = true;
      every.push_back(static_cast<int>(c));
    }
    const KillAnalysis a = analyse_kills(kill, cases);
    EXPECT_EQ(a.by_subsets, cases <= SUBSETS_UP_TO);
    EXPECT_EQ(a.minimal, every);
    EXPECT_TRUE(a.redundant.empty());
  }
}
