// One run of a solution on one case, behind one interface with two kinds: a namespace run (a PID
// namespace whose process 1 is an init of the grader's own) and a process-group run (the solution
// in a group of its own, its orphans adopted by the grader). The kind is the sandbox's way,
// chosen once per grading. A Run is a Child of the supervisor (child.h): it owns its processes
// and descriptors, and its destructor kills and reaps whatever of it still runs. Life cycle:
// start; polled every few milliseconds until a poll returns true (never blocking: a run over a
// limit is killed at one poll and reaped at a later one); the output is then taken for judging. The
// solution's standard error goes to a file of its own, kept for a case that fails; standard output and error
// together are held to the output limit. As root each run has the user of the run slot it was started in. A
// measuring step costs a walk of the run's process tree in /proc.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child.h"
#include "fd.h"
#include "proc_tree.h"
#include "programs.h"
#include "results.h"
#include "sandbox.h"

struct Launch;

// The solutions of the process-group runs going now, told apart from the orphans the grader has
// adopted as subreaper. Owned by the runner; each group run adds its solution and removes it.
class GroupRuns {
 public:
  void add(pid_t solution) { mains_.push_back(solution); }
  void remove(pid_t solution);
  bool running(pid_t group) const;
  bool empty() const { return mains_.empty(); }
  // The grader's children that are no running solution: orphans it adopted.
  std::vector<pid_t> adopted() const;

 private:
  std::vector<pid_t> mains_;
};

// Checks that the folder for outputs (TMPDIR, else /tmp) takes a file.
[[nodiscard]] Error check_output_folder();

class Run : public Child {
 public:
  // A run of the sandbox's way; groups is the runner's (used by group runs only).
  static std::unique_ptr<Run> make(const Sandbox& sandbox, GroupRuns& groups);

  // Starts p for case t with standard input from the descriptor in (which it closes), in run
  // slot `slot` (the sandbox's run user of that slot, when it has them; no other run going may
  // hold the same slot). An error is the grader's own fault (nothing then runs); when the
  // program itself cannot be exec'd, the run has ended at once and start_failure() says why.
  // The limits are the run's from then on.
  [[nodiscard]] Error start(int t, const Program& p, int in, const Limits& lim, int slot = 0);

  // One poll, never blocking: reaps the run if it has ended; else, when `measuring`, reads its
  // figures and kills it if it is over a limit of its own. True once every process of it is gone
  // and reaped, with the figures final.
  bool poll(bool measuring) override { return step(lim_, measuring); }
  // Past half its memory limit.
  bool close_to_limit() const override { return figures_.peak > lim_.memory / 2; }

  int case_number() const { return case_; }
  // The run slot it was started in, or -1 before.
  int slot() const { return slot_; }
  const Figures& figures() const { return figures_; }
  // The reason the program could not be exec'd ("No such file or directory"), or "".
  const Failed& start_failure() const { return start_failure_; }
  // Hands the descriptor of the output (a file without a name) to the caller, once done.
  int take_output();
  // The first line of the run's standard error and its last 4 KiB, raw.
  void standard_error(std::string& first, std::string& tail) const;

 protected:
  enum class State { idle, running, stopping, draining, done };
  explicit Run(const Sandbox& sandbox) : sandbox_(sandbox) {}

  // In the parent: the new child (which becomes be_init or exec_solution), or -1 with errno.
  virtual pid_t spawn(const Launch& l) = 0;
  // Just after the child started: what the kind keeps of it (the status pipe's read end).
  virtual void started(Fd status) = 0;
  // The waited-for process ended with ws: the solution's end status and the kernel's figures.
  virtual void ended(int ws, const rusage& ru) = 0;
  // Every step after the process waited for has ended: true once nothing of the run is left.
  virtual bool drain() = 0;
  // A step of a run being stopped that has not ended yet.
  virtual void stopping() = 0;
  // The run's processes as the polls see them, and how many of them are the grader's own.
  virtual void walk(TreeFigures& tf) = 0;
  virtual int own_processes() const = 0;
  // Ends every process of the run: `hard` without waiting for anything to sum up.
  virtual void kill_all(bool hard) = 0;

  // Kills and reaps what still runs: every kind's destructor calls it.
  void release();
  void add_kernel(double cpu_seconds, long maxrss_kib);  // the kernel's (or the init's) figures
  void set_end(int ws);                                  // the solution's end status
  // Whether standard output and error together are over `limit`; sets the output's size.
  bool output_over(long long limit);
  double since(std::chrono::steady_clock::time_point from) const;
  void begin_stop();

  const Sandbox& sandbox_;
  State state_ = State::idle;
  pid_t pid_ = -1;  // what the grader waits for: the namespace's init, or the solution
  std::chrono::steady_clock::time_point start_, stop_start_;
  std::vector<Found> seen_;  // the processes found at the last measure
  ChildrenCache cache_;
  Figures figures_;

 private:
  bool step(const Limits& lim, bool measuring);
  Launch launch_for(const Program& p, char* const* argv, const Limits& lim, int slot) const;
  // Waits for the exec (the failure pipe closed) or the failure before it, which is turned here
  // into the program's start_failure() or the grader's Error.
  [[nodiscard]] Error await_exec(Fd failure_read);
  bool reap(int flags);
  void settle();  // the final figures; done
  void measure(const Limits& lim);

  int case_ = 0;
  int slot_ = -1;
  Limits lim_;
  long long output_limit_ = 0;   // bytes: standard output and error together
  bool blocks_counted_ = false;  // the output's file system allocates only what is written
  Fd out_;                       // the grader's descriptor of the output file
  Fd err_;                       // and of the standard error's
  Fd read_;                      // the grader's own read descriptor of the output, opened before the run
  double kernel_cpu_ = 0;        // seconds: the kernel's figures of every process reaped so far
  long long kernel_peak_ = 0;    // bytes: the largest peak of one of them
  long long copy_bytes_ = 0;     // bytes the copy of the grader a run was forked from may hold at most
  uid_t credited_ = static_cast<uid_t>(-1);  // the run's user, credited with its exit records
  Failed start_failure_;                     // the program could not be exec'd: why
};
