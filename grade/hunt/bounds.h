// The sizes a hunt draws its inputs within: at most n positions, m words, q queries and words of at
// most `letters` letters. By default the problem's own sizes, those of the generator's cases and
// of the statement a solution is written against (n = m = 40000, q = 5000, words of 1 to 10
// letters); never past what verify_case's reader accepts. Invariant of a bounds value that passed
// valid_bounds: every size at least 1 and at most the reader's, and m distinct words fit in
// `letters` letters. Parsing a text costs O(its length).
#pragma once

#include <string>

#include "check_case.h"
#include "results.h"

namespace hunt {

constexpr int PROBLEM_N = 40000;
constexpr int PROBLEM_M = 40000;
constexpr int PROBLEM_Q = 5000;
constexpr int WORD_LETTERS = 10;  // the longest word of the format, the reader's too

struct HuntBounds {
  int n = PROBLEM_N;
  int m = PROBLEM_M;
  int q = PROBLEM_Q;
  int letters = WORD_LETTERS;  // words of 1 to `letters` letters

  bool operator==(const HuntBounds& o) const {
    return n == o.n && m == o.m && q == o.q && letters == o.letters;
  }
};

// The reader's capacities as bounds: the largest case verify_case accepts.
inline HuntBounds reader_bounds() {
  return {LIMIT_N, LIMIT_M, LIMIT_Q, WORD_LETTERS};
}

// How many distinct words of 1 to `letters` ASCII letters there are (52 + 52^2 + ...), capped at
// LIMIT_M + 1, which is all a case can use; 1 <= letters <= WORD_LETTERS.
int words_of_up_to(int letters);

// Whether b is one a hunt can draw within: 1 <= n <= LIMIT_N, 1 <= m <= LIMIT_M, 1 <= q <= LIMIT_Q,
// 1 <= letters <= WORD_LETTERS, and m <= words_of_up_to(letters).
bool valid_bounds(const HuntBounds& b);

// Whether c is a valid case (valid_case) within b: n, m and q at most b's, every word at most
// b.letters letters.
bool within(const Case& c, const HuntBounds& b);

// Reads "n=N,m=M,q=Q,letters=L" into b: keys in any order, each at most once, those left out take
// their defaults; no spaces; numbers in plain decimal (no sign, no leading zero). Returns the first
// fault, located by the item it is in: an empty text or item, an unknown or repeated key, a value
// that is not a number, 0, above the reader's limit, or m more than the words of that many
// letters. b is left unchanged on a fault.
[[nodiscard]] Error parse_bounds(const std::string& text, HuntBounds& b);

// b in the form parse_bounds reads, every key: "n=40000,m=40000,q=5000,letters=10".
std::string bounds_text(const HuntBounds& b);

}  // namespace hunt
