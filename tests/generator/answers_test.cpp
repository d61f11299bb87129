// Offline answering: a hand-made case whose answer file is known line by line, random small cases
// against a direct count of every query's window, and the walk of a real case in block order.
#include "answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "case_state.h"
#include "cases.h"
#include "out_file.h"
#include "stop_token.h"
#include "support.h"

namespace {

void load_case(CaseState& c, const std::vector<int>& a, const std::vector<std::string>& words,
               const std::vector<std::pair<int, int>>& queries) {
  c.reset(static_cast<int>(a.size()), static_cast<int>(words.size()), static_cast<int>(queries.size()));
  for (int i = 1; i <= c.length; ++i)
    c.word_at[i] = a[static_cast<std::size_t>(i - 1)];
  for (std::size_t w = 0; w < words.size(); ++w)
    c.word_text[w + 1] = words[w];
  for (int i = 1; i <= c.query_count; ++i)
    c.set_query(i, queries[static_cast<std::size_t>(i - 1)].first,
                queries[static_cast<std::size_t>(i - 1)].second);
}

}  // namespace

TEST(Answers, FileFollowsInputOrderNotKeyOrder) {
  // Positions:   1  2  3  4  5  6  7  8
  // Words:       b  a  b  c  a  a  c  b    (ids: a=1, b=2, c=3, d=4 never occurs)
  const auto c = std::make_unique<CaseState>();
  load_case(*c, {2, 1, 2, 3, 1, 1, 3, 2}, {"a", "b", "Cc", "d"},
            {{5, 8},  // key (0, 8), processed last of block 0
             {1, 1},  // one position
             {1, 8},  // a and b tie at 3
             {4, 4},
             {2, 5},  // a 2 times
             {1, 1},  // the same range again
             {4, 7}});
  answer_queries(*c, StopToken());
  TempDir dir;
  const std::string name = dir.path + "/case.out";
  OutFile out;
  ASSERT_TRUE(out.open(dir.path, "case.out"));
  write_answers(*c, out);
  ASSERT_TRUE(out.close());
  EXPECT_EQ(read_file(name),
            "2 a\n"
            "1 b\n"
            "3 a b\n"
            "1 Cc\n"
            "2 a\n"
            "1 b\n"
            "2 a Cc\n");
}

TEST(Answers, ATokenThatSaysStopEndsTheAnsweringBeforeAnyMove) {
  // The answering of file `file` of a run, after the requests to stop after the files of
  // `failed` (the source keeps the earliest): it stops when one before `file` has failed, and
  // then no window has moved and no answer is there; otherwise every answer is as a default
  // token, which never stops, gives.
  struct Row {
    std::vector<int> failed;
    int file;
    bool stops;
  };
  const Row table[] = {
      {{}, 3, false},     // nothing failed
      {{2}, 3, true},     // the file just before
      {{0}, 1, true},     // the first file, for the second
      {{3}, 3, false},    // its own file: not an earlier one
      {{4}, 3, false},    // a later file
      {{5, 1}, 3, true},  // a later request for an earlier file moves the mark down
      {{1, 5}, 3, true},  // and a request for a later one does not move it up
  };
  const std::vector<int> a = {2, 1, 2, 3, 1, 1, 3, 2};
  const std::vector<std::string> words = {"a", "b", "c"};
  const std::vector<std::pair<int, int>> queries = {{5, 8}, {1, 1}, {1, 8}, {2, 5}};
  const auto want = std::make_unique<CaseState>();
  load_case(*want, a, words, queries);
  answer_queries(*want, StopToken());
  const auto c = std::make_unique<CaseState>();
  for (const Row& row : table) {
    std::string failed;
    for (const int k : row.failed)
      failed += " " + std::to_string(k);
    SCOPED_TRACE("failed:" + failed + ", file " + std::to_string(row.file));
    StopSource source;
    for (const int k : row.failed)
      source.request_stop_after(k);
    load_case(*c, a, words, queries);
    answer_queries(*c, source.token(row.file));
    EXPECT_EQ(c->tree.window_moves(), row.stops ? 0 : want->tree.window_moves());
    for (int i = 1; i <= c->query_count; ++i) {
      EXPECT_EQ(c->answer_count[i], row.stops ? 0 : want->answer_count[i]) << i;
      EXPECT_EQ(c->answer_words[i], row.stops ? std::vector<int>{} : want->answer_words[i]) << i;
    }
  }
}

TEST(Answers, RandomCasesAgainstDirectCounts) {
  // One state for every round, as a pool thread keeps one for all its cases: nothing of a round
  // may leak into the next.
  const auto c = std::make_unique<CaseState>();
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
    load_case(*c, a, texts, queries);
    answer_queries(*c, StopToken());
    for (int i = 1; i <= c->query_count; ++i) {
      std::vector<int> n(static_cast<std::size_t>(words) + 1, 0);
      for (int p = c->queries[i].left; p <= c->queries[i].right; ++p)
        ++n[static_cast<std::size_t>(c->word_at[p])];
      const int best = *std::max_element(n.begin(), n.end());
      std::vector<int> tied;
      for (int w = 1; w <= words; ++w)
        if (n[static_cast<std::size_t>(w)] == best) tied.push_back(w);
      ASSERT_EQ(c->answer_count[i], best) << "round " << round << " query " << i;
      ASSERT_EQ(c->answer_words[i], tied) << "round " << round << " query " << i;
    }
  }
}

TEST(Answers, Case41WalksItsQueriesInBlockOrder) {
  // The speed of the answering rests on the order (block of the left bound, right bound, index):
  // the keys come out sorted, the window passes over exactly the positions between consecutive
  // queries of that order, and so within the bound of the block order: within a block the left
  // bound moves less than BLOCK_WIDTH per query, and over all blocks n more; the right bound sweeps
  // up at most n per block and falls back at most n at each new block. Input order would pass
  // over some 30 times as many positions here. (bench/bench_main.cpp reports the count itself.)
  TempDir dir;
  const auto c = std::make_unique<CaseState>();
  const auto draws = std::make_unique<CaseDraws>();
  OutFile out;
  ASSERT_TRUE(make_input(*c, *draws, 41, dir.path, out));
  answer_queries(*c, StopToken());
  const int q = c->query_count;
  long long walk = 0;
  int blocks = 0;
  for (int j = 1; j <= q; ++j) {
    const Window from = c->queries[c->order[j - 1].query], to = c->queries[c->order[j].query];
    ASSERT_EQ(c->order[j].block, to.left / BLOCK_WIDTH) << j;
    ASSERT_EQ(c->order[j].right, to.right) << j;
    if (j > 1) {
      ASSERT_LT(c->order[j - 1], c->order[j]) << j;
    }
    walk += std::abs(to.left - from.left) + std::abs(to.right - from.right);
    if (j == 1 || c->order[j].block != c->order[j - 1].block) ++blocks;
  }
  EXPECT_EQ(c->tree.window_moves(), walk);
  const long long n = c->length;
  EXPECT_LE(walk, static_cast<long long>(q) * BLOCK_WIDTH + n + 2 * n * blocks);
  long long input_order = 0;
  for (int i = 1; i <= q; ++i)
    input_order += std::abs(c->queries[i].left - c->queries[i - 1].left) +
                   std::abs(c->queries[i].right - c->queries[i - 1].right);
  EXPECT_LT(walk * 10, input_order);
}
