// Offline answering: a hand-made case whose answer file is known line by line, and random small
// cases against a direct count of every query's window.
#include "answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cases.h"
#include "crt_rand.h"
#include "freq_tree.h"
#include "generator.h"
#include "out_file.h"
#include "state.h"
#include "support.h"

namespace {

void load_case(const std::vector<int>& a, const std::vector<std::string>& words,
               const std::vector<std::pair<int, int>>& queries) {
  reset_state();
  n = static_cast<int>(a.size());
  q = static_cast<int>(queries.size());
  for (int i = 1; i <= n; ++i)
    A[i] = a[static_cast<std::size_t>(i - 1)];
  for (std::size_t w = 0; w < words.size(); ++w)
    S[w + 1] = words[w];
  for (int i = 1; i <= q; ++i)
    set_query(i, queries[static_cast<std::size_t>(i - 1)].first,
              queries[static_cast<std::size_t>(i - 1)].second);
  tree_setup(static_cast<int>(words.size()));
}

}  // namespace

TEST(Answers, FileFollowsInputOrderNotKeyOrder) {
  // Positions:   1  2  3  4  5  6  7  8
  // Words:       b  a  b  c  a  a  c  b    (ids: a=1, b=2, c=3, d=4 never occurs)
  load_case({2, 1, 2, 3, 1, 1, 3, 2}, {"a", "b", "Cc", "d"},
            {{5, 8},  // key (0, 8), processed last of block 0
             {1, 1},  // one position
             {1, 8},  // a and b tie at 3
             {4, 4},
             {2, 5},  // a 2 times
             {1, 1},  // the same range again
             {4, 7}});
  answer_queries();
  TempDir dir;
  const std::string name = dir.path + "/case.out";
  ASSERT_TRUE(out_open(dir.path, "case.out"));
  write_answers();
  ASSERT_TRUE(out_close());
  EXPECT_EQ(read_file(name),
            "2 a\n"
            "1 b\n"
            "3 a b\n"
            "1 Cc\n"
            "2 a\n"
            "1 b\n"
            "2 a Cc\n");
}

TEST(Answers, RandomCasesAgainstDirectCounts) {
  std::mt19937 rng(41);
  for (int round = 0; round < 40; ++round) {
    const int size = static_cast<int>(rng() % 1500) + 1;
    const int words = static_cast<int>(rng() % 400) + 2;
    const int alphabet = round % 2 ? words : std::min(words, 6);  // many ties, or few
    const int count = static_cast<int>(rng() % 300);
    std::vector<int> a(static_cast<std::size_t>(size));
    for (int& v : a)
      v = static_cast<int>(rng() % static_cast<unsigned>(alphabet)) + 1;
    std::vector<std::string> texts;
    for (int w = 1; w <= words; ++w)
      texts.push_back("w" + std::to_string(w));
    std::vector<std::pair<int, int>> queries;
    for (int i = 0; i < count; ++i) {
      int l = static_cast<int>(rng() % static_cast<unsigned>(size)) + 1;
      int r = round % 3 ? static_cast<int>(rng() % static_cast<unsigned>(size)) + 1 : l;
      if (l > r) std::swap(l, r);
      queries.push_back({l, r});
    }
    load_case(a, texts, queries);
    answer_queries();
    for (int i = 1; i <= q; ++i) {
      std::vector<int> c(static_cast<std::size_t>(words) + 1, 0);
      for (int p = query[i].first; p <= query[i].second; ++p)
        ++c[static_cast<std::size_t>(A[p])];
      const int best = *std::max_element(c.begin(), c.end());
      std::vector<int> tied;
      for (int w = 1; w <= words; ++w)
        if (c[static_cast<std::size_t>(w)] == best) tied.push_back(w);
      ASSERT_EQ(ans[i], best) << "round " << round << " query " << i;
      ASSERT_EQ(ans1[i], tied) << "round " << round << " query " << i;
    }
  }
}

TEST(Answers, Case41WalksItsQueriesInBlockOrder) {
  // The speed of the answering rests on the order (block of the left bound, right bound, index):
  // the keys come out sorted, and the window passes over exactly as many positions as the
  // benchmark reports for case 41. Another order gives the same answers but another count.
  TempDir dir;
  crt_rand_restart();
  ASSERT_TRUE(make_input(41, dir.path));
  const long long moves0 = win_moves;
  answer_queries();
  for (int j = 2; j <= q; ++j)
    ASSERT_LT(order[j - 1], order[j]) << j;
  EXPECT_EQ(order[1].first.first, query[order[1].second].first / 550);
  EXPECT_EQ(win_moves - moves0, 2800561);
}
