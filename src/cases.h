// The case driver: the cases a run makes, the names of their files, the steps of one case on a
// thread's CaseState, and a run of all of them on a pool of threads, each thread with a state of
// its own. Cost of a case: its reset, draws and answers; a run of j threads takes about the ten
// draws one after another plus the answering of the last case.
#pragma once

#include <string>

#include "case_state.h"

// The cases a run makes, in this order, and the names of their files.
constexpr int FIRST_CASE = 41;
constexpr int LAST_CASE = 50;
constexpr int CASES = LAST_CASE - FIRST_CASE + 1;
constexpr const char* IN_NAME = ".%d.in";    // input file of case %d
constexpr const char* OUT_NAME = ".%d.out";  // answer file of case %d

// The steps of a case, each on the calling thread's state: draw_input resets it and draws the
// next case (the part that reads the random sequence and the driver's word set, so only the
// thread whose turn it is calls it); write_input writes the case as ".t.in" into folder ("" for
// the working folder); make_input is both; make_answers answers the queries and writes ".t.out".
// A write returns false on failure, with the system's reason in out_errno (out_file.h) and no
// partial file left.
void draw_input(CaseState& state);
bool write_input(const CaseState& state, int t, const std::string& folder);
bool make_input(CaseState& state, int t, const std::string& folder);
bool make_answers(CaseState& state, int t, const std::string& folder);

// Makes the ten cases into folder with `jobs` threads (the calling one and jobs - 1 more; fewer
// when the system cannot start them or give them their states), 1 <= jobs <= CASES, each thread
// on a CaseState of its own. The cases are drawn one at a time, in case order, from the one random
// sequence; each thread takes the next case, draws it when its turn comes, then answers it while
// the next ones are drawn. The files are renamed in the order of a one-thread run (.41.in,
// .41.out, .42.in, ...). On a failure the threads working on later files stop at once, and false
// is returned once every thread has ended: the files before the failed one are in place, no later
// one is, and no temporary file is left. Every thread started has ended when it returns. Memory
// for the calling thread's own state comes from operator new (whose handler, in test_case5, ends
// the run).
bool make_all(const std::string& folder, int jobs);

// The line that reports the failure of make_all, from the run's earliest failed file:
// "test_case5: cannot write out/.43.out: No space left on device", or "test_case5: out of
// memory" when it was memory the C library could not get (ENOMEM, a stream's buffer).
std::string run_failure_message();

// The default number of threads: the machine's hardware threads, 1 to CASES.
int default_jobs();
