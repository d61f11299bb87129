// The steps of a case: the reset for the fixed sizes, the draw, and the input file's lines.
#include "cases.h"

#include <cassert>
#include <cstdio>

#include "out_file.h"

namespace {

// The sizes of every case: n positions, m words, q queries.
constexpr int CASE_LENGTH = 40000;
constexpr int CASE_WORDS = 40000;
constexpr int CASE_QUERIES = 5000;

}  // namespace

std::string case_file_name(const char* pattern, int t) {
  assert(FIRST_CASE <= t && t <= LAST_CASE);
  char name[16];
  std::snprintf(name, sizeof name, pattern, t);
  return name;
}

void draw_input(CaseState& state, CaseDraws& draws) {
  state.reset(CASE_LENGTH, CASE_WORDS, CASE_QUERIES);
  draw_case(state, draws);
}

void write_input(const CaseState& state, OutFile& out) {
  out.put_int(state.length);
  out.put_char(' ');
  out.put_int(state.word_count);
  out.put_char(' ');
  out.put_int(state.query_count);
  out.put_char('\n');
  write_case(state, out);
}

bool make_input(CaseState& state, CaseDraws& draws, int t, const std::string& folder, OutFile& out) {
  draw_input(state, draws);
  if (!out.open(folder, case_file_name(IN_NAME, t))) return false;
  write_input(state, out);
  return out.close();
}
