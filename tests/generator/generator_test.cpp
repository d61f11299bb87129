// The generator against a naive rendering of the same draws (its own LCG, std::set of strings),
// on sizes where words collide often, and the ordering key at a block edge.
#include "generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "case_state.h"
#include "out_file.h"
#include "support.h"

namespace {

struct NaiveCase {
  std::string text;  // lines 2 onward of the input file
  std::vector<int> a;
  std::vector<std::string> words;
  std::vector<std::pair<int, int>> queries;
  int attempts = 0;
};

NaiveCase naive_case(std::uint32_t& state, int size, int words, int queries) {
  auto draw = [&state] {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  };
  NaiveCase c;
  c.a.push_back(0);
  for (int i = 1; i <= size; ++i) {
    c.a.push_back(i < size ? draw() % words + 1 : draw() % 2 + 1);
    c.text += std::to_string(c.a.back()) + (i < size ? " " : "\n");
  }
  std::set<std::string> seen;
  c.words.push_back("");
  while (static_cast<int>(c.words.size()) <= words) {
    ++c.attempts;
    std::string w;
    for (int len = draw() % 10 + 1; len > 0; --len) {
      const int letter = draw() % 26 + 65;
      w += static_cast<char>(letter + draw() % 2 * 32);
    }
    if (!seen.insert(w).second) continue;
    c.words.push_back(w);
    c.text += w + "\n";
  }
  c.queries.push_back({0, 0});
  for (int i = 1; i <= queries; ++i) {
    int l = draw() % size + 1, r = draw() % size + 1;
    if (l > r) std::swap(l, r);
    c.queries.push_back({l, r});
    c.text += std::to_string(l) + " " + std::to_string(r) + "\n";
  }
  return c;
}

}  // namespace

TEST(Generator, MatchesNaiveDrawsOverSeveralCases) {
  // Small word counts make one- and two-letter words collide, so dropped words are exercised;
  // the cases follow each other as in a run, the draws running on.
  struct Sizes {
    int n, m, q;
  };
  const Sizes table[] = {{1, 2, 1}, {7, 3, 5}, {50, 300, 40}, {1000, 2000, 300}, {300, 52 * 3, 10}};
  TempDir dir;
  const std::string name = dir.path + "/case.in";
  // One state and one draws (random sequence and word set) for all the cases, as a run keeps them.
  const auto c = std::make_unique<CaseState>();
  const auto draws = std::make_unique<CaseDraws>();
  OutFile out;
  std::uint32_t state = 1;
  for (const Sizes& s : table) {
    SCOPED_TRACE("n=" + std::to_string(s.n) + " m=" + std::to_string(s.m) + " q=" + std::to_string(s.q));
    const NaiveCase want = naive_case(state, s.n, s.m, s.q);
    c->reset(s.n, s.m, s.q);
    draw_case(*c, *draws);
    ASSERT_TRUE(out.open(dir.path, "case.in"));
    write_case(*c, out);
    ASSERT_TRUE(out.close());
    EXPECT_EQ(read_file(name), want.text);
    for (int i = 1; i <= s.n; ++i)
      ASSERT_EQ(c->word_at[i], want.a[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(c->word_at[s.n] == 1 || c->word_at[s.n] == 2);
    for (int w = 1; w <= s.m; ++w)
      ASSERT_EQ(c->word_text[w], want.words[static_cast<std::size_t>(w)]);
    EXPECT_EQ(draws->words.size(), s.m);
    for (int i = 1; i <= s.q; ++i) {
      const auto wq = want.queries[static_cast<std::size_t>(i)];
      ASSERT_EQ(c->queries[i].left, wq.first) << i;
      ASSERT_EQ(c->queries[i].right, wq.second) << i;
      ASSERT_EQ(c->order[i].block, wq.first / 550) << i;
      ASSERT_EQ(c->order[i].right, wq.second) << i;
      ASSERT_EQ(c->order[i].query, i);
    }
    if (s.m >= 100) {
      EXPECT_GT(want.attempts, s.m);  // some words were drawn twice and dropped
    }
  }
  // Both sources are at the same point after all the cases.
  EXPECT_EQ(draws->rand.next(), static_cast<int>(((state * 214013u + 2531011u) >> 16) & 0x7FFF));
}

TEST(Generator, OrderingKeyBlocksOf550) {
  struct Row {
    int left, block;
  };
  const Row table[] = {{1, 0}, {549, 0}, {550, 1}, {1099, 1}, {1100, 2}, {32768, 59}};
  const auto c = std::make_unique<CaseState>();
  c->reset(40000, 2, 5);
  for (const Row& r : table) {
    SCOPED_TRACE(r.left);
    c->set_query(3, r.left, 40000);
    EXPECT_EQ(c->queries[3].left, r.left);
    EXPECT_EQ(c->queries[3].right, 40000);
    EXPECT_EQ(c->order[3].block, r.block);
    EXPECT_EQ(c->order[3].right, 40000);
    EXPECT_EQ(c->order[3].query, 3);
  }
}

TEST(Generator, KeysOrderByBlockThenRightBoundThenIndex) {
  struct Row {
    QueryKey a, b;
    bool less;  // a < b
  };
  const Row table[] = {
      {{0, 40000, 9}, {1, 1, 1}, true},   // an earlier block first, whatever its right bound
      {{1, 1, 1}, {0, 40000, 9}, false},  //
      {{2, 10, 9}, {2, 11, 1}, true},     // in a block, by right bound
      {{2, 11, 1}, {2, 10, 9}, false},    //
      {{2, 10, 3}, {2, 10, 4}, true},     // the same bounds: by index
      {{2, 10, 4}, {2, 10, 3}, false},    //
      {{2, 10, 4}, {2, 10, 4}, false},    // a key is not before itself
  };
  for (const Row& r : table) {
    SCOPED_TRACE(std::to_string(r.a.block) + " " + std::to_string(r.a.right) + " " +
                 std::to_string(r.a.query) + " < " + std::to_string(r.b.block) + " " +
                 std::to_string(r.b.right) + " " + std::to_string(r.b.query));
    EXPECT_EQ(r.a < r.b, r.less);
  }
}
