// One run of a solution on one case, as a child process in a process group of its own: standard
// input from the case's input file, standard output into a file, limits on CPU time, wall time,
// resident memory and output size. A poll costs a wait4 and two small reads of /proc.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct Limits {
  double seconds = 2.0;            // CPU time; the wall-time bound is 2 * seconds + 1
  long long memory = 256LL << 20;  // peak resident memory, bytes
  long long output = 64LL << 20;   // standard output, bytes
};

struct Run {
  enum Stop { none, time, memory, output };
  int t = 0;       // case number
  pid_t pid = -1;  // also the process group's id; -1 once reaped
  std::chrono::steady_clock::time_point start;
  std::string out_path;      // where standard output goes
  Stop stop = none;          // why the grader ended it early, if it did
  bool exited = false;       // ended by exit (else by a signal)
  int code = 0;              // exit status or signal number
  double cpu = 0, wall = 0;  // seconds
  long long peak = 0;        // bytes of resident memory at most
};

// Makes the grader reap the orphans of the solutions (Linux) and lets a solution's end be waited
// for with await_event. Call once, before any run starts; later signals to the grader are held
// back and seen only by await_event.
void prepare_runs();

// Starts `exe` with argv (argv[0] first, no terminating null) for case t. Returns false with a
// message when the program cannot be started at all (then nothing runs).
bool start_run(Run& r, int t, const std::string& exe, const std::vector<std::string>& argv,
               const std::string& in_path, const std::string& out_path, const Limits& lim,
               std::string& error);

// Checks a started run against the limits, stopping it when it is over one. Returns true once it
// has ended: it and every process of its group are then gone, with r's figures filled in.
bool poll_run(Run& r, const Limits& lim);

// Ends a run at once and reaps its group (on an interrupt of the grader).
void kill_run(Run& r);

// Waits up to `ms` milliseconds for a solution to end or for a signal that ends the grader;
// returns that signal's number, or 0.
int await_event(int ms);
