// Tests of the derived time limit: twice the slowest time, rounded up to the resolution.
#include "session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

TEST(GradeDerivedLimit, TwiceTheSlowestRoundedUpToTheResolution) {
  struct Row {
    double slowest, resolution, limit;
  };
  // Compared exactly: the limit is the multiple as it is written (0.3, never 0.30000000000000004,
  // which the report would show); a slowest of 0.1 + 0.2 (user plus system time,
  // 0.30000000000000004) is still 0.6, not 0.7.
  const Row table[] = {
      {0.11, 0.1, 0.3},  {0.15, 0.1, 0.3}, {0.05, 0.1, 0.1},   {0.051, 0.1, 0.2},     {0, 0.1, 0.1},
      {0.2, 0.1, 0.4},   {1.26, 0.1, 2.6}, {0.35, 0.1, 0.7},   {0.1 + 0.2, 0.1, 0.6}, {0.26, 0.05, 0.55},
      {0.3, 0.25, 0.75}, {0.7, 1, 2},      {0.01, 0.25, 0.25},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(testing::Message() << row.slowest << " at " << row.resolution);
    EXPECT_EQ(derived_limit(row.slowest, row.resolution), row.limit);
  }
}

// The one rounding of a percentage: down to a tenth, in integers, so 29 of 100 is 29.0 and not
// 28.9 as a rounding of 0.29 * 1000 in floating point would give; never more than it is.
TEST(GradePercent, RoundedDownToATenthInIntegers) {
  struct Row {
    std::size_t part, whole;
    double percent;
  };
  const Row table[] = {{22, 23, 95.6}, {29, 100, 29.0}, {2, 3, 66.6},     {1, 1, 100.0},
                       {0, 0, 100.0},  {0, 7, 0.0},     {199, 200, 99.5}, {141, 193, 73.0}};
  for (const Row& row : table)
    EXPECT_DOUBLE_EQ(percent_tenths(row.part, row.whole), row.percent) << row.part << " of " << row.whole;
}
