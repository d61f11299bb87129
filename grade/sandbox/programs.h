// Programs as the grader finds and starts them: the PATH search, whether a file is an executable
// regular file, and whether it can be started on this machine (an ELF binary for this machine, or
// a script whose #! line names an executable interpreter). Cost: a stat per PATH entry, one read
// of a file's first bytes.
#pragma once

#include <string>
#include <vector>

#include "results.h"

// A program and the arguments it is started with (argv[0] first).
struct Program {
  std::string exe;                // the file to exec
  std::vector<std::string> argv;  // never empty
};

// Whether path is a regular file that this user may execute.
bool executable_file(const std::string& path);

// Sets exe to the file that `name` runs: itself when it holds a '/', else the first executable
// regular file of that name on `path` (the grader's PATH when nullptr), searched as a shell does
// (an empty entry is the current folder). An error ("not found on PATH", the system's reason)
// when there is none. The one PATH search of the grader: commands, compilers and interpreters.
[[nodiscard]] Error find_program(const std::string& name, std::string& exe, const char* path = nullptr);

// Whether an executable file can be started here: an ELF binary of this machine's class, byte
// order and architecture, whole up to its program headers; or a script whose #! line names an
// executable file, with no CR after it (a script saved with CR LF line ends). Else why not.
[[nodiscard]] Error why_not_startable(const std::string& file);
