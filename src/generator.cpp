// The draws of one case, in their fixed order: n array values, then the words (a word that
// repeats an earlier one of the case is dropped and drawn again, its draws consumed), then q
// pairs of bounds. Every draw is crt_rand() reduced by a plain remainder, never widened, so the
// sequence of draws, and with it every case, is fixed. The file is written afterwards from what
// the draws left in the state. A case costs some 0.55 million draws and one set look-up per word
// attempt.
#include "generator.h"

#include <cassert>
#include <string>
#include <utility>

#include "crt_rand.h"
#include "out_file.h"

void draw_case(CaseState& state, WordSet& seen) {
  const int n = state.length;
  const int m = state.word_count;
  assert(1 <= n && n < MAX_N && 2 <= m && m < MAX_M);
  assert(0 <= state.query_count && state.query_count < MAX_Q);
  for (int i = 1; i < n; ++i)
    state.word_at[i] = crt_rand() % m + 1;
  state.word_at[n] = crt_rand() % 2 + 1;  // modulus 2, not m: the last value is word 1 or word 2

  seen.clear();
  std::string word;  // at most 10 letters: never more than the string's own inline room
  for (int w = 1; w <= m; ++w) {
    for (;;) {
      const int letters = crt_rand() % 10 + 1;
      word.clear();
      for (int k = 0; k < letters; ++k) {
        int code = crt_rand() % 26 + 65;  // the letter first, then its case
        code += (crt_rand() % 2) * 32;
        word += static_cast<char>(code);
      }
      if (!seen.insert(word)) continue;  // a repeated word: dropped, its draws consumed
      state.word_text[w] = word;
      break;
    }
  }

  for (int i = 1; i <= state.query_count; ++i) {
    int l = crt_rand() % n + 1;  // the left bound is drawn first
    int r = crt_rand() % n + 1;
    if (l > r) std::swap(l, r);
    state.set_query(i, l, r);
  }
}

void write_case(const CaseState& state) {
  const int n = state.length;
  assert(1 <= n && n < MAX_N);
  for (int i = 1; i < n; ++i) {
    out_int(state.word_at[i]);
    out_char(' ');
  }
  out_int(state.word_at[n]);
  out_char('\n');
  for (int w = 1; w <= state.word_count; ++w) {
    out_str(state.word_text[w]);
    out_char('\n');
  }
  for (int i = 1; i <= state.query_count; ++i) {
    out_int(state.queries[i].left);
    out_char(' ');
    out_int(state.queries[i].right);
    out_char('\n');
  }
}
