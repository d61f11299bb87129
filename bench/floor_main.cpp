// The floor of the performance table: draws and writes the ten input files exactly as test_case5
// does (the same calls, on one state), and answers nothing. test_case5's time over this one's is
// what the answering and the answer files cost.
#include <cstdio>
#include <cstring>
#include <memory>

#include "case_state.h"
#include "cases.h"
#include "out_file.h"

int main() {
  const auto state = std::make_unique<CaseState>();
  const auto draws = std::make_unique<CaseDraws>();
  const auto out = std::make_unique<OutFile>();
  for (int t = FIRST_CASE; t <= LAST_CASE; ++t)
    if (!make_input(*state, *draws, t, "", *out)) {
      std::fprintf(stderr, "floor: cannot write the input of case %d: %s\n", t, std::strerror(out->error()));
      return 1;
    }
  return 0;
}
