// The case sequence: name the input file, reset, write the sizes, set up the tree, draw the
// case, answer it, then write the answer file. A case costs its reset, its draws and its q
// window moves.
#include "cases.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "answers.h"
#include "freq_tree.h"
#include "generator.h"
#include "out_file.h"
#include "state.h"

bool make_input(int t, const std::string& folder) {
  std::snprintf(in, sizeof in, IN_NAME, t);
  if (!out_open(folder, in)) return false;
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

bool make_answers(int t, const std::string& folder) {
  answer_queries();
  std::snprintf(in, sizeof in, OUT_NAME, t);
  if (!out_open(folder, in)) return false;
  write_answers();
  return out_close();
}

bool make_case(int t, const std::string& folder) {
  return make_input(t, folder) && make_answers(t, folder);
}

std::string failure_message(const std::string& folder) {
  if (out_errno == ENOMEM) return "test_case5: out of memory\n";
  return "test_case5: cannot write " + out_path(folder, in) + ": " + std::strerror(out_errno) + "\n";
}
