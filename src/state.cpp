// The working state, defined once with its initial values, and its reset between cases (about
// 2.5 MB of zeroing, the lists emptied with their storage kept).
#include "state.h"

#include <cstring>

#include "word_set.h"

thread_local std::pair<int, int> query[MAX_Q];
thread_local std::pair<std::pair<int, int>, int> order[MAX_Q];
thread_local std::string S[MAX_M];
std::string ss;
thread_local std::vector<int> V[2];
thread_local std::vector<int> ans1[MAX_Q];
std::uint64_t SET[SET_SLOTS];

thread_local char in[100];
thread_local int n;
thread_local int q;
thread_local int A[MAX_N];
thread_local int ids = 1;
// About n / sqrt(q) for n = 40000 and q = 5000 (40000 / 70.7 = 566): the width that balances the
// left bound's moves within a block (q * SQRT_N) against the right bound's sweeps (n * n / SQRT_N).
const int SQRT_N = 550;
thread_local int id[MAX_NODES];
thread_local int ans[MAX_Q];

void reset_state() {
  std::memset(A, 0, sizeof A);
  std::memset(ans, 0, sizeof ans);
  ids = 1;
  std::memset(id, 0, sizeof id);
  set_clear();
  for (int i = 0; i < MAX_Q; ++i) {
    query[i] = {0, 0};
    order[i] = {{0, 0}, 0};
  }
  V[1].clear();
  for (auto& list : ans1)
    list.clear();
}
