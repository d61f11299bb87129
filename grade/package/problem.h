// problem.yaml of a problem package, as this grader needs it: the format's version (legacy, or
// 2023-07 and later), its type (only pass-fail is graded: an interactive, multi-pass, scoring or
// submit-answer problem is refused with the reason), the submission limits with the format's
// defaults where it says nothing (memory 2048 MiB, output 8 MiB, a time resolution of 1 s, the
// time multipliers 2 and 1.5; legacy's time_multiplier 5 and time_safety_margin 2), and what it
// says of validation (legacy's validation and validator_flags). Read with yaml-cpp; an error names
// file:line:column. Keys this grader has no use for are passed over. Cost: one read of the file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results.h"

// The versions of the format: legacy (and legacy-icpc), or the newer ones (2023-07, its draft,
// 2025-09, draft), which share what is read here.
enum class PackageFormat { legacy, modern };

struct ProblemSettings {
  PackageFormat format = PackageFormat::legacy;
  std::string version = "legacy";    // problem_format_version as written
  std::optional<double> time_limit;  // seconds, when given (then it is not derived)
  double ac_to_time_limit = 2.0;     // the derived limit is at least this times the slowest lower bound
  double time_limit_to_tle = 1.5;    // and at most the fastest upper bound over this
  double time_resolution = 1.0;      // seconds: a derived limit is a multiple of it
  long long memory_mib = 2048;
  long long output_mib = 8;
  bool custom_validation = false;            // legacy validation: custom
  std::vector<std::string> validator_flags;  // legacy validator_flags, in words
};

// Reads the problem.yaml at path into p. An error for a file that cannot be read or parsed, a
// value of the wrong kind, and a type other than pass-fail (with which, and that only pass-fail
// problems are graded).
[[nodiscard]] Error read_problem_yaml(const std::string& path, ProblemSettings& p);

// The words of a flags string, split at white space ("case_sensitive  space_change_sensitive").
std::vector<std::string> flag_words(const std::string& flags);
