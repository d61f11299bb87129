// The cases a run makes, the names of their files, and the steps of one case on a thread's own
// CaseState and OutFile: the draw (the part that reads the run's CaseDraws, so only the thread
// whose turn it is calls it) and the writing of the input file. Cost of a case: its reset and
// its 0.55 million draws, then O(n + m + q) writes.
#pragma once

#include <string>

#include "case_state.h"
#include "generator.h"

class OutFile;

// The cases a run makes, in this order, and the names of their files.
constexpr int FIRST_CASE = 41;
constexpr int LAST_CASE = 50;
constexpr int CASES = LAST_CASE - FIRST_CASE + 1;
constexpr const char* IN_NAME = ".%d.in";    // input file of case %d
constexpr const char* OUT_NAME = ".%d.out";  // answer file of case %d

// The name of case t's file of `pattern` (IN_NAME or OUT_NAME): ".43.in". Needs FIRST_CASE <= t
// <= LAST_CASE.
std::string case_file_name(const char* pattern, int t);

// Resets the state for a case of the run's sizes and draws the next case from `draws`.
void draw_input(CaseState& state, CaseDraws& draws);

// Writes the whole input file of the drawn case into the open file: the sizes, then the case.
void write_input(const CaseState& state, OutFile& out);

// Draws the next case and writes it as ".t.in" into folder ("" for the working folder), a file
// renamed at its close: false on a failure, with the system's reason in out.error() and no
// partial file left.
bool make_input(CaseState& state, CaseDraws& draws, int t, const std::string& folder, OutFile& out);
