// A grading session: one command on the cases (the ten, and any added), or a problem's folder of solutions
// with their expected outcomes and a time limit derived from those that may not get TLE. Prints as it goes (a
// line per case, or a matrix row per solution) and keeps everything for the JSON report.
#pragma once

#include <string>
#include <vector>

#include "case_runner.h"
#include "limit_policy.h"
#include "programs.h"
#include "results.h"
#include "solution_folder.h"

struct SessionOptions {
  std::string dir = ".";
  std::vector<int> cases;  // the numbers of the cases to grade, ascending (found or named)
  // The same cases with their labels and files: a folder's ".N" (numbered_cases), or a problem
  // package's in the format's order. Empty: those of dir by number.
  std::vector<TestCase> case_list;
  std::optional<PackageValidation> package;  // a problem package's grading: its validation as read
  double ac_factor = 2.0;                    // a derived limit is at least this times the slowest lower bound
  double tle_factor = 1.5;  // a solution that must exceed the limit is stopped at this times it
  Limits lim;
  bool time_given = false;
  double resolution = 0.1;           // seconds: a derived limit is a multiple of it
  std::string report;                // the JSON report's path, or ""
  std::string html;                  // the page's path, or ""
  ConfinementReport confinement;     // how every run is confined
  std::vector<std::string> command;  // a single command as typed (its program may be a build's)
};

// How a grading ended, for the command line to print, report and turn into a status.
struct GradingOutcome {
  GradingRecord session;  // what was graded, for the report
  // Done; or an ending signal stopped it (every run ended, the progress line erased: main ends
  // the grader by it); or the grader's own fault, or a setup error found while grading.
  Outcome end;
  std::string advice;            // what to do about the fault, a line of its own ("" for none)
  bool with_report = true;       // the report is written (a setup error before any result: none)
  bool not_as_expected = false;  // some case not OK, or some solution not as expected
};

// Grades one command. A solution that cannot start is a fault (its record says why). An ending
// signal stops the runs and is the outcome. A program built from source comes with its build,
// and one that did not build is not run (not as expected, not a fault).
GradingOutcome grade_single(const SessionOptions& o, CaseRunner& runner, const Program& p,
                            const std::optional<BuildNote>& build = std::nullopt);

// Grades every solution of f against what it must get (with no given limit, the limit derived
// by limit_policy's rules). An ending signal stops the runs and is the outcome.
GradingOutcome grade_folder(const SessionOptions& o, CaseRunner& runner, const SolutionFolder& f);
