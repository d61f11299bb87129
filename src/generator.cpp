// The draws of one case, in their fixed order: n array values, then the words (a word that
// repeats an earlier one of the case is dropped and drawn again, its draws consumed), then q
// pairs of bounds. Every draw is crt_rand() reduced by a plain remainder, never widened. The
// file is written afterwards from what the draws left in the working state.
#include "generator.h"

#include <cassert>
#include <utility>

#include "crt_rand.h"
#include "out_file.h"
#include "state.h"
#include "word_set.h"

void set_query(int i, int l, int r) {
  assert(1 <= i && i < MAX_Q && l <= r);
  query[i] = {l, r};
  order[i] = {{query[i].first / SQRT_N, query[i].second}, i};
}

void draw_case(int m) {
  assert(1 <= n && n < MAX_N && 2 <= m && m < MAX_M && 0 <= q && q < MAX_Q);
  for (int i = 1; i < n; ++i)
    A[i] = crt_rand() % m + 1;
  A[n] = crt_rand() % 2 + 1;  // modulus 2, not m: the last value is word 1 or word 2

  for (int w = 1; w <= m; ++w) {
    for (;;) {
      const int length = crt_rand() % 10 + 1;
      ss.clear();
      for (int k = 0; k < length; ++k) {
        int code = crt_rand() % 26 + 65;  // the letter first, then its case
        code += (crt_rand() % 2) * 32;
        ss += static_cast<char>(code);
      }
      if (!set_insert(ss)) continue;  // a repeated word: dropped, its draws consumed
      S[w] = ss;
      break;
    }
  }

  for (int i = 1; i <= q; ++i) {
    int l = crt_rand() % n + 1;  // the left bound is drawn first
    int r = crt_rand() % n + 1;
    if (l > r) std::swap(l, r);
    set_query(i, l, r);
  }
}

void write_case(int m) {
  for (int i = 1; i < n; ++i) {
    out_int(A[i]);
    out_char(' ');
  }
  out_int(A[n]);
  out_char('\n');
  for (int w = 1; w <= m; ++w) {
    out_str(S[w]);
    out_char('\n');
  }
  for (int i = 1; i <= q; ++i) {
    out_int(query[i].first);
    out_char(' ');
    out_int(query[i].second);
    out_char('\n');
  }
}

void gen_case(int m) {
  draw_case(m);
  write_case(m);
}
