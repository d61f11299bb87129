// The facts the two programs keep apart, since verify_case shares no code with the generator:
// the checker's size limits against the generator's capacities, and the cases and their names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "case_names.h"
#include "case_state.h"
#include "cases.h"
#include "check_case.h"

TEST(VerifyLimits, AgreeWithTheGeneratorsCapacities) {
  // Each capacity holds sizes below it (element 0 is a dummy), so the largest size is one less.
  EXPECT_EQ(LIMIT_N, MAX_N - 1);
  EXPECT_EQ(LIMIT_M, MAX_M - 1);
  EXPECT_EQ(LIMIT_Q, MAX_Q - 1);
  EXPECT_EQ(cases::first, FIRST_CASE);
  EXPECT_EQ(cases::last, LAST_CASE);
  char name[16];
  std::snprintf(name, sizeof name, IN_NAME, 43);
  EXPECT_EQ(cases::input(".", 43), name);
  std::snprintf(name, sizeof name, OUT_NAME, 43);
  EXPECT_EQ(cases::answer("", 43), name);
  EXPECT_EQ(cases::answer("d", 43), std::string("d/") + name);
}
