// A problem's folder of solutions: one subfolder per expected outcome (accepted/, wrong_answer/,
// ...), each executable regular file in it one solution (a binary, or a script with #!), and an
// optional submissions.yaml whose globs add rules. Read once, before anything runs: every error
// is found then. Cost: one listing and stat per file, and every glob against every name.
#pragma once

#include <string>
#include <vector>

#include "results.h"

struct Solution {
  std::string name;  // its path under the folder: "accepted/direct"
  std::string file;  // the path to run
  Expectation expectation;
};

struct SolutionFolder {
  std::vector<Solution> solutions;  // the default subfolders in their order, then the others, by name
  // Files that are not solutions (sources, notes), by name, each with why.
  std::vector<std::pair<std::string, std::string>> skipped;
};

// Reads `folder` into f; an error for an unknown subfolder (one that no glob names), a solution
// that cannot be started (programs.h), a submissions.yaml that cannot be read, or no solution.
[[nodiscard]] Error read_solution_folder(const std::string& folder, SolutionFolder& f);
