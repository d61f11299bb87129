// The validation of a grading as the command line asks for it: how outputs are checked (the
// default validator's flags, a custom output validator) and which input validators run first.
// Validators are sources built as solutions are (and cached), or programs run as they are; the
// plan is made before anything runs, so a validator that cannot be built stops the grading
// before the first case. Cost: a build plan (a hash of the sources) per validator.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "build.h"
#include "output_check.h"
#include "programs.h"
#include "results.h"

struct ValidationOptions {
  bool flags_given = false;                   // --validator-flags was given
  std::vector<std::string> flag_words;        // its words: the default validator's, or passed to a custom one
  TokenRules rules;                           // the default validator's, read from them
  std::string output_validator;               // --output-validator SOURCE, or ""
  std::vector<std::string> input_validators;  // --input-validator SOURCE, each
};

// The options read together: the flag words as the default validator's (strictly) when no output
// validator is given; input validators only with `validate`, which needs one unless a package
// (`package`) brings its own. An Error is a usage error.
[[nodiscard]] Error read_validation(ValidationOptions& v, bool validate, bool package);

// How every case's output is checked: the line comparer unless a flag or a validator says
// otherwise; --validator-flags alone picks the default validator; with --output-validator, its
// words go to that program.
CaseChecks case_checks(const ValidationOptions& v);

// A validator planned: built from a source, or run as it is.
struct PlannedValidator {
  std::string path;                   // as given
  std::optional<BuildJob> job;        // a source's build
  Program program;                    // what runs (a build's once it is built)
  std::vector<std::string> readable;  // what its confined run may read: its own files
  std::string folder;                 // a source's folder, where it runs; else ""
};

struct ValidationPlan {
  std::optional<PlannedValidator> output;  // the custom output validator
  std::vector<PlannedValidator> inputs;    // the input validators, in the order given
  // The builds of every validator that is a source, output's first.
  std::vector<BuildJob> jobs() const;
  // The build cache made when some validator is compiled (before the runs' confinement is
  // built, as the solutions' is).
  [[nodiscard]] Error make_cache(const std::string& cache) const;
};

// Plans every validator of v with the grading's build settings; an Error (a source that cannot
// be built here, a program that cannot run) is a setup error.
[[nodiscard]] Error plan_validation(const ValidationOptions& v, const BuildSettings& s, ValidationPlan& p);

// The built validators' programs from the builds of p.jobs(), in their order; a validator that
// did not build is a setup error, with the compiler's first lines.
[[nodiscard]] Error take_built_validators(const BuildResults& b, ValidationPlan& p);

// The setup of the output validator's runs.
ValidatorSetup validator_setup(const PlannedValidator& v, bool confine, const std::vector<std::string>& env);
