// SET against std::set on words that collide often (short ones) and differ only in case.
#include "word_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

TEST(WordSet, AgreesWithOrderedSetOfStrings) {
  std::mt19937 rng(5);
  set_clear();
  std::set<std::string> naive;
  for (int i = 0; i < 30000; ++i) {
    std::string s(rng() % 4 + 1, 'a');  // mostly short: many repeats
    for (char& c : s)
      c = static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 26);
    if (i % 5000 == 4999) s = std::string(10, rng() % 2 ? 'z' : 'Z');
    ASSERT_EQ(set_insert(s), naive.insert(s).second) << s;
  }
  EXPECT_EQ(set_size(), static_cast<int>(naive.size()));
}

TEST(WordSet, CaseLengthAndClear) {
  set_clear();
  EXPECT_TRUE(set_insert("a"));
  EXPECT_TRUE(set_insert("A"));
  EXPECT_TRUE(set_insert("aa"));
  EXPECT_TRUE(set_insert("Aa"));
  EXPECT_TRUE(set_insert("zzzzzzzzzz"));
  EXPECT_TRUE(set_insert("ZZZZZZZZZZ"));
  EXPECT_FALSE(set_insert("a"));
  EXPECT_FALSE(set_insert("zzzzzzzzzz"));
  EXPECT_EQ(set_size(), 6);
  set_clear();
  EXPECT_EQ(set_size(), 0);
  EXPECT_TRUE(set_insert("a"));
}
