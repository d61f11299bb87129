// The random layer against the platform's documented sequence and range.
#include "crt_rand.h"

#include <gtest/gtest.h>

TEST(CrtRand, FreshSequenceMatchesThePlatform) {
  CrtRand rand;
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (const int e : expected)
    EXPECT_EQ(rand.next(), e);
}

TEST(CrtRand, LargestValueIs32767AndIsReached) {
  EXPECT_EQ(CRT_RAND_MAX, 32767);
  CrtRand rand;
  int lo = CRT_RAND_MAX, hi = 0;
  for (int i = 0; i < 1000000; ++i) {
    const int v = rand.next();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, CRT_RAND_MAX);
}

TEST(CrtRand, AFreshSequenceRepeatsAndACopyGoesOnAlike) {
  // Each sequence is its own: a second fresh one repeats the first, whatever the first has drawn,
  // and a copy taken midway draws what the original draws next.
  CrtRand first;
  for (int i = 0; i < 12345; ++i)
    first.next();
  CrtRand copy = first;
  const int a = first.next();
  EXPECT_EQ(copy.next(), a);
  CrtRand second;
  for (int i = 0; i < 12345; ++i)
    second.next();
  EXPECT_EQ(second.next(), a);
}
