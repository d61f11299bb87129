// Offline answering of a case's queries in block order (left / BLOCK_WIDTH, then right bound),
// with one window move of the case's frequency tree each, and the answer file in input order.
// Cost: q moves, O(q * BLOCK_WIDTH + n * n / BLOCK_WIDTH) positions passed over in all.
#pragma once

#include "case_state.h"

// Sorts order[1..query_count] and fills answer_count[i] and answer_words[i] for every query i,
// walking the tree from the empty window. Needs a case drawn into the reset state (the tree set
// up and empty, every answer list empty). Stops early, leaving the answers unfinished, once
// out_stopped() (out_file.h) says the thread's work must stop.
void answer_queries(CaseState& state);

// Writes line i for query i = 1..query_count: answer_count[i], then the texts of the words of
// answer_words[i], single spaces between.
void write_answers(const CaseState& state);
