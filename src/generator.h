// Draws one case (the array, the m distinct words, the q queries) from crt_rand() into a
// CaseState, and writes it to the open output file in the order drawn; the two apart, so that
// the draws of the next case need not wait for the writing. Cost: O(n + q) draws and writes, plus
// one word set look-up per word attempt (a case makes some 5% more attempts than words, as short
// ones collide).
#pragma once

#include "case_state.h"
#include "word_set.h"

// Draws the case: fills word_at[1..length], word_text[1..word_count] and, with their keys,
// queries[1..query_count]; `seen` is emptied first and holds the case's words afterwards. Needs
// the state reset for the case's sizes, with 2 <= word_count (the last value is word 1 or 2).
void draw_case(CaseState& state, WordSet& seen);

// Writes lines 2 onward of the input file, as drawn: the array, the words, the queries.
void write_case(const CaseState& state);
