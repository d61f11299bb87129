// CrtRand: the C run time's rand() of the platform the test data was first made on (msvcrt), so
// that every platform draws the same sequence: a 32-bit linear congruential state that starts at
// 1 and is never seeded. A run holds one and passes it to the draws of its cases in case order;
// a fresh object is the sequence at its start, as in a fresh process. One draw costs a multiply
// and an add; it is inline, as a case takes some 0.55 million draws (12 per word attempt on
// average).
#pragma once

#include <cstdint>

constexpr int CRT_RAND_MAX = 32767;

class CrtRand {
 public:
  // Next value of the sequence, in 0..CRT_RAND_MAX: state = state * 214013 + 2531011 (mod 2^32),
  // and the draw is bits 16..30 of the new state. Unsigned arithmetic wraps as the platform's does.
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

 private:
  std::uint32_t state_ = 1;
};
