// Grading of one command on the ten cases of a folder: the checks that come before any run, and
// the loop that keeps up to N runs going, polls them every 5 ms and judges each as it ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run_case.h"
#include "verdict.h"

struct CaseResult {
  int t = 0;
  Run run;
  Verdict v;
};

// "" when every case file of dir is a regular file that can be opened (a FIFO is refused
// without blocking), else the error line.
std::string check_case_files(const std::string& dir);

// Whether path is a regular file that this user may execute.
bool executable_file(const std::string& path);

// The file that `name` runs: itself when it holds a '/', else the first executable regular file
// of that name on PATH, searched as a shell does (an empty entry is the current folder). "" with
// the reason in `error` when there is none.
std::string find_program(const std::string& name, std::string& error);

struct Grading {
  int signal = 0;     // an ending signal that stopped the grading; every run has been ended
  std::string error;  // a run that could not be started; every run has been ended
};

// Runs exe with argv on every case of dir, `jobs` at a time, calling done() as each case ends.
Grading grade_command(const std::string& exe, const std::vector<std::string>& argv, const std::string& dir,
                      const Limits& lim, int jobs, const std::function<void(const CaseResult&)>& done);

// Ends the grader by sig as if it had not been held (or with 128 + sig when that does not end it).
[[noreturn]] void raise_again(int sig);
