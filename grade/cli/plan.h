// The planning of a grading: everything that can stop it is checked before the first case runs
// (the cases, the report's and page's paths, the solutions and their builds, the cache, what the
// runs may read, as root whether the runs' users can start the programs), and what it needs is
// found. The options are read, never written: the plan is a value of its own, from which the
// sandbox's wish, the builds and the sessions' options are made. Cost: a stat or two per file
// named, a listing of the folder of solutions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "build.h"
#include "kernel_setting.h"
#include "mutant_session.h"
#include "options.h"
#include "problem.h"
#include "programs.h"
#include "results.h"
#include "sandbox.h"
#include "solution_folder.h"

// What a grading needs, found and checked. Move-only: the mutants' plan owns the builds' folder.
struct Plan {
  SessionOptions session;               // the options' own, with the cases found or named
  BuildSettings build;                  // the options' build settings, with the cache, -j, the confinement
  std::vector<std::string> allow_read;  // --allow-read, with the cache and a Python program's folder
  Program program;                      // command mode: the program that runs (found, or a build's)
  SolutionFolder folder;                // folder mode: the solutions
  std::vector<BuildJob> jobs;           // the sources to build, before any run
  std::vector<std::size_t> built_for;   // the solution (in folder) of each job; none in command mode
  Failed cannot_start;                  // command mode: its program cannot start (its own failure)
  bool run_users = false;               // as root and confined: each run a user of its own
  std::optional<MutantPlan> mutants;    // --mutants: the planned grading of mutants
  PackageFormat package_format = PackageFormat::modern;  // --problem: its format's version
};

// Plans the grading of o into p, a new plan; an Error is a setup error: nothing runs.
[[nodiscard]] Error plan_grading(const Options& o, Plan& p);

// The sandbox's wish of a grading: the ways of running and confinement asked for, and what the
// kernel's test setting takes away.
SandboxWish sandbox_wish(const Options& o, const KernelSetting& kernel, bool run_users);

// The sandbox's wish of a planned grading: sandbox_wish's, with what a confined run may read.
SandboxWish planned_wish(const Options& o, const KernelSetting& kernel, const Plan& p);

// What a confined run may read besides the system's folders: the solutions' own files, what
// --allow-read adds and the plan's builds. (The outputs have no names, and the grader's
// descriptors are out of a confined run's reach: Landlock keeps /proc/PID/fd of processes outside
// its domain closed to it.)
std::vector<std::string> readable_paths(const Plan& p);
