// Draws one case (the array, the m distinct words, the q queries) from a run's random sequence
// into a CaseState, and writes it to an open output file in the order drawn; the two apart, so
// that the draws of the next case need not wait for the writing. Cost: O(n + q) draws and
// writes, plus one word set look-up per word attempt (a case makes some 5% more attempts than
// words, as short ones collide).
#pragma once

#include "case_state.h"
#include "crt_rand.h"
#include "word_set.h"

class OutFile;

// What the draws of a run carry from case to case: the random sequence, which runs on from one
// case to the next, and the set of the words drawn, emptied for each case. A run has one (about
// 1 MiB, so on the heap); only the thread whose turn it is to draw touches it.
struct CaseDraws {
  CrtRand rand;
  WordSet words;
};

// Draws the case: fills word_at[1..length], word_text[1..word_count] and, with their keys,
// queries[1..query_count]; draws.words is emptied first and holds the case's words afterwards.
// Needs the state reset for the case's sizes, with 2 <= word_count (the last value is word 1 or
// 2).
void draw_case(CaseState& state, CaseDraws& draws);

// Writes lines 2 onward of the input file, as drawn: the array, the words, the queries.
void write_case(const CaseState& state, OutFile& out);
