// The second runs that make a kill a fact: a program's first runs on some cases, the original's
// on the same cases, and for every case where the original was OK and the first run was not, one
// more run there under the same limits, the two ruled by rule_kill; for a sanitizer build, the two
// are a kill when both report the same kind of error. Cost: one grade of the runner over the
// cases to check (none when there are none).
#pragma once

#include <string>
#include <vector>

#include "case_runner.h"
#include "kills.h"
#include "results.h"

// Rules every case of `first` (p's runs on the cases of dir under lim) against `original` (the
// original's runs on the same cases, in the same order): not killed where either is OK, else by
// rule_kill on the first run and a second one of p there. rulings gets one per case, in order.
// Not done: an ending signal, or p could not be run again or a second run is FAIL (the grader's
// own fault, said).
// Precondition: original and first have the same case numbers, in the same order.
[[nodiscard]] Outcome check_kills(CaseRunner& runner, const Program& p, const std::string& dir,
                                  const std::vector<CaseResult>& original,
                                  const std::vector<CaseResult>& first, const Limits& lim,
                                  std::vector<KillRuling>& rulings);

// The same for a sanitizer build p of a mutant, original being the original's sanitizer build's
// runs: killed where the original's is OK and both runs of p fail with a sanitizer's report of
// the same kind (sanitizer_kind), the verdict the first run's and the detail what it reported
// (sanitizer_report); unsteady where only one reports, or the two report different kinds; not
// killed where the first run reports nothing (a TLE or a crash without a report is no kill here:
// the plain build's runs rule those). Not done: as check_kills.
[[nodiscard]] Outcome check_sanitizer_kills(CaseRunner& runner, const Program& p, const std::string& dir,
                                            const std::vector<CaseResult>& original,
                                            const std::vector<CaseResult>& first, const Limits& lim,
                                            std::vector<KillRuling>& rulings);
