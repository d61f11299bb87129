// The programs a grading runs once its sources are built: a value made from the plan and the
// builds' results, read by the sessions (the plan itself is never written). Cost: a copy of the
// folder's records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "build.h"
#include "plan.h"
#include "programs.h"
#include "results.h"
#include "solution_folder.h"

struct BuiltPrograms {
  Program program;                 // command mode: what runs (the plan's, or its build's with the
                                   // command's arguments)
  std::optional<BuildNote> build;  // command mode, a source: how it was built
  SolutionFolder folder;           // folder mode: the plan's solutions, each source's with its
                                   // program and build
  std::size_t compiled = 0;        // sources a compiler ran for
  std::size_t from_cache = 0;      // sources whose program (or errors) came from the cache
};

// The plan's programs with the builds' results, b.built[k] being the build of p.jobs[k]; the
// command's arguments after its first follow a built program's own. Precondition: b holds a
// result per job, and the builds ran to their end.
BuiltPrograms built_programs(const Plan& p, const std::vector<std::string>& command, const BuildResults& b);

// "built 3 sources: 2 compiled, 1 from the cache\n", or nullopt when nothing was built.
std::optional<std::string> built_line(const BuiltPrograms& b);
