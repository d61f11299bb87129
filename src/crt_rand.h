// The C run time's rand() of the platform the test data was first made on (msvcrt), so that
// every platform draws the same sequence: a 32-bit linear congruential state that starts at 1
// and is never seeded. One draw costs a multiply and an add.
#pragma once

constexpr int CRT_RAND_MAX = 32767;

// Next value of the sequence, in 0..CRT_RAND_MAX.
int crt_rand();

// Puts the sequence back at its start, as in a fresh process. The program never calls it;
// tests and benchmarks that make several runs in one process do.
void crt_rand_restart();
