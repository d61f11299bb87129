// One run of a solution on one case. Life cycle: prepare_runs once; start_run; poll_run every few
// milliseconds (await_event between polls) until it returns true; kill_run on an interrupt. With
// namespaces, a run is a PID namespace whose process 1 is an init of the grader's own; without,
// a process group. A poll costs a wait4 and a walk of the run's process tree in /proc.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct Limits {
  double seconds = 2.0;            // CPU time limit
  double grace = 1.0;              // runs are stopped at grace * seconds of CPU time, not before
  long long memory = 256LL << 20;  // peak resident memory, bytes
  long long output = 64LL << 20;   // standard output, bytes

  double stop_cpu() const { return seconds * grace; }
  double wall() const { return 2 * seconds + 1; }  // wall time over this is TLE too
  double stop_wall() const { return 2 * stop_cpu() + 1; }
};

struct Run {
  enum Stop { none, time, memory, output };
  int t = 0;        // case number
  pid_t pid = -1;   // what the grader waits for: the namespace's init, or the solution; -1 once reaped
  pid_t main = -1;  // the solution, as the grader sees it (no namespace: pid)
  int out = -1;     // the grader's descriptor of the output file, which has no name
  int status = -1;  // namespace: the read end of the pipe that carries the solution's wait status
  std::chrono::steady_clock::time_point start;
  Stop stop = none;          // why the grader ended it early, if it did
  bool exited = false;       // ended by exit (else by a signal)
  int code = 0;              // exit status or signal number
  double cpu = 0, wall = 0;  // seconds; CPU time summed over the whole tree
  long long peak = 0;        // bytes: the tree's resident memory summed, at most, or one process's peak
  long long size = 0;        // bytes of standard output
};

// Sets up the grader for runs: SIGCHLD delivered, every signal that would end the grader held for
// await_event, descriptors 0 to 2 open, a PID namespace per run when `namespaces` and the system
// allows one (else process groups, with the grader as subreaper). Returns "" when namespaces are
// used, else why not ("Operation not permitted", or "" and namespaces false when not asked for).
std::string prepare_runs(bool namespaces);
bool namespaces_used();

// Between gradings (no run going): namespaces off, or on again where prepare_runs found them.
void set_namespaces(bool on);

// Checks that the folder for outputs (TMPDIR, else /tmp) takes a file; "" or the error line.
std::string check_output_folder();

// Starts `exe` with argv (argv[0] first) for case t, standard input from in_path. Returns false
// with a message when it cannot be started (nothing then runs and nothing is left open).
bool start_run(Run& r, int t, const std::string& exe, const std::vector<std::string>& argv,
               const std::string& in_path, const Limits& lim, std::string& error);

// Checks a started run against the limits, stopping it when it is over one. Returns true once it
// has ended: every process of it is then gone and reaped, with r's figures filled in (the output
// stays open on r.out for the comparison; close_run closes it).
bool poll_run(Run& r, const Limits& lim);

// Ends a run at once and reaps it (on an interrupt of the grader), closing its descriptors.
void kill_run(Run& r);

// Closes the descriptors of a finished run.
void close_run(Run& r);

// Waits up to `ms` milliseconds for a run to end or for a signal that ends the grader; returns
// that signal's number, or 0.
int await_event(int ms);

// The signals await_event reports: every catchable one whose default action ends the process.
const std::vector<int>& ending_signals();
