// go_query against a brute-force count of the window: exhaustively over tiny arrays, and on
// random move sequences (fixed seeds) over trees shallow and deep, with the work of each move
// bounded by its length and the ties at the root.
#include "freq_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "state.h"

namespace {

using Window = std::pair<int, int>;

void load(const std::vector<int>& a, int words) {
  reset_state();
  n = static_cast<int>(a.size());
  for (int i = 1; i <= n; ++i)
    A[i] = a[static_cast<std::size_t>(i - 1)];
  tree_setup(words);
}

int depth() {
  int d = 0;
  for (int t = ids; t > 1; t >>= 1)
    ++d;
  return d;
}

// Checks the whole contract after a move to w: every leaf, every internal maximum, the root list.
void expect_tree(Window w, int words) {
  std::vector<int> count(static_cast<std::size_t>(ids), 0);
  for (int p = w.first; p <= w.second; ++p)
    ++count[static_cast<std::size_t>(A[p])];
  const int best = *std::max_element(count.begin(), count.end());
  std::vector<int> tied;
  for (int v = 1; v <= words; ++v)
    if (count[static_cast<std::size_t>(v)] == best) tied.push_back(v);
  for (int v = 0; v < ids; ++v)
    ASSERT_EQ(id[ids + v], count[static_cast<std::size_t>(v)]) << "leaf " << v;
  for (int k = ids - 1; k >= 1; --k)
    ASSERT_EQ(id[k], std::max(id[2 * k], id[2 * k + 1])) << "node " << k;
  ASSERT_EQ(id[1], best);
  ASSERT_EQ(V[1], tied);
}

std::string show(Window from, Window to) {
  return "(" + std::to_string(from.first) + "," + std::to_string(from.second) + ") -> (" +
         std::to_string(to.first) + "," + std::to_string(to.second) + ")";
}

}  // namespace

TEST(FreqTree, AfterSetupEveryCountIsZeroAndTheRootListEmpty) {
  load({1, 2, 3}, 5);
  EXPECT_EQ(ids, 8);
  for (int k = 1; k < 2 * ids; ++k)
    EXPECT_EQ(id[k], 0);
  EXPECT_TRUE(V[1].empty());
  // The smallest tree that holds m words: ids is the least power of two above m.
  for (const int m : {1, 2, 3, 4, 7, 8, 40000}) {
    load({1}, m);
    EXPECT_GT(ids, m);
    EXPECT_LE(ids / 2, m);
  }
}

TEST(FreqTree, ExhaustiveOnTinyArrays) {
  // Every array of length 1..4 over 1..3 words, every pair of target windows, from empty.
  for (int len = 1; len <= 4; ++len) {
    for (int words = 1; words <= 3; ++words) {
      int total = 1;
      for (int i = 0; i < len; ++i)
        total *= words;
      for (int code = 0; code < total; ++code) {
        std::vector<int> a;
        for (int i = 0, c = code; i < len; ++i, c /= words)
          a.push_back(c % words + 1);
        std::vector<Window> windows;
        for (int l = 1; l <= len; ++l)
          for (int r = l; r <= len; ++r)
            windows.push_back({l, r});
        for (const Window& first : windows) {
          for (const Window& second : windows) {
            load(a, words);
            go_query({0, 0}, first);
            go_query(first, second);
            SCOPED_TRACE("array code " + std::to_string(code) + " " + show(first, second));
            expect_tree(second, words);
          }
        }
      }
    }
  }
}

TEST(FreqTree, RandomMovesAgainstBruteForce) {
  struct Shape {
    int size, words, alphabet;  // values are drawn from 1..alphabet <= words
  };
  // Shallow trees, trees deeper than the unconditional levels (depth 9 and 13), ties galore,
  // high counts, and words that never occur.
  const Shape shapes[] = {{30, 3, 3},         {200, 50, 50},  {500, 300, 300}, {600, 300, 4},
                          {3000, 5000, 5000}, {2000, 40, 40}, {400, 1000, 20}};
  std::mt19937 rng(20261220);
  for (const Shape& s : shapes) {
    SCOPED_TRACE("size " + std::to_string(s.size) + " words " + std::to_string(s.words));
    std::vector<int> a(static_cast<std::size_t>(s.size));
    for (int& v : a)
      v = static_cast<int>(rng() % static_cast<unsigned>(s.alphabet)) + 1;
    load(a, s.words);
    const int d = depth();
    auto pos = [&] { return static_cast<int>(rng() % static_cast<unsigned>(s.size)) + 1; };
    Window cur{0, 0};
    for (int step = 0; step < 300; ++step) {
      Window next;
      switch (step % 6) {
        case 0:
          next = {pos(), pos()};
          break;  // anywhere
        case 1:
          next = cur;
          break;  // the same again
        case 2:
          next.first = next.second = pos();
          break;  // one position
        case 3:   // disjoint: entirely to the right, or the first position
          if (cur.second < s.size) {
            next.first = cur.second + 1;
            next.second = next.first + static_cast<int>(rng() % static_cast<unsigned>(s.size - cur.second));
          } else {
            next = {1, 1};
          }
          break;
        case 4:
          next = {std::max(1, cur.first - 1), std::min(s.size, cur.second + 1)};
          break;  // grow by one
        default:
          next = {pos(), pos()};
          break;
      }
      if (next.first > next.second) std::swap(next.first, next.second);
      const long long moves0 = win_moves, steps0 = tree_steps;
      go_query(cur, next);
      SCOPED_TRACE(show(cur, next));
      expect_tree(next, s.words);
      // Each position passed over is one move; each costs at most one root path, and the root's
      // list at most one path per tied word: never a rebuild of the whole tree.
      const long long moves = win_moves - moves0;
      EXPECT_EQ(moves, std::abs(next.first - cur.first) + std::abs(next.second - cur.second));
      EXPECT_LE(tree_steps - steps0, (d + 1) * (moves + static_cast<long long>(V[1].size())));
      cur = next;
    }
  }
}
