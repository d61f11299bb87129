// The case driver: the cases a run makes, the names of their files, and the making of one case
// from the working state (state.h) into a folder. Cost of a case: its reset, draws and answers.
#pragma once

#include <string>

// The cases a run makes, in this order, and the names of their files.
constexpr int FIRST_CASE = 41;
constexpr int LAST_CASE = 50;
constexpr const char* IN_NAME = ".%d.in";    // input file of case %d
constexpr const char* OUT_NAME = ".%d.out";  // answer file of case %d

// Makes case t: writes ".t.in" and ".t.out" into folder ("" for the working folder). On failure
// returns false with the failing file's name in `in` and the system's reason in out_errno
// (out_file.h); the files of earlier cases are left as they are and no partial file of this case
// remains.
bool make_case(int t, const std::string& folder);

// The line that reports the case make_case could not make, from `in` and out_errno:
// "test_case5: cannot write out/.43.out: No space left on device", or "test_case5: out of
// memory" when it was memory the C library could not get (ENOMEM, a stream's buffer).
std::string failure_message(const std::string& folder);

// The two halves of make_case: the reset, the draws and ".t.in"; then the answers and ".t.out".
bool make_input(int t, const std::string& folder);
bool make_answers(int t, const std::string& folder);
