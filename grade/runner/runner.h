// The runner: grades a program on the cases. It builds the sandbox and the supervisor of every
// child (sandbox/supervisor.h), keeps up to N runs of the program going on it, and hands each
// finished run's output to the comparing thread (comparing_thread.h), so no comparison holds the
// runs up. Cost per round: the supervisor's (a wait4 per run, every 5 ms a walk of each run's
// process tree).
#pragma once

#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "case_runner.h"
#include "comparing_thread.h"
#include "output_check.h"
#include "programs.h"
#include "results.h"
#include "run.h"
#include "sandbox.h"
#include "supervisor.h"

class Runner : public CaseRunner {
 public:
  explicit Runner(int jobs);
  // Every child still held is stopped and dropped first: a validator counts itself among the
  // groups, which go before the supervisor.
  ~Runner() override;
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Builds the sandbox every run of the grading shares, once, before the first run: holds every
  // ending signal and SIGCHLD (until the runner ends), probes for namespaces when asked for,
  // builds the confinement, claims a run user per job when asked for. An Error is the grader's
  // own fault.
  [[nodiscard]] Error prepare(const SandboxWish& wish);
  const Sandbox& sandbox() const { return *sandbox_; }
  // The one supervisor of every child of the grading: runs, builds, the survivors' steps.
  Supervisor& supervisor() override { return *supervisor_; }
  // How every run was confined, with whether the polls may take a real-time priority.
  ConfinementReport report() const;

  // How each case's output is checked from the next grade on (by default the line comparer for
  // every case), and the output validator that a custom check runs, which it then needs.
  void set_checks(CaseChecks checks, std::optional<ValidatorSetup> validator = std::nullopt);

  // Runs p on cases, calling done() as each case is judged (not in case order).
  ProgramRuns run_cases(const Program& p, const std::vector<TestCase>& cases, const Limits& lim,
                        const std::function<void(const CaseResult&)>& done) override;

 private:
  // A finished run: judged by its figures at once, or handed to the judge with its output.
  void finish(Run& r, const TestCase& t, const Limits& lim,
              const std::function<void(const CaseResult&)>& done);
  // A finished run's output handed to the output validator, in the slot the run left.
  void start_validator(CaseResult c, int fd, const TestCase& t, const Limits& lim,
                       const std::function<void(const CaseResult&)>& done);
  // Ends every run and drops the cases being judged, for a grading that cannot go on.
  ProgramRuns abandon(const ProgramRuns& g);

  std::unique_ptr<Sandbox> sandbox_;        // destroyed last: the runs and the judge need it
  std::unique_ptr<Supervisor> supervisor_;  // every child; polled from this thread
  GroupRuns groups_;
  int jobs_;
  ComparingThread comparing_;
  CaseChecks checks_;
  std::optional<ValidatorSetup> validator_;
};
