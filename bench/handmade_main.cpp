// The hand-written yardstick of the performance table: the same ten cases, drawn and their input
// files written by the project's own generator, answered by a plain offline method of its own:
// the queries in the same block order, one window of counts with a bucket of words per count
// (so the largest count and its words are known at every step), the answers formatted into a
// buffer and written with stdio, not synced. Its files are byte for byte test_case5's.
// Cost: O(1) per window move, plus sorting each answer's words.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "case_state.h"
#include "cases.h"
#include "out_file.h"

namespace {

std::vector<int> cnt, where;       // per word: its count in the window, its place in at[cnt]
std::vector<std::vector<int>> at;  // per count c >= 1: the words counted c times
int best = 0;                      // the largest count in the window

// Moves w out of the bucket of its count, the bucket's last word taking its place. O(1).
void take_out(int w) {
  std::vector<int>& b = at[static_cast<std::size_t>(cnt[static_cast<std::size_t>(w)])];
  const int last = b.back();
  b[static_cast<std::size_t>(where[static_cast<std::size_t>(w)])] = last;
  where[static_cast<std::size_t>(last)] = where[static_cast<std::size_t>(w)];
  b.pop_back();
}

// Puts w into the bucket of its count, which must be at least 1.
void put_in(int w) {
  const auto c = static_cast<std::size_t>(cnt[static_cast<std::size_t>(w)]);
  if (c >= at.size()) at.resize(c + 1);
  where[static_cast<std::size_t>(w)] = static_cast<int>(at[c].size());
  at[c].push_back(w);
}

void add(int w) {
  if (cnt[static_cast<std::size_t>(w)] > 0) take_out(w);
  ++cnt[static_cast<std::size_t>(w)];
  put_in(w);
  best = std::max(best, cnt[static_cast<std::size_t>(w)]);
}

void remove(int w) {
  take_out(w);
  if (--cnt[static_cast<std::size_t>(w)] > 0) put_in(w);
  while (best > 0 && at[static_cast<std::size_t>(best)].empty())
    --best;
}

bool answer(const CaseState& c, int t) {
  const int q = c.query_count;
  cnt.assign(MAX_M, 0);
  where.assign(MAX_M, 0);
  at.assign(2, {});
  best = 0;
  std::vector<int> idx(static_cast<std::size_t>(q));
  for (int i = 0; i < q; ++i)
    idx[static_cast<std::size_t>(i)] = i + 1;
  std::sort(idx.begin(), idx.end(), [&c](int a, int b) {
    const Window x = c.queries[a], y = c.queries[b];
    const int ba = x.left / BLOCK_WIDTH, bb = y.left / BLOCK_WIDTH;
    return ba != bb ? ba < bb : x.right != y.right ? x.right < y.right : a < b;
  });
  std::vector<std::string> lines(static_cast<std::size_t>(q) + 1);
  int lo = 1, hi = 0;  // the window [lo, hi], empty
  for (const int i : idx) {
    const auto [l, r] = c.queries[i];
    while (hi < r)
      add(c.word_at[++hi]);
    while (lo > l)
      add(c.word_at[--lo]);
    while (hi > r)
      remove(c.word_at[hi--]);
    while (lo < l)
      remove(c.word_at[lo++]);
    std::vector<int> words = at[static_cast<std::size_t>(best)];
    std::sort(words.begin(), words.end());
    std::string& line = lines[static_cast<std::size_t>(i)];
    line = std::to_string(best);
    for (const int w : words)
      line += ' ' + c.word_text[w];
    line += '\n';
  }
  char name[128];
  std::snprintf(name, sizeof name, ".%d.out", t);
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
  const auto state = std::make_unique<CaseState>();
  const auto draws = std::make_unique<CaseDraws>();
  const auto out = std::make_unique<OutFile>();
  for (int t = FIRST_CASE; t <= LAST_CASE; ++t) {
    if (!make_input(*state, *draws, t, "", *out)) {
      std::fprintf(stderr, "handmade: cannot write the input of case %d: %s\n", t,
                   std::strerror(out->error()));
      return 1;
    }
    if (!answer(*state, t)) {
      std::fprintf(stderr, "handmade: cannot write the answers of case %d: %s\n", t, std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
