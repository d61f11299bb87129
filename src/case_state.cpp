// CaseState's reset between cases (about 2.5 MB of zeroing, the lists emptied with their storage
// kept) and its queries stored with their keys (which keeps order[i] the key of queries[i]).
#include "case_state.h"

#include <algorithm>
#include <cassert>

void CaseState::reset(int positions, int words, int query_total) {
  assert(1 <= positions && positions < MAX_N && 1 <= words && words < MAX_M);
  assert(0 <= query_total && query_total < MAX_Q);
  length = positions;
  word_count = words;
  query_count = query_total;
  std::fill(word_at, word_at + MAX_N, 0);
  std::fill(answer_count, answer_count + MAX_Q, 0);
  std::fill(queries, queries + MAX_Q, Window{});
  std::fill(order, order + MAX_Q, QueryKey{});
  for (std::vector<int>& list : answer_words)
    list.clear();
  tree.setup(words);
}

void CaseState::set_query(int i, int left, int right) {
  assert(1 <= i && i <= query_count);
  assert(1 <= left && left <= right && right <= length);
  queries[i] = {left, right};
  order[i] = {left / BLOCK_WIDTH, right, i};
}
