// The command line of grade_case: its options, read into Options by one table (a row per
// option: its names, its value, what it sets and the message of a bad value), and the usage.
// Cost: one pass over the arguments.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "build.h"
#include "mutant_session.h"
#include "session.h"
#include "validation_plan.h"

struct Options {
  SessionOptions session;
  int jobs = 1;
  bool namespaces = true;
  bool confine = true;
  std::vector<std::string> allow_read;  // more paths a confined run may read
  std::vector<std::string> env;         // --env: NAME=VALUE, or NAME for the grader's own value
  uid_t run_uid = 60000;                // as root: the first of the runs' own users
  std::string solutions;                // the folder of solutions, or "" to grade a command
  std::string problem;                  // --problem: a problem package's folder, or ""
  bool memory_given = false;            // --memory-limit was given (it overrides a package's)
  bool output_given = false;            // --output-limit was given (it overrides a package's)
  std::string cases;      // --cases: the cases named (".43,.51"; a package's by label), or "" for all
  MutantOptions mutants;  // with a source: grade its mutants
  std::vector<std::string> command;
  BuildSettings build;
  ValidationOptions validation;        // how outputs are checked; the input validators
  bool quiet = false;                  // no notes on standard error
  bool validate = false;               // --validate: the input validators run on every case first
  bool hunt = false;                   // --hunt (with --mutants: into mutants.hunt)
  bool hunt_given = false;             // some --hunt-* option was given
  bool confinement = false;            // only print how runs would be confined
  bool help = false, version = false;  // only print the usage, or the version
  bool resolution_given = false;       // --time-resolution was given
};

// Reads the options into o; returns the exit status when the grader ends here (0 after --help
// or --version, 2 after a usage error, which it prints with the usage), nullopt when it goes on.
std::optional<int> parse_options(int argc, char** argv, Options& o);
