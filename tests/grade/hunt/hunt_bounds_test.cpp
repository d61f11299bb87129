// The bounds of a hunt: by default the sizes of the generator's own cases; the text form read
// strictly, a table of good and bad texts with their messages; every strategy drawing within small
// bounds and within the defaults on many seeds, reaching the bounds where it aims at them; and the
// shrinker keeping every candidate within the bounds it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bounds.h"
#include "check_case.h"
#include "inputs.h"
#include "shrink.h"
#include "support.h"

namespace {

using hunt::HuntBounds;

std::string shown(const HuntBounds& b) {
  return hunt::bounds_text(b);
}

}  // namespace

TEST(HuntBounds, TheDefaultsAreTheGeneratorsSizes) {
  // A run's first case says n m q on its first line; the defaults must be those, and below the
  // reader's capacities, which are the largest bounds.
  TempDir dir;
  ASSERT_EQ(run_program(TEST_CASE5_EXE, {}, dir.path).status, 0);
  const std::string first = split_lines(read_file(dir.path + "/.41.in")).at(0);
  const HuntBounds b;
  EXPECT_EQ(first, std::to_string(b.n) + " " + std::to_string(b.m) + " " + std::to_string(b.q));
  EXPECT_EQ(b.letters, 10);
  EXPECT_TRUE(hunt::valid_bounds(b));
  EXPECT_TRUE(hunt::valid_bounds(hunt::reader_bounds()));
  EXPECT_EQ(shown(hunt::reader_bounds()), "n=300099,m=40099,q=10099,letters=10");
  EXPECT_FALSE(hunt::valid_bounds(HuntBounds{LIMIT_N + 1, 1, 1, 1}));
  EXPECT_FALSE(hunt::valid_bounds(HuntBounds{1, 53, 1, 1}));  // 52 one-letter words
  EXPECT_TRUE(hunt::valid_bounds(HuntBounds{1, 52, 1, 1}));
  EXPECT_EQ(hunt::words_of_up_to(1), 52);
  EXPECT_EQ(hunt::words_of_up_to(2), 52 + 52 * 52);
  EXPECT_EQ(hunt::words_of_up_to(3), LIMIT_M + 1);  // more than a case can use
  EXPECT_EQ(hunt::words_of_up_to(10), LIMIT_M + 1);
}

