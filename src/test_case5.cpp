// The working state and the case sequence: name the input file, reset, write the sizes, set up
// the tree, draw the case, answer it, then write the answer file. A case costs about 2.5 MB of
// zeroing, its draws and its q window moves.
#include "test_case5.h"

#include <cstdio>
#include <cstring>

#include "answers.h"
#include "freq_tree.h"
#include "generator.h"
#include "out_file.h"
#include "word_set.h"

std::pair<int, int> query[MAX_Q];
std::pair<std::pair<int, int>, int> order[MAX_Q];
std::string S[MAX_M];
std::string ss;
std::vector<int> V[2];
std::vector<int> ans1[MAX_Q];
std::uint64_t SET[SET_SLOTS];

char in[100];
std::string folder;
int n;
int q;
int A[MAX_N];
int ids = 1;
// About n / sqrt(q) for n = 40000 and q = 5000 (40000 / 70.7 = 566): the width that balances the
// left bound's moves within a block (q * SQRT_N) against the right bound's sweeps (n * n / SQRT_N).
const int SQRT_N = 550;
int id[MAX_NODES];
int ans[MAX_Q];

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

bool make_input(int t) {
  std::snprintf(in, sizeof in, IN_NAME, t);
  if (!out_open((folder + in).c_str())) return false;
  reset_state();
  n = 40000;
  const int m = 40000;
  q = 5000;
  out_int(n);
  out_char(' ');
  out_int(m);
  out_char(' ');
  out_int(q);
  out_char('\n');
  tree_setup(m);
  gen_case(m);
  return out_close();
}

bool make_answers(int t) {
  answer_queries();
  std::snprintf(in, sizeof in, OUT_NAME, t);
  if (!out_open((folder + in).c_str())) return false;
  write_answers();
  return out_close();
}

bool make_case(int t) {
  return make_input(t) && make_answers(t);
}
