// What the sessions need of whatever runs their cases: a program run on some cases under some
// limits, each case handed back judged, and the supervisor their other children run on. The runner
// is the one that starts processes; a test gives the sessions figures of its own instead, so a
// session's rules (the derived limit, the first pass, the re-judge) are tested without a run.
// Invariant: a grade that did not run to its end has ended every run it started.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "programs.h"
#include "results.h"
#include "supervisor.h"

// What became of one program's runs on the cases, past their verdicts (given as they came).
struct ProgramRuns {
  // Done; or an ending signal stopped the grading; or the grader could not start a run (its
  // own fault). Either way every run has been ended.
  Outcome end;
  // The program could not be exec'd: why (its own failure, not the grader's); every run has been
  // ended, and the cases handed back before it are to be dropped.
  Failed cannot_start;
};

class CaseRunner {
 public:
  virtual ~CaseRunner() = default;

  // Runs p on `cases` under lim, calling done() as each case is judged (not in case order), each
  // result with its case's number and label. Precondition: cases is not empty, their numbers
  // distinct.
  virtual ProgramRuns run_cases(const Program& p, const std::vector<TestCase>& cases, const Limits& lim,
                                const std::function<void(const CaseResult&)>& done) = 0;

  // The same on the cases numbered `numbers` of the folder of cases dir (".N.in", ".N.out").
  ProgramRuns grade(const Program& p, const std::string& dir, const std::vector<int>& numbers,
                    const Limits& lim, const std::function<void(const CaseResult&)>& done) {
    return run_cases(p, numbered_cases(dir, numbers), lim, done);
  }

  // The supervisor every other child of the grading (a build's step, a coverage step) runs on,
  // between gradings: an ending signal it meets stops them too.
  virtual Supervisor& supervisor() = 0;
};
