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
#include "case_runner.h"
#include "hunt_session.h"
#include "marks.h"
#include "mutant_report.h"
#include "scratch_folder.h"
#include "session.h"

// The mutants' options as given.
struct MutantOptions {
  std::string source;               // the accepted solution's source, C or C++
  std::optional<double> min_score;  // percent: exit status 1 below it
  std::string equivalent;           // --equivalent: the setter's marks file, or ""
  HuntOptions hunt;                 // --hunt-*: the hunt's settings (on: the plan's, from --hunt)
};

// A grading of mutants, planned: the options, how every text is built, the marks read, and the
// folder of the builds, which this plan alone owns (removed when it goes).
struct MutantPlan {
  MutantOptions given;
  BuildSettings build;                // how every text is built (no cache of the grader's)
  BuildJob original;                  // the original's build
  std::vector<mutation::Mark> marks;  // the marks file's marks
  ScratchFolder work;                 // the builds' folder, made by make_build_folder
};

// Checks what can be checked before anything runs and plans the builds by the settings of every
// build (their commands, limits, confinement): the source is C or C++ and can be read, its
// compiler and strip are on PATH, the marks file (when given) can be read and every line of it is a
// comment or a mark (an error names the first other line: FILE:LINE:COL). The builds may read the source's
// folder of solutions, for the headers it includes: the folder above when the source's is a default subfolder
// (accepted/,
// ...), else its own; not a folder the cases are in.
[[nodiscard]] Error plan_mutant_build(const MutantOptions& m, const BuildSettings& s,
                                      const std::string& cases, MutantPlan& into);

// Makes the folder of the builds under the builds' temporary folder, into p.work. It is made
// before the runs are confined, as the confinement grants what exists then.
[[nodiscard]] Error make_build_folder(MutantPlan& p);

// How a grading of mutants ended. graded.session holds the original as its one solution;
// graded.not_as_expected is a score below --min-score; graded.end a setup error (the original
// does not build or is not OK on some case) or the grader's own fault, and then there is no
// report, or an ending signal.
struct MutantsOutcome {
  GradingOutcome graded;
  MutantAnalysis mutants;  // complete when graded.with_report
};

// Grades the mutants: the builds, then every case through the runner, printing as it goes; it
// never prints an error or writes the report. An ending signal stops every compiler and run and
// is the outcome. Precondition: m.work holds a folder.
MutantsOutcome grade_mutants(const SessionOptions& o, CaseRunner& runner, const MutantPlan& m);

// The report of a grading of mutants: the session's, with "mode": "mutants" and the "mutants"
// record.
nlohmann::ordered_json mutant_report_json(const MutantsOutcome& m);
