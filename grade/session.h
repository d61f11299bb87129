// A grading session: one command on the ten cases, or a problem's folder of solutions with their
// expected outcomes and a time limit derived from the accepted ones. Prints as it goes (a line
// per case, or a matrix row per solution) and keeps everything for the JSON report.
#pragma once

#include <string>
#include <vector>

#include "expectations.h"
#include "grading.h"
#include "solution_folder.h"

struct SolutionRecord {
  std::string name;                // under the folder, or the command as typed
  const Expectation* e = nullptr;  // what its folder expects; none for a single command
  std::vector<CaseResult> cases;   // in case order
  std::vector<bool> close;         // per case: TLE under the bound it ran with (1.5 x the limit)
  Outcome outcome;
  std::vector<std::string> warnings;  // close to the limit: do not change the status
  double slowest = 0;                 // CPU seconds on its slowest case
  int slowest_case = 0;
  long long peak = 0;  // bytes, on its largest case
};

struct TimeLimit {
  double seconds = 2.0;
  std::string how = "default";  // "default", "given" or "derived"
  std::string from;             // derived: the slowest accepted solution, its case and time
  int from_case = 0;
  double from_cpu = 0;
};

struct Session {
  std::string dir;
  Limits lim;
  TimeLimit time;
  std::vector<SolutionRecord> solutions;
};

struct SessionOptions {
  std::string dir = ".";
  Limits lim;
  bool time_given = false;
  int jobs = 1;
  std::string report;  // the JSON report's path, or ""
};

// Grades one command; returns the exit status (0 all OK, 1 some case not, 2 a FAIL or a run that
// could not be started). An ending signal stops the runs and ends the grader by that signal.
int grade_single(const SessionOptions& o, const std::string& exe, const std::vector<std::string>& command);

// Grades every solution of f; returns 0 when each got what its folder expects, 1 when some did
// not, 2 for a grader fault. An ending signal stops the runs and ends the grader by that signal.
int grade_folder(const SessionOptions& o, const SolutionFolder& f);

// The time limit derived from the slowest accepted CPU time: twice it, rounded up to a tenth of
// a second (at least 0.1 s).
double derived_limit(double slowest);
