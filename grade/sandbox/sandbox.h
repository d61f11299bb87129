// The sandbox of a grading: every process-wide setting its runs depend on, decided and set once,
// before the first run, and never changed after: the way of running (a PID namespace per run, or
// a process group), the confinement built for that way (what a run may read, its system calls),
// the process limit and how it is kept, the runs' environment, as root the runs' own users (one
// per run slot, claimed for the whole grading), the signals held for the runner, and the
// subreaper flag. Invariant: a built Sandbox is immutable; its destructor gives the process back
// its signal mask, SIGCHLD action and subreaper flag, and the run users' locks. Cost of building:
// one or two probe namespaces (a clone and a fork each), the confinement's build (a ruleset rule
// per readable path, the allowlist compiled) and an open and a flock per run user.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "confine.h"
#include "exit_records.h"
#include "results.h"

// How a run's processes are kept together.
enum class Way { pid_namespace, process_group };

// What a grading asks of its sandbox.
struct SandboxWish {
  bool namespaces = true;  // a PID namespace per run, where the system allows it
  bool confine = true;     // Landlock and seccomp for every run
  // What a confined run may read besides the system's folders (files, or folders beneath which
  // everything is readable).
  std::vector<std::string> readable;
  int processes = 256;           // processes of a run at once, the init left out
  std::vector<std::string> env;  // every run's environment, "NAME=VALUE" each
  // As root and confined: every run as a user of its own, one per slot, from uid run_uid up.
  bool run_users = false;
  uid_t run_uid = 60000;
  int slots = 1;         // runs going at once
  KernelSetting kernel;  // what may be taken from this kernel: all it has, unless a test says less
};

// Whether a kernel of this release (as uname gives it: "6.14.0-...") gives each PID namespace a
// pid_max of its own, which is 6.14 and later.
bool pid_max_per_namespace(const std::string& release);

// The signals the sandbox holds for the runner, which reports them: every catchable one whose
// default action ends the process.
const std::vector<int>& ending_signals();

class Sandbox {
 public:
  // Probes, builds and sets everything; an Error is the grader's own fault (then nothing is held
  // and out stays empty).
  [[nodiscard]] static Error build(const SandboxWish& wish, std::unique_ptr<Sandbox>& out);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  Way way() const { return way_; }
  // The clone flags of a namespace run (CLONE_NEWPID, with CLONE_NEWUSER where that is needed).
  unsigned long clone_flags() const { return ns_flags_; }
  bool user_namespace() const;
  // In a new user namespace, the maps an init writes; else nullptr.
  const char* uid_map() const { return user_namespace() ? uid_map_.c_str() : nullptr; }
  const char* gid_map() const { return user_namespace() ? gid_map_.c_str() : nullptr; }
  // What an init writes to its namespace's pid_max, or nullptr when the limit is kept otherwise.
  const char* pid_max() const { return by_ == ProcessLimitBy::pid_max ? pid_max_.c_str() : nullptr; }
  int processes() const { return processes_; }
  // How each process's figures are taken as it ends. With task records (as root), every run's
  // user is credited from them, in both ways; with tracing, a namespace run's init traces every
  // process of the run.
  ExitFiguresBy exit_figures_by() const { return exit_by_; }
  bool traced() const { return exit_by_ == ExitFiguresBy::tracing; }
  // The exit records every run is credited from, or nullptr (shared by the runs: it locks).
  ExitRecords* exit_records() const { return records_.get(); }
  // Applied by every solution before its exec; nullptr when runs are not confined.
  const Confinement* confinement() const { return confined_ ? &rules_ : nullptr; }
  // The runs' environment, null-terminated, for the exec; nullptr: the grader's own.
  char* const* envp() const { return env_.empty() ? nullptr : envp_.data(); }
  // As root: the runs' own users, one per run slot; else none active.
  const RunUsers& run_users() const { return users_; }
  // The read end of the pipe whose write end only the grader holds: an init dies with the grader.
  int life() const { return life_[0]; }
  // The signals held for the runner: SIGCHLD and every ending signal.
  const sigset_t& held() const { return held_; }
  // The notes the grader prints before the first run: what this kernel does not give that was
  // asked for, and what that means for the solutions (one line each, without a prefix).
  const std::vector<std::string>& notes() const { return notes_; }
  // How every run is confined, for the report.
  ConfinementReport report() const;

 private:
  Sandbox() = default;
  [[nodiscard]] Error hold_signals();
  [[nodiscard]] Error choose_way(bool namespaces);
  void choose_process_limit();
  void choose_exit_figures();
  int probe(unsigned long flags, const char* pid_max, bool trace = false) const;
  // The errno a probe of `flags` gets from the test setting alone (EPERM), or 0.
  int refused_by_setting(unsigned long flags, bool trace) const;
  // Why a user namespace is made here but of no use (err: what the probe of one got), or "".
  std::string userns_restriction(int err) const;

  Way way_ = Way::process_group;
  unsigned long ns_flags_ = 0;
  std::string uid_map_, gid_map_;
  int processes_ = 256;
  ProcessLimitBy by_ = ProcessLimitBy::polls;
  std::string pid_max_;
  std::string pid_max_note_;  // why the cap cannot be had, or ""
  ExitFiguresBy exit_by_ = ExitFiguresBy::none;
  std::unique_ptr<ExitRecords> records_;
  std::string exit_figures_note_;   // why a namespace run's processes cannot be traced, or ""
  std::string no_pid_ns_note_;      // why a PID namespace was asked for and cannot be had, or ""
  bool userns_restricted_ = false;  // not root, and user namespaces are made here but of no use
  std::vector<std::string> env_;    // the runs' environment, and pointers into it for the exec
  std::vector<char*> envp_;
  RunUsers users_;
  bool confined_ = false;
  Confinement rules_;
  int life_[2] = {-1, -1};
  sigset_t held_{}, old_mask_{};
  struct sigaction old_chld_ {};
  bool signals_held_ = false;
  int old_subreaper_ = -1;  // -1: never set
  std::vector<std::string> notes_;
  KernelSetting kernel_;
};
