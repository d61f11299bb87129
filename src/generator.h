// Draws one case (the array, the m distinct words, the q queries) from crt_rand() and writes it
// to the open output file in the order drawn; the two apart, so that the draws of the next case
// need not wait for the writing. Cost: O(n + q) draws and writes, plus one set
// look-up per word attempt (a case makes some 5% more attempts than words, as short ones collide).
#pragma once

// Stores query i as (l, r) with its ordering key ((l / SQRT_N, r), i). Needs 1 <= i < MAX_Q.
void set_query(int i, int l, int r);

// Draws the case: fills A[1..n], S[1..m], SET, query[1..q] and order[1..q]. Needs the reset
// state, 1 <= n < MAX_N, 2 <= m < MAX_M (the last value is word 1 or 2) and 0 <= q < MAX_Q.
void draw_case(int m);

// Writes lines 2 onward of the input file from A[1..n], S[1..m] and query[1..q], as drawn.
void write_case(int m);

// Both: the case drawn and written.
void gen_case(int m);
