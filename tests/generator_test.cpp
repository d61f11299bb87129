// The generator against a naive rendering of the same draws (its own LCG, std::set of strings),
// on sizes where words collide often, and the ordering key at a block edge.
#include "generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "crt_rand.h"
#include "out_file.h"
#include "state.h"
#include "support.h"
#include "word_set.h"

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
  crt_rand_restart();
  std::uint32_t state = 1;
  for (const Sizes& s : table) {
    SCOPED_TRACE("n=" + std::to_string(s.n) + " m=" + std::to_string(s.m) + " q=" + std::to_string(s.q));
    const NaiveCase want = naive_case(state, s.n, s.m, s.q);
    reset_state();
    n = s.n;
    q = s.q;
    ASSERT_TRUE(out_open(dir.path, "case.in"));
    gen_case(s.m);
    ASSERT_TRUE(out_close());
    EXPECT_EQ(read_file(name), want.text);
    for (int i = 1; i <= n; ++i)
      ASSERT_EQ(A[i], want.a[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(A[n] == 1 || A[n] == 2);
    for (int w = 1; w <= s.m; ++w)
      ASSERT_EQ(S[w], want.words[static_cast<std::size_t>(w)]);
    EXPECT_EQ(set_size(), s.m);
    for (int i = 1; i <= q; ++i) {
      const auto wq = want.queries[static_cast<std::size_t>(i)];
      ASSERT_EQ(query[i], wq);
      ASSERT_EQ(order[i], std::make_pair(std::make_pair(wq.first / 550, wq.second), i));
    }
    if (s.m >= 100) {
      EXPECT_GT(want.attempts, s.m);  // some words were drawn twice and dropped
    }
  }
  // Both sources are at the same point after all the cases.
  EXPECT_EQ(crt_rand(), static_cast<int>(((state * 214013u + 2531011u) >> 16) & 0x7FFF));
}

TEST(Generator, OrderingKeyBlocksOf550) {
  struct Row {
    int left, block;
  };
  const Row table[] = {{1, 0}, {549, 0}, {550, 1}, {1099, 1}, {1100, 2}, {32768, 59}};
  for (const Row& r : table) {
    set_query(3, r.left, 40000);
    EXPECT_EQ(query[3], std::make_pair(r.left, 40000));
    EXPECT_EQ(order[3], std::make_pair(std::make_pair(r.block, 40000), 3)) << r.left;
  }
}
