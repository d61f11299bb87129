// Helpers of grade_case's tests: tiny cases, the marks that solutions leave (a file per pid).
#pragma once

#include <string>
#include <vector>

#include "support.h"

// Cases whose input and answer are one line, the case's number: a solution answers one by
// copying it, so these cases test the grader and not the solution's speed.
inline void make_tiny_cases(const std::string& dir) {
  for (int t = 41; t <= 50; ++t) {
    write_file(dir + "/." + std::to_string(t) + ".in", std::to_string(t) + "\n");
    write_file(dir + "/." + std::to_string(t) + ".out", std::to_string(t) + "\n");
  }
}

// The printed lines without those of the first pass of a derived limit ("first pass: ..."), and
// how many of those there were.
inline std::vector<std::string> after_first_pass(const std::string& out, std::size_t* first_pass = nullptr) {
  std::vector<std::string> lines;
  std::size_t n = 0;
  for (const std::string& line : split_lines(out)) {
    if (line.rfind("first pass: ", 0) == 0)
      ++n;
    else
      lines.push_back(line);
  }
  if (first_pass != nullptr) *first_pass = n;
  return lines;
}

// The pids named by the files of `folder` (the tests' solution marks itself there).
inline std::vector<int> marked(const std::string& folder) {
  std::vector<int> pids;
  for (const auto& name : list_dir(folder))
    if (name.find_first_not_of("0123456789") == std::string::npos) pids.push_back(std::stoi(name));
  return pids;
}
