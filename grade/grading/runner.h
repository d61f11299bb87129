// The runner: the one owner of every running case. It holds the signals that would end the
// grader, keeps up to N runs of a program going, steps every one of them at least every 5 ms
// whatever the others are doing (a run over a limit is killed at one step and reaped at a later
// one, so none holds up the others), and hands each finished run's output to a judging thread,
// so no comparison holds them up either. Cost per round: a wait4 per run, and every 5 ms a walk
// of each run's process tree.
#pragma once

#include <signal.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "case_runner.h"
#include "poll_priority.h"
#include "programs.h"
#include "results.h"
#include "run.h"
#include "sandbox.h"

// Compares outputs with their answer files on a thread of its own. A job owns its output's
// descriptor and closes it when done.
class Judge {
 public:
  Judge() = default;
  ~Judge();
  Judge(const Judge&) = delete;
  Judge& operator=(const Judge&) = delete;

  void submit(CaseResult c, int output_fd, std::string answer_path);
  // The cases judged since the last call.
  std::vector<CaseResult> take();
  // Cases submitted and not yet taken.
  std::size_t pending() const;

 private:
  struct Job {
    CaseResult c;
    int fd;
    std::string answer;
  };
  void work();

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::vector<CaseResult> done_;
  std::size_t pending_ = 0;
  bool quit_ = false;
  std::thread worker_;  // started by the first submit
};

class Runner : public CaseRunner {
 public:
  explicit Runner(int jobs);
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Builds the sandbox every run of the grading shares, once, before the first run: holds every
  // ending signal and SIGCHLD (until the runner ends), probes for namespaces when asked for,
  // builds the confinement, claims a run user per job when asked for. An Error is the grader's
  // own fault.
  [[nodiscard]] Error prepare(const SandboxWish& wish);
  const Sandbox& sandbox() const { return *sandbox_; }
  // How every run was confined, with whether the polls may take a real-time priority.
  ConfinementReport report() const;
  // Waits up to ms for a SIGCHLD or an ending signal; returns that signal's number, or 0.
  int await(int ms) override;

  // Runs p on the cases numbered `cases` of dir, calling done() as each case is judged (not in
  // case order).
  ProgramRuns grade(const Program& p, const std::string& dir, const std::vector<int>& cases,
                    const Limits& lim, const std::function<void(const CaseResult&)>& done) override;

 private:
  using Running = std::vector<std::unique_ptr<Run>>;
  // A finished run: judged by its figures at once, or handed to the judge with its output.
  void finish(Run& r, const std::string& dir, const Limits& lim,
              const std::function<void(const CaseResult&)>& done);
  // The least run slot no run going holds (below jobs_, as at most jobs_ - 1 others run).
  static int free_slot(const Running& running);
  // Ends every run and drops the cases being judged, for a grading that cannot go on.
  ProgramRuns abandon(Running& running, const ProgramRuns& g);

  std::unique_ptr<Sandbox> sandbox_;        // destroyed last: the runs and the judge need it
  std::unique_ptr<PollPriority> priority_;  // the policy of this thread, which polls the runs
  GroupRuns groups_;
  int jobs_;
  Judge judge_;
};
