// The C run time's rand() of the platform the test data was first made on (msvcrt), so that
// every platform draws the same sequence: a 32-bit linear congruential state that starts at 1
// and is never seeded. One draw costs a multiply and an add; it is inline, as a case takes some
// 0.55 million draws (12 per word attempt on average).
#pragma once

#include <cstdint>

constexpr int CRT_RAND_MAX = 32767;

// The state of the sequence; only crt_rand and crt_rand_restart touch it.
inline std::uint32_t crt_state = 1;

// Next value of the sequence, in 0..CRT_RAND_MAX: state = state * 214013 + 2531011 (mod 2^32),
// and the draw is bits 16..30 of the new state. Unsigned arithmetic wraps as the platform's does.
inline int crt_rand() {
  crt_state = crt_state * 214013u + 2531011u;
  return static_cast<int>((crt_state >> 16) & 0x7FFFu);
}

// Puts the sequence back at its start, as in a fresh process. The program never calls it;
// tests and benchmarks that make several runs in one process do.
inline void crt_rand_restart() {
  crt_state = 1;
}
