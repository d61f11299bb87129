// The planning of a grading: everything that can stop it is checked before the first case runs
// (the cases, the report's and page's paths, the solutions and their builds, the cache, what the
// runs may read, as root whether the runs' users can start the programs), and what it needs is
// found. Cost: a stat or two per file named, a listing of the folder of solutions.
#pragma once

#include <string>
#include <vector>

#include "build.h"
#include "kernel_setting.h"
#include "options.h"
#include "programs.h"
#include "results.h"
#include "sandbox.h"
#include "solution_folder.h"

// What a grading needs, found and checked. Not copied: built_for points into folder.
struct Plan {
  Plan() = default;
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  Program program;                   // command mode: the program that runs (found, or a build's)
  SolutionFolder folder;             // folder mode: the solutions
  std::vector<BuildJob> jobs;        // the sources to build, before any run
  std::vector<Solution*> built_for;  // the solution of each job (none in command mode)
  Failed cannot_start;               // command mode: its program cannot start (its own failure)
  bool run_users = false;            // as root and confined: each run a user of its own
};

// Plans the grading of o into p (o gains what the plan adds: the builds' settings, the folders
// the runs may read); an Error is a setup error: nothing runs.
[[nodiscard]] Error plan_grading(Options& o, Plan& p);

// The sandbox's wish of a grading: the ways of running and confinement asked for, and what the
// kernel's test setting takes away.
SandboxWish sandbox_wish(const Options& o, const KernelSetting& kernel, bool run_users);

// What a confined run may read besides the system's folders: the solutions' own files and what
// --allow-read adds. (The outputs have no names, and the grader's descriptors are out of a
// confined run's reach: Landlock keeps /proc/PID/fd of processes outside its domain closed to it.)
std::vector<std::string> readable_paths(const Options& o, const Plan& p);
