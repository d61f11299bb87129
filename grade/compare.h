// The checker of grade_case: a solution's output against the answer file, by tokens line by
// line. Runs of spaces and tabs separate tokens, a CR before the line feed and trailing blanks do
// not count, nor do empty lines at the end; every other difference does. Cost O(size of both).
#pragma once

#include <string>

struct Diff {
  bool same = true;
  long long line = 0;    // 1-based line of the first difference
  std::string read;      // that line of the output, or "end of output", cut to a readable length
  std::string expected;  // that line of the answers, or "end of answers", cut at the same places
};

// Compares the two texts.
Diff compare_texts(const std::string& output, const std::string& answers);

// "line 17: read "3 ab cd", expected "3 ab"".
std::string describe(const Diff& d);
