// A problem package's validation as a grading runs it: the output validator's program (the one
// program of output_validator/ or output_validators/), each case's check (the default validator
// with the flags its groups inherit, or the custom validator given the case's arguments), and
// the input validators of input_validators/ with each case's arguments. What the command line
// gives (--validator-flags, --output-validator, --input-validator) takes the package's place for
// every case. Read once, before anything is built: a malformed flag is found then, named by its
// case. Cost: one listing of each validators' folder and one parse of flags per case.
#pragma once

#include <string>
#include <vector>

#include "input_validation.h"
#include "output_check.h"
#include "results.h"
#include "validation_plan.h"

struct PackageChecks {
  ValidationOptions options;       // the validators to plan and build, as if given on the command line
  CaseChecks checks;               // each case's check
  InputArgs input_args;            // each case's input validators' arguments
  std::vector<std::string> notes;  // entries of input_validators/ that are not validators, each why
};

// The validation of package p over its cases, given the command line's (`given`, and whether
// --validate asks for the input validators). An Error is a setup error naming the case or folder.
[[nodiscard]] Error package_checks(const PackageValidation& p, const std::vector<TestCase>& cases,
                                   const ValidationOptions& given, bool validate, PackageChecks& out);
