// The input of one case, read from standard input, for the example solutions: n m q, the array of
// word ids (1-based), the words, and the queries. Reading costs O(size of the input).
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct CaseInput {
  int n = 0, m = 0, q = 0;
  std::vector<int> a;                        // a[1..n]
  std::vector<std::string> words;            // words[1..m]
  std::vector<std::pair<int, int>> queries;  // (left, right)
};

inline CaseInput read_case() {
  CaseInput c;
  if (std::scanf("%d %d %d", &c.n, &c.m, &c.q) != 3) return c;
  c.a.assign(static_cast<std::size_t>(c.n) + 1, 0);
  for (int i = 1; i <= c.n; ++i)
    if (std::scanf("%d", &c.a[static_cast<std::size_t>(i)]) != 1) return c;
  c.words.assign(static_cast<std::size_t>(c.m) + 1, "");
  char buf[64];
  for (int w = 1; w <= c.m; ++w)
    if (std::scanf("%63s", buf) == 1) c.words[static_cast<std::size_t>(w)] = buf;
  for (int k = 0; k < c.q; ++k) {
    int l = 0, r = 0;
    if (std::scanf("%d %d", &l, &r) != 2) break;
    c.queries.emplace_back(l, r);
  }
  return c;
}

// "count word word ...", one line of the answer file.
inline void print_answer(const CaseInput& c, int best, const std::vector<int>& tied) {
  std::printf("%d", best);
  for (const int w : tied)
    std::printf(" %s", c.words[static_cast<std::size_t>(w)].c_str());
  std::printf("\n");
}