TEST(HuntBounds, TextsReadAndFaultsLocated) {
  struct Row {
    std::string text;
    std::string bounds;  // what is read, or "" for a fault
    std::string fault;   // the message, or "" when it reads
  };
  const Row rows[] = {
      {"n=100,m=20,q=7", "n=100,m=20,q=7,letters=10", ""},
      {"q=7,n=100", "n=100,m=40000,q=7,letters=10", ""},
      {"letters=1,m=52", "n=40000,m=52,q=5000,letters=1", ""},
      {"n=300099,m=40099,q=10099", "n=300099,m=40099,q=10099,letters=10", ""},
      {"n=1,m=1,q=1,letters=1", "n=1,m=1,q=1,letters=1", ""},
      {"", "", "bounds '': empty (expected n=N,m=M,q=Q)"},
      {"n=5,x=3", "",
       "bounds 'n=5,x=3', item 'x=3' at column 5: unknown key 'x', the keys are n, m, q and letters"},
      {"N=5", "", "bounds 'N=5', item 'N=5' at column 1: unknown key 'N', the keys are n, m, q and letters"},
      {"n=5,n=6", "", "bounds 'n=5,n=6', item 'n=6' at column 5: key n given twice"},
      {"n=5,", "", "bounds 'n=5,', item at column 5: an empty item"},
      {",n=5", "", "bounds ',n=5', item at column 1: an empty item"},
      {"n", "", "bounds 'n', item 'n' at column 1: expected KEY=VALUE, the keys n, m, q and letters"},
      {"n=", "", "bounds 'n=', item 'n=' at column 1: no value"},
      {"m=x", "", "bounds 'm=x', item 'm=x' at column 1: 'x' is not a number"},
      {"m=-3", "", "bounds 'm=-3', item 'm=-3' at column 1: '-3' is not a number"},
      {"m=+3", "", "bounds 'm=+3', item 'm=+3' at column 1: '+3' is not a number"},
      {"q=1 0", "", "bounds 'q=1 0', item 'q=1 0' at column 1: '1 0' is not a number"},
      {"q=5e3", "", "bounds 'q=5e3', item 'q=5e3' at column 1: '5e3' is not a number"},
      {"q=0", "", "bounds 'q=0', item 'q=0' at column 1: 0 is too small, the least is 1"},
      {"n=0", "", "bounds 'n=0', item 'n=0' at column 1: 0 is too small, the least is 1"},
      {"q=05", "", "bounds 'q=05', item 'q=05' at column 1: '05' has a leading zero"},
      {"n=300100", "",
       "bounds 'n=300100', item 'n=300100' at column 1: 300100 is above 300099, the most verify_case reads"},
      {"m=40100", "",
       "bounds 'm=40100', item 'm=40100' at column 1: 40100 is above 40099, the most verify_case reads"},
      {"q=10100", "",
       "bounds 'q=10100', item 'q=10100' at column 1: 10100 is above 10099, the most verify_case reads"},
      {"n=99999999999999999999", "",
       "bounds 'n=99999999999999999999', item 'n=99999999999999999999' at column 1: 99999999999999999999 is "
       "above 300099, the most verify_case reads"},
      {"letters=11", "",
       "bounds 'letters=11', item 'letters=11' at column 1: 11 is above 10, the most verify_case reads"},
      {"m=53,letters=1", "",
       "bounds 'm=53,letters=1': m = 53 distinct words do not fit in 1 letter (at most 52)"},
      {"letters=2", "",
       "bounds 'letters=2': m = 40000 distinct words do not fit in 2 letters (at most 2756)"},
      {"n=\x1b[m", "", "bounds 'n=\\x1b[m', item 'n=\\x1b[m' at column 1: '\\x1b[m' is not a number"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The keys left out take the defaults, not what the bounds held before.
    HuntBounds b{7, 8, 9, 10};
    const Error e = hunt::parse_bounds(row.text, b);
    if (row.fault.empty()) {
      ASSERT_FALSE(e) << *e;
      EXPECT_EQ(shown(b), row.bounds);
      // What it prints, it reads back.
      HuntBounds again{1, 1, 1, 1};
      ASSERT_FALSE(hunt::parse_bounds(shown(b), again));
      EXPECT_EQ(again, b);
    } else {
      ASSERT_TRUE(e);
      EXPECT_EQ(*e, row.fault);
      EXPECT_EQ(b, (HuntBounds{7, 8, 9, 10}));  // a fault leaves the bounds as they were
    }
  }
}

TEST(HuntBounds, EveryStrategyDrawsWithinThem) {
  // Small bounds of every shape (one position, one word, one query, one-letter words up to all 52
  // of them, two-letter words up to all 2756), and the defaults: every input of every strategy is
  // within; the bounds' strategy reaches them.
  struct Row {
    HuntBounds b;
    int rounds;
  };
  const Row rows[] = {
      {{1, 1, 1, 1}, 30},     {{1, 40000, 5000, 10}, 6}, {{4, 3, 2, 1}, 30},
      {{60, 52, 7, 1}, 30},   {{3000, 52, 3, 1}, 20},    {{3000, 2756, 50, 2}, 20},
      {{500, 20, 1, 10}, 30}, {{9, 32768, 4, 3}, 10},    {{}, 6},
  };
  for (const Row& row : rows) {
    const std::string bounds = shown(row.b);
    ASSERT_TRUE(hunt::valid_bounds(row.b)) << bounds;
    for (std::uint64_t seed = 1; seed <= 3; ++seed)
      for (int index = 0; index < row.rounds * hunt::strategy_count(); ++index) {
        const hunt::Input h = hunt::draw_input(seed, index, row.b);
        const Case& c = h.c;
        const std::string at = bounds + ", seed " + std::to_string(seed) + ", index " +
                               std::to_string(index) + " (" + h.strategy + ")";
        ASSERT_TRUE(hunt::valid_case(c)) << at;
        EXPECT_LE(c.n, row.b.n) << at;
        EXPECT_LE(c.m, row.b.m) << at;
        EXPECT_LE(c.q, row.b.q) << at;
        for (int w = 1; w <= c.m; ++w)
          ASSERT_LE(c.words[static_cast<std::size_t>(w)].size(), static_cast<std::size_t>(row.b.letters))
              << at;
        EXPECT_TRUE(hunt::within(c, row.b)) << at;
        if (std::string(h.strategy) == "bounds") {
          EXPECT_EQ(c.n, row.b.n) << at;
          EXPECT_EQ(c.m, row.b.m) << at;
          EXPECT_EQ(c.q, row.b.q) << at;
        }
      }
  }
}

TEST(HuntBounds, WithinChecksEverySizeAndEveryWord) {
  Case c;
  c.n = 3;
  c.m = 2;
  c.q = 1;
  c.a = {0, 1, 2, 1};
  c.words = {"", "ab", "c"};
  c.queries = {{0, 0}, {1, 3}};
  c.eol = Eol::lf;
  ASSERT_TRUE(hunt::valid_case(c));
  EXPECT_TRUE(hunt::within(c, HuntBounds{3, 2, 1, 2}));
  EXPECT_FALSE(hunt::within(c, HuntBounds{2, 2, 1, 2}));
  EXPECT_FALSE(hunt::within(c, HuntBounds{3, 1, 1, 2}));
  EXPECT_FALSE(hunt::within(c, HuntBounds{3, 2, 1, 1}));  // "ab" is two letters
  c.words[2] = "ab";
  EXPECT_FALSE(hunt::within(c, HuntBounds{}));  // not valid: a word twice
}

namespace {

// A case of all 52 one-letter words, the used ones last in the shrinker's order of texts ("X",
// "Y", "Z"), so that the unused ones, renamed to the texts before them, would need two letters.
Case one_letter_words() {
  Case c;
  c.m = 52;
  c.words.assign(1, "");
  for (int k = 0; k < 52; ++k)
    c.words.push_back(std::string(1, static_cast<char>(k < 26 ? 'a' + k : 'A' + k - 26)));
  c.n = 6;
  c.a = {0, 50, 51, 52, 50, 51, 52};
  c.q = 2;
  c.queries = {{0, 0}, {1, 6}, {2, 3}};
  c.eol = Eol::lf;
  return c;
}

}  // namespace

TEST(HuntBounds, TheShrinkerKeepsWithinThem) {
  // Every candidate the predicate sees is within the bounds, on a case made to tempt the renaming
  // past one letter (the predicate keeps all 52 words, and the used ones as X, Y and Z), and on inputs of
  // every strategy drawn within small bounds, with a predicate that asks for a tie of two words somewhere.
  const HuntBounds one_letter{6, 52, 2, 1};
  int outside = 0;
  const std::function<bool(const Case&)> keeps_the_words = [&](const Case& c) {
    outside += hunt::within(c, one_letter) ? 0 : 1;
    for (int i = 1; i <= c.n; ++i)
      if (std::string("XYZ").find(c.words[static_cast<std::size_t>(c.a[static_cast<std::size_t>(i)])]) ==
          std::string::npos)
        return false;
    return c.m == 52;
  };
  const Case small = hunt::shrink(one_letter_words(), one_letter, keeps_the_words, 2000);
  EXPECT_EQ(outside, 0);
  EXPECT_TRUE(hunt::within(small, one_letter));
  EXPECT_EQ(small.m, 52);

  const HuntBounds rows[] = {{40, 52, 6, 1}, {300, 2756, 20, 2}, {200, 30, 9, 4}};
  for (const HuntBounds& b : rows) {
    int tried = 0;
    const std::function<bool(const Case&)> has_a_tie = [&](const Case& c) {
      ++tried;
      EXPECT_TRUE(hunt::within(c, b)) << shown(b) << "\n" << hunt::input_text(c);
      std::vector<int> scratch;
      for (int i = 1; i <= c.q; ++i) {
        const auto [l, r] = c.queries[static_cast<std::size_t>(i)];
        if (recount(c, l, r, scratch).second.size() >= 2) return true;
      }
      return false;
    };
    for (int index = 0; index < 4 * hunt::strategy_count(); ++index) {
      const Case c = hunt::draw_input(5, index, b).c;
      if (!has_a_tie(c)) continue;
      const Case s = hunt::shrink(c, b, has_a_tie, 300);
      EXPECT_TRUE(hunt::within(s, b)) << shown(b) << ", index " << index;
    }
    EXPECT_GT(tried, 100) << shown(b);
  }
}
