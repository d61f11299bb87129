// How a case's output is checked: the grader's own line comparer, the package format's default
// output validator with its flags, or a custom output validator program. A value per case, so
// that each case of a grading may carry rules of its own (a group's flags differ from another's);
// the flag words are read here, strictly, into those rules. Cost of a parse: one pass over the
// words.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "programs.h"
#include "results.h"

// The flags of the package format's default output validator.
struct TokenRules {
  bool case_sensitive = false;          // else ASCII letters compare up to case
  bool space_change_sensitive = false;  // else any run of whitespace is one separator
  double absolute = -1;                 // float tolerance, or < 0 for none
  double relative = -1;
  // Whether answer tokens that read as floats are compared as numbers.
  bool floats() const { return absolute >= 0 || relative >= 0; }
  bool operator==(const TokenRules& o) const {
    return case_sensitive == o.case_sensitive && space_change_sensitive == o.space_change_sensitive &&
           absolute == o.absolute && relative == o.relative;
  }
};

enum class CheckKind {
  lines,   // the grader's own: tokens line by line, case-sensitive (compare.h)
  tokens,  // the package format's default output validator (token_compare.h)
  custom,  // an output validator program (output_validator.h)
};

// One case's check.
struct OutputCheck {
  CheckKind kind = CheckKind::lines;
  TokenRules rules;                // tokens: its flags
  std::vector<std::string> words;  // custom: the arguments after input, answer and feedback folder
};

// The checks of a grading's cases: one for every case, and any case's own in its place.
struct CaseChecks {
  OutputCheck fallback;
  std::map<int, OutputCheck> own;    // by case number
  std::optional<Program> validator;  // the custom output validator, when some check is custom
  // The check of case t.
  const OutputCheck& of(int t) const {
    const auto it = own.find(t);
    return it == own.end() ? fallback : it->second;
  }
};

// The limits of a validator's run: the package format's defaults for validation.
struct ValidatorLimits {
  double seconds = 60;              // CPU time of each process (validation_time)
  double wall = 121;                // wall time of the whole run, twice that and a second
  long long memory = 2048LL << 20;  // address space of each process (validation_memory)
  long long output = 8LL << 20;     // each file it writes, standard output and error too
                                    // (validation_output)
};

// What every validator run of a grading shares.
struct ValidatorSetup {
  Program program;                    // the validator (a build's, or a script's interpreter)
  std::vector<std::string> readable;  // what it may read beside the system's: its own files
  std::string folder;                 // where it runs: its sources' folder (a script's paths are
                                      // relative to it), or "" for the feedback folder
  bool confine = true;                // Landlock and seccomp, as a solution's run has
  std::vector<std::string> env;       // its environment, "NAME=VALUE" each
  ValidatorLimits limits;
};

// Reads the default validator's flag words ("case_sensitive float_tolerance 1e-6") into rules,
// strictly: an unknown word, a tolerance without a number, a number that is not a finite float
// at least 0, a tolerance given twice, or float_tolerance beside another tolerance is an error
// naming the word and its place ("word 3, 'float_tolerance': ...").
[[nodiscard]] Error parse_validator_flags(const std::vector<std::string>& words, TokenRules& rules);

// The words of text split at whitespace.
std::vector<std::string> split_words(const std::string& text);

// Whether text, whole, reads as a finite float the way the default validator reads one (C's
// scanf %lf, so "1e" is 1 and "0x1p3" is 8; "inf", "nan" and what overflows are not floats).
bool read_float(const std::string& text, double& value);
