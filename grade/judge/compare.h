// The checker of grade_case: a solution's output against the answer file, by tokens line by
// line. Runs of spaces and tabs separate tokens, a CR before the line feed and trailing blanks do
// not count, nor do empty lines at the end; every other difference does. Both files are read as
// streams: time O(size of both), memory two 64 KiB buffers whatever the lines' lengths.
#pragma once

#include <string>
#include <string_view>

struct Diff {
  bool same = true;
  bool failed = false;   // a file could not be read: nothing is known of the output
  std::string error;     // then what could not be read, and why
  long long line = 0;    // 1-based line of the first difference
  std::string read;      // that line of the output, or "end of output", cut to a readable length
  std::string expected;  // that line of the answers, or "end of answers", cut at the same places
};

// Compares the output open on output_fd with the answers on answers_fd, both from their start
// (read with pread: the descriptors' offsets are left alone).
Diff compare_files(int output_fd, int answers_fd);

// "line 17: read "3 ab cd", expected "3 ab"".
std::string describe(const Diff& d);
