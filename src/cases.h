// The case driver: the cases a run makes, the names of their files, the making of one case from
// the working state (state.h) into a folder, and a run of all of them on a pool of threads. Cost
// of a case: its reset, draws and answers; a run of j threads takes about the ten draws one after
// another plus the answering of the last case.
#pragma once

#include <string>

// The cases a run makes, in this order, and the names of their files.
constexpr int FIRST_CASE = 41;
constexpr int LAST_CASE = 50;
constexpr int CASES = LAST_CASE - FIRST_CASE + 1;
constexpr const char* IN_NAME = ".%d.in";    // input file of case %d
constexpr const char* OUT_NAME = ".%d.out";  // answer file of case %d

// Makes case t: writes ".t.in" and ".t.out" into folder ("" for the working folder). On failure
// returns false with the failing file's name in `in` and the system's reason in out_errno
// (out_file.h); the files of earlier cases are left as they are and no partial file of this case
// remains. Single-threaded: the files are renamed at their close (out_seq = -1).
bool make_case(int t, const std::string& folder);

// The line that reports the case make_case could not make, from `in` and out_errno:
// "test_case5: cannot write out/.43.out: No space left on device", or "test_case5: out of
// memory" when it was memory the C library could not get (ENOMEM, a stream's buffer).
std::string failure_message(const std::string& folder);

// The parts of make_case: draw_input resets the working state and draws the next case (the part
// that reads the random sequence and SET); write_input writes it as ".t.in"; make_input is both;
// make_answers answers the queries and writes ".t.out".
void draw_input();
bool write_input(int t, const std::string& folder);
bool make_input(int t, const std::string& folder);
bool make_answers(int t, const std::string& folder);

// Makes the ten cases into folder with `jobs` threads (the calling one and jobs - 1 more; fewer
// when the system cannot start them), 1 <= jobs <= CASES. The cases are drawn one at a time, in
// case order, from the one random sequence; each thread takes the next case, draws it when its
// turn comes, then answers it while the next ones are drawn. The files are renamed in the order
// of a one-thread run (.41.in, .41.out, .42.in, ...). On a failure the threads working on later
// files stop at once, and false is returned once every thread has ended: the files before the
// failed one are in place, no later one is, and no temporary file is left. Every thread started
// has ended when it returns.
bool make_all(const std::string& folder, int jobs);

// The line that reports the failure of make_all, as failure_message does.
std::string run_failure_message();

// The default number of threads: the machine's hardware threads, 1 to CASES.
int default_jobs();
