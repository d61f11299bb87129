// submissions/submissions.yaml of the problem-package format: globs over the solutions' names
// under the folder ("accepted/*", "*/slow_{a,b}.py"), each with the verdicts its solutions may
// and must get, whether they count for the time limit, and their language and entry point. Read strictly with
// yaml-cpp: every error names its line. Matching costs O(glob x name) per brace expansion.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results.h"

struct GlobRule {
  std::string glob;
  std::optional<std::vector<Verdict>> permitted, required;  // when given
  std::optional<bool> for_time_limit;                       // use_for_time_limit, when given
  std::string language;                                     // "c", "cpp", "python3", or "" when not given
  std::string entrypoint;                                   // or "" when not given
};

// Reads the file at path into rules.
[[nodiscard]] Error read_submissions_yaml(const std::string& path, std::vector<GlobRule>& rules);

// Whether `name` ("accepted/direct") matches glob: `*` matches any run of bytes but '/', `?` one
// byte but '/', `{a,b}` either of its parts (nested braces too).
bool glob_matches(const std::string& glob, const std::string& name);
