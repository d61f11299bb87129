// The floor of the performance table: draws and writes the ten input files exactly as test_case5
// does (the same calls), and answers nothing. test_case5's time over this one's is what the
// answering and the answer files cost.
#include <cstdio>

#include "cases.h"
#include "state.h"

int main() {
  for (int t = FIRST_CASE; t <= LAST_CASE; ++t)
    if (!make_input(t, "")) {
      std::perror(in);
      return 1;
    }
  return 0;
}
