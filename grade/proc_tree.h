// A process tree as Linux's /proc shows it: a root and every descendant, found through each
// thread's `children` list and read parent first, so a process reaped during a walk is counted at
// most once (in its parent's figures or not yet). Cost: three or four small reads per process.
#pragma once

#include <sys/types.h>

#include <vector>

// One process's line of /proc/PID/stat.
struct ProcStat {
  char state = '?';      // R, S, D, Z, ...
  pid_t group = 0;       // process group
  long long own = 0;     // clock ticks of CPU time, user and system, of all its threads
  long long reaped = 0;  // clock ticks of its children that it has waited for
  long threads = 0;      // live threads
  long long rss = 0;     // resident pages
};

// Reads /proc/PID/stat; false when the process is gone.
bool read_stat(pid_t pid, ProcStat& s);

// True when pid has ended: gone, or a zombie with no live thread left.
bool ended(pid_t pid);

// The children of every thread of pid.
std::vector<pid_t> children_of(pid_t pid);

struct TreeFigures {
  double cpu = 0;           // seconds: every process's own and reaped children's CPU time
  long long rss = 0;        // bytes of resident memory, summed over the processes
  std::vector<pid_t> pids;  // every process found, parents before their children
};

// Adds the tree of root to f. With count_self false the root adds only its reaped children's CPU
// time (the grader's own init process); every other process adds its own CPU time and memory too.
void walk_tree(pid_t root, bool count_self, TreeFigures& f);
