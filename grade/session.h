// A grading session: one command on the ten cases, or a problem's folder of solutions with their
// expected outcomes and a time limit derived from the accepted ones. Prints as it goes (a line
// per case, or a matrix row per solution) and keeps everything for the JSON report.
#pragma once

#include <string>
#include <vector>

#include "programs.h"
#include "results.h"
#include "runner.h"
#include "solution_folder.h"

struct SessionOptions {
  std::string dir = ".";
  Limits lim;
  bool time_given = false;
  double resolution = 0.1;           // seconds: a derived limit is a multiple of it
  std::string report;                // the JSON report's path, or ""
  Confined confinement;              // how every run is confined
  std::vector<std::string> command;  // a single command as typed (its program may be a build's)
};

// Grades one command; returns the exit status (0 all OK, 1 some case not, 2 a FAIL or a run that
// could not be started). An ending signal stops the runs and ends the grader by that signal.
// A program built from source comes with its build, and one that did not build is not run (1).
int grade_single(const SessionOptions& o, Runner& runner, const Program& p,
                 const std::optional<BuildNote>& build = std::nullopt);

// Grades every solution of f; returns 0 when each got what its folder expects, 1 when some did
// not, 2 for a solution that could not be started or a grader fault. An ending signal stops the
// runs and ends the grader by that signal.
int grade_folder(const SessionOptions& o, Runner& runner, const SolutionFolder& f);

// The time limit derived from the slowest CPU time of the solutions that may not get TLE: the
// smallest multiple of `resolution` seconds at least twice it (at least one).
double derived_limit(double slowest, double resolution = 0.1);
