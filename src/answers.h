// Offline answering of a case's queries in block order (left / BLOCK_WIDTH, then right bound),
// with one window move of the case's frequency tree each, and the answer file in input order.
// Cost: q moves, O(q * BLOCK_WIDTH + n * n / BLOCK_WIDTH) positions passed over in all.
#pragma once

#include "case_state.h"
#include "stop_token.h"

class OutFile;

// Sorts order[1..query_count] and fills answer_count[i] and answer_words[i] for every query i,
// walking the tree from the empty window. Needs a case drawn into the reset state (the tree set
// up and empty, every answer list empty). Asks `stop` before each query and returns early,
// leaving the answers unfinished, once it says the work must stop (a default token never does).
void answer_queries(CaseState& state, StopToken stop);

// Writes line i for query i = 1..query_count into the open file: answer_count[i], then the texts
// of the words of answer_words[i], single spaces between.
void write_answers(const CaseState& state, OutFile& out);
