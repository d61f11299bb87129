// The confinement of a run, built once per grading in the grader and applied by each solution
// between fork and exec: a Landlock domain (everything readable and executable but the cases'
// folder, nothing writable but /dev/null, no TCP, no signals or abstract
// sockets out of the run) and a seccomp filter (no sockets but socketpair, no memfd, no new
// namespaces or mounts, no io_uring, bpf, perf events, userfaultfd, keyrings or ptrace; without
// a namespace of its own no setsid or setpgid; no SysV IPC). Cost: building reads one listing per
// folder above a hidden one; applying is three system calls.
#pragma once

#include <linux/filter.h>

#include <string>
#include <vector>

#include "results.h"

// The kernel's Landlock ABI, asked at run time (0: none, with errno set).
int landlock_abi();

class Confinement {
 public:
  // Nothing confined.
  Confinement() = default;
  ~Confinement();
  Confinement(const Confinement&) = delete;
  Confinement& operator=(const Confinement&) = delete;

  // Builds the rules that hide `hidden` (absolute paths of folders) from the runs; `groups` when
  // runs are process groups (no namespace of their own); `writable` (a folder, or "") may be
  // written beneath, as a build's private folder is. Each thing that cannot be had is noted in
  // notes(), one line each, and the rest is still built.
  void build(const std::vector<std::string>& hidden, bool groups, const std::string& writable = "");

  // In the child before exec: no new privileges, the Landlock domain, the seccomp filter.
  // Async-signal-safe; returns 0 or an errno.
  int apply() const;

  bool active() const { return active_; }
  // The descriptor a child must keep open until apply(), or -1.
  int ruleset_fd() const { return ruleset_; }
  int abi() const { return abi_; }
  bool seccomp() const { return !filter_.empty(); }
  // What could not be had, one line each ("no Landlock (Function not implemented): ...").
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  void build_landlock(const std::vector<std::string>& hidden, const std::string& writable);
  void build_seccomp(bool groups);

  bool active_ = false;
  int abi_ = 0;
  int ruleset_ = -1;  // the Landlock ruleset, inherited by every child
  std::vector<sock_filter> filter_;
  sock_fprog prog_{};
  std::vector<std::string> notes_;
};
