// The random layer against the platform's documented sequence and range.
#include "crt_rand.h"

#include <gtest/gtest.h>

TEST(CrtRand, FreshSequenceMatchesThePlatform) {
  crt_rand_restart();
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (const int e : expected)
    EXPECT_EQ(crt_rand(), e);
}

TEST(CrtRand, LargestValueIs32767AndIsReached) {
  EXPECT_EQ(CRT_RAND_MAX, 32767);
  crt_rand_restart();
  int lo = CRT_RAND_MAX, hi = 0;
  for (int i = 0; i < 1000000; ++i) {
    const int v = crt_rand();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, CRT_RAND_MAX);
}

TEST(CrtRand, RestartRepeatsTheSequence) {
  crt_rand_restart();
  for (int i = 0; i < 12345; ++i)
    crt_rand();
  const int a = crt_rand();
  crt_rand_restart();
  for (int i = 0; i < 12345; ++i)
    crt_rand();
  EXPECT_EQ(crt_rand(), a);
}
