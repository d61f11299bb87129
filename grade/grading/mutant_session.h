// A grading of mutants: the mutants of one accepted source are built beside the original by the
// build step of every source (its commands, limits and confinement), the original is graded
// first (it must be OK on every case), then every distinct mutant on every case under the same
// runner and limits, and the kill matrix is printed and reported. Cost: one build per mutant (-j
// at a time), then a run per case per distinct mutant.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "build.h"
#include "hunt_session.h"
#include "marks.h"
#include "mutant_report.h"
#include "runner.h"
#include "session.h"

struct MutantOptions {
  std::string source;                 // the accepted solution's source, C or C++
  std::optional<double> min_score;    // percent: exit status 1 below it
  BuildSettings build;                // how every text is built (by plan_mutant_build; no cache)
  BuildJob original;                  // the original's build, planned by plan_mutant_build
  std::string work_dir;               // the builds' folder, made by make_build_folder
  std::string equivalent;             // --equivalent: the setter's marks file, or ""
  std::vector<mutation::Mark> marks;  // its marks, read by plan_mutant_build
  HuntOptions hunt;                   // --hunt: look for cases that kill the survivors
};

// Checks what can be checked before anything runs and plans the builds by the settings of every
// build (their commands, limits, confinement): the source is C or C++ and can be read, its
// compiler and strip are on PATH, the marks file (when given) can be read and every line of it is a
// comment or a mark (an error names the first other line: FILE:LINE:COL). The builds may read the source's
// folder of solutions, for the headers it includes: the folder above when the source's is a default subfolder
// (accepted/,
// ...), else its own; not a folder the cases are in.
[[nodiscard]] Error plan_mutant_build(MutantOptions& m, const BuildSettings& s, const std::string& cases);

// Makes the folder of the builds under TMPDIR (else /tmp) into m.work_dir. It is made before the
// runs are confined, as the confinement grants what exists then; grade_mutants removes it.
[[nodiscard]] Error make_build_folder(MutantOptions& m);

// Removes the folder of the builds, for a grading that ends before grade_mutants.
void remove_build_folder(MutantOptions& m);

// How a grading of mutants ended. graded.session holds the original as its one solution;
// graded.failed is a score below --min-score; graded.fault a setup error (the original does not
// build or is not OK on some case) or the grader's own fault, and then there is no report.
struct MutantsOutcome {
  GradingOutcome graded;
  MutantAnalysis mutants;  // complete when graded.report
};

// Grades the mutants: the builds, then every case through the runner, printing as it goes; it
// never prints an error, writes the report or removes the builds' folder later than its return.
// An ending signal stops every compiler and run, removes the builds and ends the grader by that
// signal.
MutantsOutcome grade_mutants(const SessionOptions& o, Runner& runner, const MutantOptions& m);

// The report of a grading of mutants: the session's, with "mode": "mutants" and the "mutants"
// record.
nlohmann::ordered_json mutant_report_json(const MutantsOutcome& m);
