// One run of a solution on one case, and the settings every run of a grading shares. A Run owns
// its processes and descriptors: it is move-only, and its destructor kills and reaps whatever of
// it still runs. Life cycle: start; step every few milliseconds until it returns true (never
// blocking: a run over a limit is killed at one step and reaped at a later one); the output is
// then taken for judging. With namespaces, a run is a PID namespace whose process 1 is an init of
// the grader's own; without, a process group. A measuring step costs a walk of the run's process
// tree in /proc.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "confine.h"
#include "proc_tree.h"
#include "programs.h"
#include "results.h"

// What every run of a grading shares: /dev/null for the solutions' standard error, the pipe that
// tells an init the grader is alive, the kind of namespace that works here, and (without
// namespaces) the solutions running, told apart from the orphans the grader adopts.
class RunEnv {
 public:
  // Probes for a PID namespace per run when `namespaces` is asked for.
  explicit RunEnv(bool namespaces);
  ~RunEnv();
  RunEnv(const RunEnv&) = delete;
  RunEnv& operator=(const RunEnv&) = delete;

  bool namespaces() const { return use_ns_; }
  // Why no namespace is used though one was asked for ("Operation not permitted"), or "".
  const std::string& why_not() const { return why_not_; }
  // Between gradings (no run going): namespaces off, or on again where the probe found them.
  void set_namespaces(bool on);

  // Confines every run from now on: the system's folders and `readable` alone readable, at most `processes`
  // processes. What cannot be had is in confinement().notes().
  void confine(const std::vector<std::string>& readable, int processes);
  const Confinement& confinement() const { return confine_; }
  bool user_namespace() const;
  // Every run's environment from now on ("NAME=VALUE" each).
  void set_environment(const std::vector<std::string>& env);
  // As root, confined: every run as a user of its own, from uid `first` up.
  void set_run_users(uid_t first) { users_.start(first); }
  const RunUsers& run_users() const { return users_; }
  // How the process limit is kept: "pid_max" (the namespace's own, and the polls), or "polls".
  const std::string& process_limit_by() const { return pid_max_note_; }

 private:
  friend class Run;
  int probe(unsigned long flags);
  // The grader's children that are no running solution: orphans it adopted as subreaper.
  std::vector<pid_t> adopted() const;

  bool use_ns_ = false;
  unsigned long ns_flags_ = 0;  // the namespaces that work here (0: none do)
  std::string why_not_;
  std::string uid_map_, gid_map_;
  int life_[2] = {-1, -1};    // the grader alone holds the write end
  std::vector<pid_t> mains_;  // no namespace: the solutions running
  Confinement confine_;
  std::string pid_max_;  // what the init writes to its namespace's pid_max, or ""
  std::string pid_max_note_ = "polls";
  std::vector<std::string> env_;  // the runs' environment, and pointers into it for the exec
  std::vector<char*> envp_;
  RunUsers users_;
};

// Checks that the folder for outputs (TMPDIR, else /tmp) takes a file.
[[nodiscard]] Error check_output_folder();

class Run {
 public:
  Run() = default;
  ~Run();
  Run(Run&& o) noexcept;
  Run& operator=(Run&& o) noexcept;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Starts p for case t with standard input from the descriptor in (which it closes). An error
  // is the grader's own fault (nothing then runs); when the program itself cannot be exec'd, the
  // run has ended at once and start_failure() says why.
  [[nodiscard]] Error start(RunEnv& env, int t, const Program& p, int in, const Limits& lim);

  // One step, never blocking: reaps the run if it has ended; else, when `measure`, reads its
  // figures and kills it if it is over a limit. True once every process of it is gone and
  // reaped, with the figures final.
  bool step(const Limits& lim, bool measure);
  // Kills every process of the run at once (on an interrupt); step then finishes it.
  void stop();

  int t() const { return t_; }
  const Figures& figures() const { return f_; }
  // The reason the program could not be exec'd ("No such file or directory"), or "".
  const std::string& start_failure() const { return start_failure_; }
  // Hands the descriptor of the output (a file without a name) to the caller, once done.
  int take_output();
  // The first line of the run's standard error and its last 4 KiB, raw.
  void standard_error(std::string& first, std::string& tail) const;

 private:
  enum class State { idle, running, stopping, draining, done };
  bool reap(int flags);
  void finish(int ws, const struct rusage& ru);
  void kill_all(bool hard);
  void add_kernel(const struct timeval& user, const struct timeval& system, long maxrss_kib);
  void settle();  // the final figures; done
  bool drain();
  void measure(const Limits& lim);
  double elapsed() const;
  void close_fds();
  void release();    // kills and reaps what still runs, closes the descriptors: back to idle
  void give_user();  // the run's own user back to the RunEnv

  RunEnv* env_ = nullptr;
  State state_ = State::idle;
  bool ns_ = false;  // this run is a namespace (else a process group)
  int t_ = 0;
  pid_t pid_ = -1;       // what the grader waits for: the namespace's init, or the solution
  pid_t main_ = -1;      // no namespace: the solution, which is also its group
  int user_ = -1;        // the run's own user, an index into the RunEnv's, or -1
  int out_ = -1;         // the grader's descriptor of the output file
  int err_ = -1;         // and of the standard error's
  int read_ = -1;        // the grader's own read descriptor of the output, opened before the run
  long long limit_ = 0;  // the output limit, bytes: standard output and error together
  int status_ = -1;      // namespace: the read end of the pipe that carries the solution's Ending
  std::chrono::steady_clock::time_point start_, drain_start_, stop_start_;
  std::vector<Found> seen_;  // the processes found at the last measure
  ChildrenCache cache_;
  double kernel_cpu_ = 0;      // seconds: the kernel's figures of every process reaped so far
  long long kernel_peak_ = 0;  // bytes: the largest peak of one of them
  Figures f_;
  std::string start_failure_;
};
