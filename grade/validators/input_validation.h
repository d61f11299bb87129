// The input validators run on every case before any solution is graded, as the package format's
// tools do: each validator on each case's input (on its standard input), exit 42 meaning valid
// and anything else (another status, a signal, a limit) that the case is not confirmed valid.
// Every pair is run, so that one pass names every invalid case. A validator runs as a tool's step
// on the supervisor, confined to reading the system's folders and its own files, writing nothing,
// under the validation limits. Cost: one step per validator and case, one after the other.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "output_check.h"
#include "results.h"
#include "supervisor.h"

// The arguments of the input validators on each case (a group's input_validator_args, say): one
// set for every case, and any case's own in its place.
struct InputArgs {
  std::vector<std::string> fallback;
  std::map<int, std::vector<std::string>> own;  // by case number
  const std::vector<std::string>& of(int t) const {
    const auto it = own.find(t);
    return it == own.end() ? fallback : it->second;
  }
};

// A case some validator did not accept.
struct InvalidCase {
  int number = 0;
  std::string label;      // the case's, as printed (".43", "secret/group1/03-max")
  std::string validator;  // its path as given
  std::string why;        // "exit status 1: n is out of range", shown
};

struct InputValidation {
  Outcome end;                       // done, stopped by an ending signal, or the grader's fault
  std::vector<InvalidCase> invalid;  // in case order, then the validators' order
};

// Runs every validator (`names[k]` naming validators[k]) on the inputs of `cases`, each with that
// case's arguments. Precondition: the supervisor has no child going.
InputValidation validate_inputs(const std::vector<ValidatorSetup>& validators,
                                const std::vector<std::string>& names, const std::vector<TestCase>& cases,
                                Supervisor& sup, const InputArgs& args = {});

// "case .43 is not valid input for 'validate.py': exit status 1: n is out of range".
std::string describe(const InvalidCase& c);
