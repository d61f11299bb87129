// Answers by query index from the root of the frequency tree: the window walks the queries in
// key order, starting from the empty window (0, 0) that queries[0] and order[0] stand for.
// Invariant of the walk: before step j the tree counts the window of the query of key j - 1.
// Each step costs its window move plus the copy and sort of the root's ties.
#include "answers.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "out_file.h"

void answer_queries(CaseState& state, StopToken stop) {
  const int q = state.query_count;
  assert(0 <= q && q < MAX_Q);
  assert(state.queries[0] == Window{} && state.order[0] == QueryKey{});
  std::sort(state.order + 1, state.order + q + 1);
  for (int j = 1; j <= q; ++j) {
    if (stop.stop_requested()) return;  // e.g. an earlier file of the run failed: no answer file
    const int x = state.order[j].query;
    state.tree.move_window(state.word_at, state.length, state.queries[state.order[j - 1].query],
                           state.queries[x]);
    state.answer_count[x] = state.tree.top_count();
    std::vector<int>& words = state.answer_words[x];
    const std::vector<int>& ties = state.tree.ties();
    words.insert(words.end(), ties.begin(), ties.end());
    std::sort(words.begin(), words.end());
  }
}

void write_answers(const CaseState& state, OutFile& out) {
  assert(0 <= state.query_count && state.query_count < MAX_Q);
  for (int i = 1; i <= state.query_count; ++i) {
    // Every query covers a position, so its list holds at least one word.
    assert(!state.answer_words[i].empty());
    out.put_int(state.answer_count[i]);
    for (const int w : state.answer_words[i]) {
      out.put_char(' ');
      out.put_str(state.word_text[w]);
    }
    out.put_char('\n');
  }
}
