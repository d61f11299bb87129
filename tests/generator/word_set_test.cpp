// WordSet against std::set on words that collide often (short ones) and differ only in case.
#include "word_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>

TEST(WordSet, AgreesWithOrderedSetOfStrings) {
  std::mt19937 rng(5);
  const auto set = std::make_unique<WordSet>();
  std::set<std::string> naive;
  for (int i = 0; i < 30000; ++i) {
    std::string s(rng() % 4 + 1, 'a');  // mostly short: many repeats
    for (char& c : s)
      c = static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 26);
    if (i % 5000 == 4999) s = std::string(10, rng() % 2 ? 'z' : 'Z');
    ASSERT_EQ(set->insert(s), naive.insert(s).second) << s;
  }
  EXPECT_EQ(set->size(), static_cast<int>(naive.size()));
}

TEST(WordSet, CaseLengthAndClear) {
  const auto set = std::make_unique<WordSet>();
  EXPECT_EQ(set->size(), 0);
  EXPECT_TRUE(set->insert("a"));
  EXPECT_TRUE(set->insert("A"));
  EXPECT_TRUE(set->insert("aa"));
  EXPECT_TRUE(set->insert("Aa"));
  EXPECT_TRUE(set->insert("zzzzzzzzzz"));
  EXPECT_TRUE(set->insert("ZZZZZZZZZZ"));
  EXPECT_FALSE(set->insert("a"));
  EXPECT_FALSE(set->insert("zzzzzzzzzz"));
  EXPECT_EQ(set->size(), 6);
  set->clear();
  EXPECT_EQ(set->size(), 0);
  EXPECT_TRUE(set->insert("a"));
}
