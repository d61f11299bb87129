// Offline answering of a case's queries in block order (left / SQRT_N, then right bound), with
// one window move each, and the answer file in input order. Cost: q moves of the frequency tree,
// O(q * SQRT_N + n * n / SQRT_N) positions passed over in all.
#pragma once

// Sorts order[1..q] and fills ans[i] and ans1[i] for every query i. Needs a case generated
// into the reset state after tree_setup, with q < MAX_Q. Stops early, leaving the answers
// unfinished, once out_stopped() (out_file.h) says the thread's work must stop.
void answer_queries();

// Writes line i for query i = 1..q: ans[i], then the words of ans1[i], single spaces between.
void write_answers();
