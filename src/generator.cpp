// The draws of one case, in their fixed order: n array values, then the words (a word that
// repeats an earlier one of the case is dropped and drawn again, its draws consumed), then q
// pairs of bounds. Every draw is the run's CrtRand reduced by a plain remainder, never widened,
// so the sequence of draws, and with it every case, is fixed. The file is written afterwards from what
// the draws left in the state. A case costs some 0.55 million draws and one set look-up per word
// attempt.
#include "generator.h"

#include <cassert>
#include <string>
#include <utility>

#include "out_file.h"

void draw_case(CaseState& state, CaseDraws& draws) {
  CrtRand rand = draws.rand;  // a local copy the compiler keeps in a register; stored back below
  WordSet& seen = draws.words;
  const int n = state.length;
  const int m = state.word_count;
  assert(1 <= n && n < MAX_N && 2 <= m && m < MAX_M);
  assert(0 <= state.query_count && state.query_count < MAX_Q);
  for (int i = 1; i < n; ++i)
    state.word_at[i] = rand.next() % m + 1;
  state.word_at[n] = rand.next() % 2 + 1;  // modulus 2, not m: the last value is word 1 or word 2

  seen.clear();
  std::string word;  // at most 10 letters: never more than the string's own inline room
  for (int w = 1; w <= m; ++w) {
    for (;;) {
      const int letters = rand.next() % 10 + 1;
      word.clear();
      for (int k = 0; k < letters; ++k) {
        int code = rand.next() % 26 + 65;  // the letter first, then its case
        code += (rand.next() % 2) * 32;
        word += static_cast<char>(code);
      }
      if (!seen.insert(word)) continue;  // a repeated word: dropped, its draws consumed
      state.word_text[w] = word;
      break;
    }
  }

  for (int i = 1; i <= state.query_count; ++i) {
    int l = rand.next() % n + 1;  // the left bound is drawn first
    int r = rand.next() % n + 1;
    if (l > r) std::swap(l, r);
    state.set_query(i, l, r);
  }
  draws.rand = rand;
}

void write_case(const CaseState& state, OutFile& out) {
  const int n = state.length;
  assert(1 <= n && n < MAX_N);
  for (int i = 1; i < n; ++i) {
    out.put_int(state.word_at[i]);
    out.put_char(' ');
  }
  out.put_int(state.word_at[n]);
  out.put_char('\n');
  for (int w = 1; w <= state.word_count; ++w) {
    out.put_str(state.word_text[w]);
    out.put_char('\n');
  }
  for (int i = 1; i <= state.query_count; ++i) {
    out.put_int(state.queries[i].left);
    out.put_char(' ');
    out.put_int(state.queries[i].right);
    out.put_char('\n');
  }
}
