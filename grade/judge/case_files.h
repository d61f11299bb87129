// The case files as the grader opens them: as files of their folder (no link followed out of it,
// no /proc file), never blocking (a FIFO in a case's place is refused, not waited on) and checked
// to be regular files after opening. Cost: an openat2 and fstat each.
#pragma once

#include <string>
#include <vector>

#include "results.h"

// Every file of the cases numbered `numbers` of dir can be opened and is a regular file; else the
// error line.
[[nodiscard]] Error check_case_files(const std::string& dir, const std::vector<int>& numbers);

// Opens a case file for reading into fd; "cannot read the answer file: ..." style errors name
// what (`what`) could not be read.
[[nodiscard]] Error open_case_file(const std::string& path, const std::string& what, int& fd);

// Opens the answer file of a case being judged into fd.
[[nodiscard]] inline Error open_answer(const std::string& path, int& fd) {
  return open_case_file(path, "the answer file", fd);
}
