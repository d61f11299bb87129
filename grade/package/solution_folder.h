// A problem's folder of solutions: one subfolder per expected outcome (accepted/, wrong_answer/,
// ...), each source (a file of a known language, or a folder of them) or executable regular file
// (a binary, or a script with #!) in it one solution (one that cannot be built or started here
// too: a row that says why), and an optional submissions.yaml whose keys replace a folder's rule
// (a folder's own name) or add rules (every other glob, and the secret data's keys under any).
// Read once,
// before anything runs: every error is found then. Cost: one listing and stat per file, and every
// glob against every name.
#pragma once

#include <string>
#include <vector>

#include "languages.h"
#include "programs.h"
#include "results.h"
#include "submissions.h"

struct Solution {
  std::string name;  // its path under the folder: "accepted/direct"
  std::string file;  // its path: a program, a source or a folder of sources
  Expectation expectation;
  std::optional<Source> source;    // a source, built before the grading
  Program program;                 // what runs (for a source: set once it is built)
  std::optional<BuildNote> build;  // a source, once built
};

struct SolutionFolder {
  std::vector<Solution> solutions;  // the default subfolders in their order, then the others, by name
  // Files that are not solutions (sources, notes), by name, each with why.
  std::vector<std::pair<std::string, std::string>> skipped;
  // What submissions.yaml asks that this grading cannot check, one line for each kind, with where
  // ("FILE:3:5: no case graded here is a sample ...").
  std::vector<std::string> notes;
};

// Reads `folder` into f; an error for an unknown subfolder (one that no glob names), a
// submissions.yaml that cannot be read, or no solution. A program that cannot be started here
// (programs.h) or a source of a language not built here is a solution whose build says why
// (not_graded), and is not run.
// What becomes of a subfolder that is no default one and that no key names: an error, or (in a
// legacy package, whose format knows only its own folders and passes over the rest) skipped.
enum class UnknownFolders { refuse, skip };

// A problem package's submissions/ is read with TestData::package: its test-group keys hold over
// the cases they name.
[[nodiscard]] Error read_solution_folder(const std::string& folder, SolutionFolder& f,
                                         TestData data = TestData::folder_of_cases,
                                         UnknownFolders unknown = UnknownFolders::refuse);

// What the build of one source given alone (not in a --solutions folder) may read besides its own
// files, for the headers it shares with other solutions: the folder above the source's when that
// is a default subfolder of a folder of solutions (accepted/, ...), else the source's own; never
// one the cases are in. Appended to `readable` (nothing when both hold the cases).
[[nodiscard]] Error add_shared_folder(const std::string& source_folder, const std::string& cases,
                                      std::vector<std::string>& readable);
