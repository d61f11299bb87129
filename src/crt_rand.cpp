// The msvcrt rand() sequence: state = state * 214013 + 2531011 (mod 2^32), and each draw
// returns bits 16..30 of the new state. Unsigned arithmetic wraps exactly as the platform's.
#include "crt_rand.h"

#include <cstdint>

namespace {
std::uint32_t state = 1;
}

int crt_rand() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

void crt_rand_restart() {
  state = 1;
}
