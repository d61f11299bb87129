// Tests of the derived time limit (twice the slowest time, rounded up to the resolution), the
// percentages, and the sanitizer line a memory fault is told by.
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

#include "survivors.h"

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

// The sanitizer's line of a failed run: the first line naming an error of AddressSanitizer or
// UndefinedBehaviorSanitizer, else the SUMMARY line of a sanitizer, shown on one line; none for a
// standard error without a sanitizer's report (a solution's own message, a crash the kernel
// tells), which then is no evidence of a memory fault.
TEST(GradeSanitizerLine, TheFirstErrorOfASanitizerElseItsSummary) {
  const struct {
    const char* what;
    std::string tail, line;
  } table[] = {
      {"AddressSanitizer's error",
       "x\n==12==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1\nREAD of size 4\n",
       "==12==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1"},
      {"UndefinedBehaviorSanitizer's error",
       "==3==ERROR: UndefinedBehaviorSanitizer: SEGV on unknown address",
       "==3==ERROR: UndefinedBehaviorSanitizer: SEGV on unknown address"},
      {"a runtime error", "a.c:5:3: runtime error: signed integer overflow\n",
       "a.c:5:3: runtime error: signed integer overflow"},
      {"the first error, before a summary",
       "SUMMARY: AddressSanitizer: heap-buffer-overflow a.c:4\n==1==ERROR: AddressSanitizer: x\n",
       "==1==ERROR: AddressSanitizer: x"},
      {"the first of two errors", "a.c:1:1: runtime error: one\na.c:2:1: runtime error: two\n",
       "a.c:1:1: runtime error: one"},
      {"a summary alone", "cut\nSUMMARY: UndefinedBehaviorSanitizer: undefined-behavior a.c:5:3\n",
       "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior a.c:5:3"},
      {"a summary of no sanitizer", "SUMMARY: 3 tests failed\n", ""},
      {"a summary not at a line's start", "  SUMMARY: AddressSanitizer: x\n", ""},
      {"a control byte, shown", "==2==ERROR: AddressSanitizer: \x01\r\n",
       "==2==ERROR: AddressSanitizer: \\x01\\r"},
      {"the solution's own message", "no count\n", ""},
      {"a crash the kernel tells", "Segmentation fault (core dumped)\n", ""},
      {"a runtime error that is not a sanitizer's line", "runtime error: from the solution\n", ""},
      {"nothing", "", ""},
  };
  for (const auto& row : table) {
    CaseResult c;
    c.stderr_tail = row.tail;
    EXPECT_EQ(sanitizer_line(c), row.line) << row.what;
  }
}
