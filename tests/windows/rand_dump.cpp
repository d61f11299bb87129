// Prints the largest value of a random source and its first 1,000,000 values, one per line:
// built for Windows it asks the C run time's own rand() (msvcrt), built here it asks the
// program's layer. Equal dumps are the evidence that the layer draws the platform's sequence.
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include "crt_rand.h"
#endif

int main() {
#ifdef _WIN32
  const int largest = RAND_MAX;
  int (*draw)() = [] { return std::rand(); };
#else
  const int largest = CRT_RAND_MAX;
  static CrtRand sequence;  // a fresh one: the sequence from its start
  int (*draw)() = [] { return sequence.next(); };
#endif
  std::printf("%d\n", largest);
  for (int i = 0; i < 1000000; ++i)
    std::printf("%d\n", draw());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
