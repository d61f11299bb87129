// The package's input validator: the case's input, on standard input, read strictly against the
// input format by verify_case's own reader. Exit status 42 when it is valid, 43 when it is not
// (the first fault on standard error), as the package format asks of an input validator.
#include <cstdio>

#include "check_case.h"

int main() {
  try {
    read_input("/dev/stdin", "standard input");
  } catch (const Problem& p) {
    std::fprintf(stderr, "%s\n", p.text.c_str());
    return 43;
  }
  return 42;
}
