// The confinement of a run, built once per grading in the grader and applied by each solution
// between fork and exec: a Landlock domain (the system's folders, /proc, a few devices, the
// solutions' own files and what --allow-read adds readable and executable, nothing else; nothing
// writable but /dev/null and /dev/full; no TCP, device ioctls, signals or abstract sockets out of
// the run) and a seccomp filter, the allowlist of allow.h (every call not in it
// refused). Cost: building reads one listing per folder above a hidden one and compiles the
// allowlist; applying is three system calls.
#pragma once

#include <linux/filter.h>

#include <string>
#include <vector>

#include "results.h"

// The kernel's Landlock ABI, asked at run time (0: none, with errno set).
int landlock_abi();

// The folders every confined run may read (their real paths): the system's, /proc, the CPUs'.
std::vector<std::string> system_readable_folders();

// An error when the cases' folder lies inside a folder every run may read (the system's, or one
// of `readable`): then no rule could keep it from the runs.
[[nodiscard]] Error cases_out_of_reach(const std::string& cases, const std::vector<std::string>& readable);

class Confinement {
 public:
  // Nothing confined.
  Confinement() = default;
  ~Confinement();
  Confinement(const Confinement&) = delete;
  Confinement& operator=(const Confinement&) = delete;

  // Builds the rules that let runs read the system's folders and `readable` (files or folders,
  // beneath which everything is readable) and nothing else; `groups` when runs are process groups
  // (no namespace of their own). Each thing that cannot be had is noted in notes(), one line
  // each, and the rest is still built.
  void build(const std::vector<std::string>& readable, bool groups);

  // In the child before exec: no new privileges, the Landlock domain, the seccomp filter.
  // Async-signal-safe; returns 0 or an errno.
  int apply() const;

  bool active() const { return active_; }
  // The descriptor a child must keep open until apply(), or -1.
  int ruleset_fd() const { return ruleset_; }
  int abi() const { return abi_; }
  // The Landlock file-system rights handled (refused unless granted), as the kernel's bits.
  unsigned long long handled_fs() const { return handled_fs_; }
  bool seccomp() const { return !filter_.empty(); }
  // The system-call allowlist's groups, or none without a filter.
  const std::vector<std::string>& allowed_groups() const { return groups_; }
  // What could not be had, one line each ("no Landlock (Function not implemented): ...").
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  void build_landlock(const std::vector<std::string>& readable);
  void build_seccomp(bool groups);

  bool active_ = false;
  int abi_ = 0;
  unsigned long long handled_fs_ = 0;
  int ruleset_ = -1;  // the Landlock ruleset, inherited by every child
  std::vector<sock_filter> filter_;
  std::vector<std::string> groups_;
  sock_fprog prog_{};
  std::vector<std::string> notes_;
};
