// Answers by query index from the root of the frequency tree: the window walks the queries in
// key order, starting from the empty window (0, 0) that query[0] = order[0] stand for.
#include "answers.h"

#include <algorithm>
#include <cassert>

#include "freq_tree.h"
#include "out_file.h"
#include "state.h"

void answer_queries() {
  assert(0 <= q && q < MAX_Q);
  std::sort(order + 1, order + q + 1);
  for (int j = 1; j <= q; ++j) {
    if (out_stopped()) return;  // an earlier file of the run failed: this case is not written
    go_query(query[order[j - 1].second], query[order[j].second]);
    const int x = order[j].second;
    ans[x] = id[1];
    ans1[x].insert(ans1[x].end(), V[1].begin(), V[1].end());
    std::sort(ans1[x].begin(), ans1[x].end());
  }
}

void write_answers() {
  for (int i = 1; i <= q; ++i) {
    // Every query covers a position, so its list holds at least one word.
    assert(!ans1[i].empty());
    out_int(ans[i]);
    for (const int w : ans1[i]) {
      out_char(' ');
      out_str(S[w]);
    }
    out_char('\n');
  }
}
