// CaseState's reset between cases (about 2.5 MB of zeroing, the lists emptied with their storage
// kept), its queries stored with their keys (which keeps order[i] the key of queries[i]), and
// its memory, which comes from malloc.
#include "case_state.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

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

void* CaseState::operator new(std::size_t size) {
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* CaseState::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size);
}

void CaseState::operator delete(void* p) noexcept {
  std::free(p);
}

void CaseState::operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
