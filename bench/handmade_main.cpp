// The hand-written yardstick of the performance table: the same ten cases, drawn and their input
// files written by the project's own generator, answered by a plain offline method of its own:
// the queries in the same block order, one window of counts with a bucket of words per count
// (so the largest count and its words are known at every step), the answers formatted into a
// buffer and written with stdio, not synced. Its files are byte for byte test_case5's.
// Cost: O(1) per window move, plus sorting each answer's words.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "test_case5.h"

namespace {

std::vector<int> cnt, where;       // per word: its count in the window, its place in at[cnt]
std::vector<std::vector<int>> at;  // per count c >= 1: the words counted c times
int best = 0;                      // the largest count in the window

void add(int w) {
  int& c = cnt[static_cast<std::size_t>(w)];
  if (c > 0) {  // out of at[c]: the last word takes its place
    std::vector<int>& b = at[static_cast<std::size_t>(c)];
    const int last = b.back();
    b[static_cast<std::size_t>(where[static_cast<std::size_t>(w)])] = last;
    where[static_cast<std::size_t>(last)] = where[static_cast<std::size_t>(w)];
    b.pop_back();
  }
  ++c;
  if (static_cast<std::size_t>(c) >= at.size()) at.resize(static_cast<std::size_t>(c) + 1);
  where[static_cast<std::size_t>(w)] = static_cast<int>(at[static_cast<std::size_t>(c)].size());
  at[static_cast<std::size_t>(c)].push_back(w);
  best = std::max(best, c);
}

void remove(int w) {
  int& c = cnt[static_cast<std::size_t>(w)];
  std::vector<int>& b = at[static_cast<std::size_t>(c)];
  const int last = b.back();
  b[static_cast<std::size_t>(where[static_cast<std::size_t>(w)])] = last;
  where[static_cast<std::size_t>(last)] = where[static_cast<std::size_t>(w)];
  b.pop_back();
  --c;
  if (c > 0) {
    where[static_cast<std::size_t>(w)] = static_cast<int>(at[static_cast<std::size_t>(c)].size());
    at[static_cast<std::size_t>(c)].push_back(w);
  }
  while (best > 0 && at[static_cast<std::size_t>(best)].empty())
    --best;
}

bool answer(int t) {
  cnt.assign(MAX_M, 0);
  where.assign(MAX_M, 0);
  at.assign(2, {});
  best = 0;
  std::vector<int> idx(static_cast<std::size_t>(q));
  for (int i = 0; i < q; ++i)
    idx[static_cast<std::size_t>(i)] = i + 1;
  std::sort(idx.begin(), idx.end(), [](int a, int b) {
    const int ba = query[a].first / SQRT_N, bb = query[b].first / SQRT_N;
    return ba != bb                             ? ba < bb
           : query[a].second != query[b].second ? query[a].second < query[b].second
                                                : a < b;
  });
  std::vector<std::string> lines(static_cast<std::size_t>(q) + 1);
  int lo = 1, hi = 0;  // the window [lo, hi], empty
  for (const int i : idx) {
    const auto [l, r] = query[i];
    while (hi < r)
      add(A[++hi]);
    while (lo > l)
      add(A[--lo]);
    while (hi > r)
      remove(A[hi--]);
    while (lo < l)
      remove(A[lo++]);
    std::vector<int> words = at[static_cast<std::size_t>(best)];
    std::sort(words.begin(), words.end());
    std::string& line = lines[static_cast<std::size_t>(i)];
    line = std::to_string(best);
    for (const int w : words)
      line += ' ' + S[w];
    line += '\n';
  }
  char name[128];
  std::snprintf(name, sizeof name, "%s.%d.out", folder.c_str(), t);
  std::FILE* f = std::fopen(name, "w");
  if (f == nullptr) return false;
  static char buf[1 << 16];
  std::setvbuf(f, buf, _IOFBF, sizeof buf);
  for (int i = 1; i <= q; ++i)
    std::fputs(lines[static_cast<std::size_t>(i)].c_str(), f);
  return std::fclose(f) == 0;
}

}  // namespace

int main() {
  for (int t = FIRST_CASE; t <= LAST_CASE; ++t)
    if (!make_input(t) || !answer(t)) {
      std::perror(in);
      return 1;
    }
  return 0;
}
