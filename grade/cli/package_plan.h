// The planning of a problem package's grading (--problem): its problem.yaml and test data read,
// the session's limits set from them (a limit given on the command line stays), the package's
// verdict rules chosen, and the cases named by --cases (labels: "secret/g1/03,sample/1") picked
// out. Cost: that of reading the package's settings and listing its data/.
#pragma once

#include <string>

#include "options.h"
#include "problem.h"
#include "results.h"
#include "session.h"

// Sets s (the options' session, copied) for the package o.problem. An error for a package that
// cannot be read or is not pass-fail, and for a --cases label that is no case of it.
// Its format's version goes to `format`.
[[nodiscard]] Error plan_package(const Options& o, SessionOptions& s, PackageFormat& format);

// The cases of `named` (labels separated by commas, as reports print them), in the package's
// order, each once. An error says which label, and where in the list, is not a case.
[[nodiscard]] Error package_cases_named(const std::vector<TestCase>& all, const std::string& named,
                                        std::vector<TestCase>& out);
