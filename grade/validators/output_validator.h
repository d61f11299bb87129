// A custom output validator run on one case, as the package format has it: the program started
// with the case's input, its answer and a fresh feedback folder as arguments (then the check's own
// words), the solution's output on its standard input; exit 42 accepts, 43 rejects (its
// judgemessage.txt the detail), anything else (another status, a signal, over a limit, no start)
// is the grader's fault for that case, never a wrong answer. It runs as a tool's step (step.h),
// a Child of the supervisor: confined to reading the system's folders, its program, the input and
// the answer, and writing its feedback folder only, held to the format's validation limits.
// Invariant: the feedback folder is gone once the ValidatorRun is destroyed. Cost: a folder made
// and removed, a confinement built (a rule per path) and one step per case.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "child.h"
#include "confine.h"
#include "fd.h"
#include "output_check.h"
#include "programs.h"
#include "results.h"
#include "run.h"
#include "step.h"

// The judgement a validator's end gives: OK at 42, WA at 43 with the message, else FAIL saying
// what it did. `message` is its judgemessage.txt (or what it printed, when it wrote none), shown.
Judgement validator_judgement(const StepEnd& end, const StepSettings& tool, const std::string& message);

class ValidatorRun final : public Child {
 public:
  // Starts the validator on case c (kept until judged()): its output open on output_fd (taken
  // here, closed when done), its input and answer files by path, `words` after the feedback
  // folder. An Error is the grader's own fault in setting it up: nothing then runs, and the case
  // is FAIL. While it runs it is counted among `groups` (when given), so that a process-group
  // run's ending never reaps it as a stray.
  [[nodiscard]] static Error start(const ValidatorSetup& setup, CaseResult c, int output_fd,
                                   const std::string& input, const std::string& answer,
                                   const std::vector<std::string>& words, GroupRuns* groups,
                                   std::unique_ptr<ValidatorRun>& out);
  ~ValidatorRun() override;

  bool poll(bool measuring) override { return step_->poll(measuring); }
  void stop() override { step_->stop(); }
  // The case with its output's judgement, once a poll has returned true.
  CaseResult judged() const;

 private:
  ValidatorRun() = default;

  CaseResult case_;
  std::string feedback_;  // the folder, made for this run alone
  Fd output_, log_;       // the solution's output; the validator's own output
  std::unique_ptr<Confinement> confine_;
  std::unique_ptr<StepChild> step_;
  GroupRuns* groups_ = nullptr;  // where it is counted while it runs
  pid_t counted_ = -1;
};
