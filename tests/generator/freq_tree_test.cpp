// FreqTree's moves against a brute-force count of the window: exhaustively over tiny arrays, and
// on random move sequences (fixed seeds) over trees shallow and deep, with the work of each move
// bounded by its length and the ties at the root.
#include "freq_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A tree with its array: word_at[1..length] (element 0 unused), as a case holds them.
struct TreeOnArray {
  std::vector<int> word_at;
  std::unique_ptr<FreqTree> tree = std::make_unique<FreqTree>();

  int length() const { return static_cast<int>(word_at.size()) - 1; }
  void move(Window from, Window to) { tree->move_window(word_at.data(), length(), from, to); }
};

void load(TreeOnArray& f, const std::vector<int>& a, int words) {
  f.word_at.assign(1, 0);
  f.word_at.insert(f.word_at.end(), a.begin(), a.end());
  f.tree->setup(words);
}

int depth(const FreqTree& tree) {
  int d = 0;
  for (int t = tree.first_leaf(); t > 1; t >>= 1)
    ++d;
  return d;
}

// Checks the whole contract after a move to w: every leaf, every internal maximum, the ties.
void expect_tree(const TreeOnArray& f, Window w, int words) {
  const FreqTree& tree = *f.tree;
  const int first = tree.first_leaf();
  std::vector<int> count(static_cast<std::size_t>(first), 0);
  for (int p = w.left; p <= w.right; ++p)
    ++count[static_cast<std::size_t>(f.word_at[static_cast<std::size_t>(p)])];
  const int best = *std::max_element(count.begin(), count.end());
  std::vector<int> tied;
  for (int v = 1; v <= words; ++v)
    if (count[static_cast<std::size_t>(v)] == best) tied.push_back(v);
  for (int v = 0; v < first; ++v)
    ASSERT_EQ(tree.node(first + v), count[static_cast<std::size_t>(v)]) << "leaf " << v;
  for (int k = first - 1; k >= 1; --k)
    ASSERT_EQ(tree.node(k), std::max(tree.node(2 * k), tree.node(2 * k + 1))) << "node " << k;
  ASSERT_EQ(tree.top_count(), best);
  ASSERT_EQ(tree.ties(), tied);
}

std::string show(Window from, Window to) {
  return "(" + std::to_string(from.left) + "," + std::to_string(from.right) + ") -> (" +
         std::to_string(to.left) + "," + std::to_string(to.right) + ")";
}

}  // namespace

TEST(FreqTree, AfterSetupEveryCountIsZeroAndNothingTied) {
  // A tree that held a window, set up again for fewer words and for more: empty each time, its
  // counters back at 0.
  TreeOnArray f;
  load(f, {1, 2, 3, 3}, 40);
  f.move({0, 0}, {1, 4});
  ASSERT_EQ(f.tree->top_count(), 2);
  for (const int m : {5, 40, 60}) {
    SCOPED_TRACE(m);
    f.tree->setup(m);
    for (int k = 1; k < 2 * f.tree->first_leaf(); ++k)
      EXPECT_EQ(f.tree->node(k), 0) << k;
    EXPECT_EQ(f.tree->top_count(), 0);
    EXPECT_TRUE(f.tree->ties().empty());
    EXPECT_EQ(f.tree->window_moves(), 0);
    EXPECT_EQ(f.tree->steps(), 0);
  }
  f.tree->setup(5);
  EXPECT_EQ(f.tree->first_leaf(), 8);
  // The smallest tree that holds m words: its first leaf is the least power of two above m.
  for (const int m : {1, 2, 3, 4, 7, 8, 40000}) {
    f.tree->setup(m);
    EXPECT_GT(f.tree->first_leaf(), m);
    EXPECT_LE(f.tree->first_leaf() / 2, m);
  }
}

TEST(FreqTree, ExhaustiveOnTinyArrays) {
  // Every array of length 1..4 over 1..3 words, every pair of target windows, from empty.
  TreeOnArray f;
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
            load(f, a, words);
            f.move({0, 0}, first);
            f.move(first, second);
            SCOPED_TRACE("array code " + std::to_string(code) + " " + show(first, second));
            expect_tree(f, second, words);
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
  TreeOnArray f;
  for (const Shape& s : shapes) {
    SCOPED_TRACE("size " + std::to_string(s.size) + " words " + std::to_string(s.words));
    std::vector<int> a(static_cast<std::size_t>(s.size));
    for (int& v : a)
      v = static_cast<int>(rng() % static_cast<unsigned>(s.alphabet)) + 1;
    load(f, a, s.words);
    const int d = depth(*f.tree);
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
          next.left = next.right = pos();
          break;  // one position
        case 3:   // disjoint: entirely to the right, or the first position
          if (cur.right < s.size) {
            next.left = cur.right + 1;
            next.right = next.left + static_cast<int>(rng() % static_cast<unsigned>(s.size - cur.right));
          } else {
            next = {1, 1};
          }
          break;
        case 4:
          next = {std::max(1, cur.left - 1), std::min(s.size, cur.right + 1)};
          break;  // grow by one
        default:
          next = {pos(), pos()};
          break;
      }
      if (next.left > next.right) std::swap(next.left, next.right);
      const long long moves0 = f.tree->window_moves(), steps0 = f.tree->steps();
      f.move(cur, next);
      SCOPED_TRACE(show(cur, next));
      expect_tree(f, next, s.words);
      // Each position passed over is one move; each costs at most one root path, and the root's
      // list at most one path per tied word: never a rebuild of the whole tree.
      const long long moves = f.tree->window_moves() - moves0;
      EXPECT_EQ(moves, std::abs(next.left - cur.left) + std::abs(next.right - cur.right));
      EXPECT_LE(f.tree->steps() - steps0, (d + 1) * (moves + static_cast<long long>(f.tree->ties().size())));
      cur = next;
    }
  }
}
