// The sandbox of a grading: every process-wide setting its runs depend on, decided and set once,
// before the first run, and never changed after: the way of running (a PID namespace per run, or
// a process group), the confinement built for that way, the process limit and how it is kept, the
// signals held for the runner, and the subreaper flag. Invariant: a built Sandbox is immutable;
// its destructor gives the process back its signal mask, SIGCHLD action and subreaper flag. Cost
// of building: one or two probe namespaces (a clone and a fork each) and the confinement's build
// (one listing per folder above the cases').
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "confine.h"
#include "results.h"

// How a run's processes are kept together.
enum class Way { pid_namespace, process_group };

// What a grading asks of its sandbox.
struct SandboxWish {
  bool namespaces = true;  // a PID namespace per run, where the system allows it
  bool confine = true;     // Landlock and seccomp for every run
  std::string cases_dir;   // hidden from a confined run, by its real path
  int processes = 256;     // processes of a run at once, the init left out
};

// The folders a confined run or build may not read: the cases', by its real path, into hidden;
// an Error when that path cannot be found.
[[nodiscard]] Error hidden_folders(const std::string& cases_dir, std::vector<std::string>& hidden);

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
  // Applied by every solution before its exec; nullptr when runs are not confined.
  const Confinement* confinement() const { return confined_ ? &rules_ : nullptr; }
  // The read end of the pipe whose write end only the grader holds: an init dies with the grader.
  int life() const { return life_[0]; }
  // The signals held for the runner: SIGCHLD and every ending signal.
  const sigset_t& held() const { return held_; }
  // The lines the grader prints before the first run: what was asked for and cannot be had.
  const std::vector<std::string>& notes() const { return notes_; }
  // How every run is confined, for the report.
  ConfinementReport report() const;

 private:
  Sandbox() = default;
  [[nodiscard]] Error hold_signals();
  [[nodiscard]] Error choose_way(bool namespaces);
  void choose_process_limit();
  int probe(unsigned long flags, const char* pid_max) const;

  Way way_ = Way::process_group;
  unsigned long ns_flags_ = 0;
  std::string uid_map_, gid_map_;
  int processes_ = 256;
  ProcessLimitBy by_ = ProcessLimitBy::polls;
  std::string pid_max_;
  std::string pid_max_note_;  // why the cap cannot be had, or ""
  bool confined_ = false;
  Confinement rules_;
  int life_[2] = {-1, -1};
  sigset_t held_{}, old_mask_{};
  struct sigaction old_chld_ {};
  bool signals_held_ = false;
  int old_subreaper_ = -1;  // -1: never set
  std::vector<std::string> notes_;
};
