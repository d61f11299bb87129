// submissions/submissions.yaml of the problem-package format: globs over the solutions' names
// under the folder ("accepted/*", "*/slow_{a,b}.py"), each with the verdicts its solutions may
// and must get (over all cases, or under a key of the test data: sample, secret, secret/*),
// whether they count for the time limit, their language and entry point, and the format's
// informational keys (authors, model_solution). Read strictly with yaml-cpp: every error names
// its file:line:column, and no key is passed over unread. Matching costs O(glob x name) per brace
// expansion.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "expectations.h"
#include "results.h"

// permitted and required, each when given.
struct Requirement {
  std::optional<std::vector<Verdict>> permitted, required;
  bool given() const { return permitted || required; }
};

// One use_for_time_limit, and where it is ("file:line:column"), for the errors of a bound that
// its solution's rules contradict.
struct TimeLimitKey {
  TimeLimitUse use = TimeLimitUse::by_rules;
  std::string where;
};

struct GlobRule {
  std::string glob;
  Requirement own;  // the entry's own keys, over every case
  // Those under a key of the secret data (secret, secret/*): the cases graded are all secret, so
  // each holds over every case graded, as a rule of its own.
  std::vector<Requirement> secret;
  // A problem package's: every key of its test data (sample, secret, secret/group1, ...), each
  // with its requirement, held over the cases that key names.
  std::vector<std::pair<std::string, Requirement>> groups;
  std::vector<TimeLimitKey> time_limit;  // the entry's own and its secret keys', in the file's order
  std::string language;                  // "c", "cpp", "python3", or "" when not given
  std::string entrypoint;                // or "" when not given
};

struct SubmissionsFile {
  std::vector<GlobRule> rules;  // in the file's order
  // What the file asks that no grading here can check (what is asked of the samples, messages),
  // one line for each kind, with where.
  std::vector<std::string> notes;
};

// Whose test data the keys of test groups name: a folder of cases (all secret, in no group: a key
// of the secret data whole holds over every case, one of the samples over none, one of part of
// the secret data is refused), or a problem package's (each key over the cases it names).
enum class TestData { folder_of_cases, package };

// Reads the file at path into f.
[[nodiscard]] Error read_submissions_yaml(const std::string& path, SubmissionsFile& f,
                                          TestData data = TestData::folder_of_cases);

// Whether `name` ("accepted/direct") matches glob: `*` matches any run of bytes but '/', `?` one
// byte but '/', `{a,b}` either of its parts (nested braces too).
bool glob_matches(const std::string& glob, const std::string& name);
