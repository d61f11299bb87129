// The checker of grade_case: a solution's output against the answer file, by tokens line by
// line. Runs of spaces and tabs separate tokens, a CR before the line feed and trailing blanks do
// not count, nor do empty lines at the end; every other difference does. Both files are read as
// streams: time O(size of both), memory two 64 KiB buffers whatever the lines' lengths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "results.h"

// What a comparison found: the grader's fault when a file could not be read (then nothing is
// known of the output), else where the output first differs from the answers, if it does (its
// lines cut to a readable length, at the same places on both sides).
struct Comparison {
  Error fault;                     // "cannot read the output back: ...", "cannot read the answer file: ..."
  std::optional<Difference> diff;  // none: the output is the answer
};

// Compares the output open on output_fd with the answers on answers_fd, both from their start
// (read with pread: the descriptors' offsets are left alone).
Comparison compare_files(int output_fd, int answers_fd);

// "line 17: read "3 ab cd", expected "3 ab"".
std::string describe(const Difference& d);
