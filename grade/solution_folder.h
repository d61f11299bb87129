// A problem's folder of solutions: one subfolder per expected outcome (accepted/, wrong_answer/,
// ...), each executable regular file in it one solution (a binary, or a script with #!). Read
// once, before anything runs: every error is found then. Cost: one listing and stat per file.
#pragma once

#include <string>
#include <vector>

#include "results.h"

struct Solution {
  std::string name;  // its path under the folder: "accepted/direct"
  std::string file;  // the path to run
  const Expectation* e = nullptr;
};

struct SolutionFolder {
  std::vector<Solution> solutions;   // accepted/ first, then the other kinds in their order, by name
  std::vector<std::string> skipped;  // files that are not solutions (sources, notes), by name
};

// Reads `folder` into f; an error for an unknown subfolder, a solution that cannot be started
// (programs.h), or no solution at all.
[[nodiscard]] Error read_solution_folder(const std::string& folder, SolutionFolder& f);
