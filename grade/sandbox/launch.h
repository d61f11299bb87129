// The child's side of every process the grader starts, a run's solution and a build's compiler
// alike, after fork or clone and before exec: descriptors, signals, limits, and for a PID
// namespace the init that reaps it. Everything here may run in a child of a process
// with other threads, so it calls only async-signal-safe functions and allocates nothing: the
// parent prepares every string, number and descriptor in a Launch first.
#pragma once

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>

#include <optional>

#include "confine.h"

// RLIMIT_SIGPENDING of every child: the POSIX timers and queued real-time signals its user may
// hold at once, some 400 bytes of kernel memory each (1.5 MiB in all), which the peak does not
// see. Far past an honest program's (a timer per thread of a pool; a signal queue a few deep).
constexpr rlim_t RUN_SIGNALS_QUEUED = 4096;

// Everything a child needs, prepared by the parent before the fork. Built by named fields, each
// with its default: a field a kind of child does not set keeps the grader's own setting (or none).
struct Launch {
  const char* exe = nullptr;
  char* const* argv = nullptr;      // argv[0] first, null-terminated
  int in = -1, out = -1, err = -1;  // the child's descriptors 0, 1 and 2 (in the grader's numbering)
  int failure_pipe = -1;          // write end of the pipe that carries a Failure; closed by a successful exec
  int status = -1;                // namespace: write end of the pipe that carries the Ending
  int life = -1;                  // namespace: read end of a pipe whose write end only the grader holds
  rlim_t cpu = 0;                 // RLIMIT_CPU, seconds (the hard limit one more): every child has one
  rlim_t stack = 0;               // the least RLIMIT_STACK the child gets, bytes (0: the grader's)
  const char* uid_map = nullptr;  // in a new user namespace, the maps to write; else nullptr
  const char* gid_map = nullptr;
  const char* pid_max = nullptr;         // the namespace's pid_max, written by the init; or nullptr
  const Confinement* confine = nullptr;  // applied by the child before its exec; or nullptr
  rlim_t fsize = 0;                      // RLIMIT_FSIZE (0: the grader's)
  char* const* envp = nullptr;           // the child's environment, null-terminated (nullptr: the grader's)
  rlim_t nofile = 0;                     // RLIMIT_NOFILE (0: the grader's)
  rlim_t nproc = 0;                      // RLIMIT_NPROC, for a child with a user of its own (0: the grader's)
  uid_t uid = static_cast<uid_t>(-1);    // as root: the child's own user and group, else -1
  gid_t gid = static_cast<gid_t>(-1);
  bool trace = false;  // namespace: the init traces every process, for figures taken at each end
  const char* folder =
      nullptr;               // the working folder of the exec (a build's sources'), or nullptr: the grader's
  rlim_t address_space = 0;  // RLIMIT_AS (0: the grader's), for a build
  bool die_with_grader = false;  // SIGKILL when the grader ends (a build, which no init holds)
  bool cpu_warns = false;        // SIGXCPU at `cpu` seconds, SIGKILL a second later (a build, whose
                                 // failure then names its CPU time); else SIGKILL at `cpu`
  bool script_by_path = false;   // a script its user may reach by path: exec'd by that path, so it
                                 // sees it as $0 (else by descriptor, as /dev/fd/N)
};

// What an init sends up the status pipe when the solution ends: its wait status, and the figures
// of every process of the run: traced, the sum of each one's CPU time and the largest peak, taken
// as each ended; at least those of every process the init reaped (RUSAGE_CHILDREN: the init's own
// work, a copy of the grader, is left out of them).
struct Ending {
  int ws;
  long long cpu_ns;
  long maxrss_kib;
  long long wall_ns;  // from the solution's start (its gate opened) to its end; -1 if it never ended
  long long stops;    // traced: the stops of the run's processes (signals, forks, clones, starts)
};

// Where a child failed before its exec: the exec itself (the program's fault: not found, not
// executable), or the grader's set-up of the child (its own fault). Read only inside sandbox/:
// a run or a step turns it into the program's failure or the grader's Error at its start.
enum class FailedAt : int { exec = 0, setup = 1 };
// A failure before the exec, sent up the failure pipe.
struct Failure {
  FailedAt stage;
  int err;  // its errno
};

// A fork into new namespaces of `flags` (0: a plain fork), as the raw system call: no handlers of
// the C library run in the child, whose locks another thread may have held.
pid_t clone_process(unsigned long flags);

// The solution: a session of its own (no controlling terminal), default signal actions, an empty
// mask, descriptors 0 to 2 and the failure pipe only (and a script's own descriptor), every limit
// with its hard limit equal to its soft one, as root a user and group of its own with no
// capability left; then the exec of the program, opened before the user changed, by descriptor.
// A failure before the exec is sent up the failure pipe, and the child ends with status 127.
[[noreturn]] void exec_solution(const Launch& l);

// A child of the grader as exec_solution makes it, in a plain fork (a tool's step): l.failure_pipe
// is made here. Returns its pid (also its session and group), or -1 with errno when it cannot be
// made; `failed` gets what stopped it before its exec, nullopt when the exec took place.
pid_t start_child(Launch l, std::optional<Failure>& failed);

// Process 1 of the run's namespace: dies with the grader, maps the user, starts the solution (with
// `trace`, traced before its exec, and every process it makes with it) and takes the end of every
// process of the namespace. When the solution ends, or the grader sends SIGTERM, it kills every
// other process and takes their ends, then sends the solution's Ending with the figures of all.
[[noreturn]] void be_init(const Launch& l);

// Traces pid (PTRACE_SEIZE: no stop) and, from then on, every process and thread it makes; the
// run's init is the tracer. False when the kernel refuses.
bool trace(pid_t pid);

// The first steps of an init: die with the grader, make sure it is still there, map the user.
// Returns 0 or an errno.
int init_setup(const Launch& l);
