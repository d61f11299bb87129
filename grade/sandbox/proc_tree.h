// A run's processes as Linux's /proc shows them: a root and every descendant, found through each
// thread's `children` list (read whole, however long) and read parent first, each pid counted at
// most once however often it is found. CPU time comes from each process's CPU-time clock (exact,
// also for a zombie not yet reaped) plus the reaped children's time from /proc/PID/stat. Cost: a
// clock read and a stat read per process, a listing and a link read per open descriptor (64 at
// most in a confined run), a status read per process (its page tables), and a `children` read
// per thread; with a cache, a
// process of many threads has those reads spread over several polls, at most BUDGET a poll.
#pragma once

#include <sys/types.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

// One process's line of /proc/PID/stat.
struct ProcStat {
  char state = '?';              // R, S, D, Z, ...
  pid_t group = 0;               // process group
  long long reaped = 0;          // clock ticks of its children that it has waited for
  long threads = 0;              // live threads
  unsigned long long start = 0;  // when it started, in clock ticks after boot: with the pid, its identity
  long long rss = 0;             // resident pages
};

// The bytes of pid's page tables (VmPTE of /proc/PID/status), 0 when it is gone. Kernel memory
// the process makes and holds: a run's peak counts it with its resident memory.
long long page_table_bytes(pid_t pid);

// Reads /proc/PID/stat; false when the process is gone.
bool read_stat(pid_t pid, ProcStat& s);

// The children of every thread of pid, each once.
std::vector<pid_t> children_of(pid_t pid);

// Seconds of CPU time that pid's threads have used, live and ended, from its CPU-time clock; a
// negative number when the process is gone (reaped).
double own_cpu(pid_t pid);

// A process found in a walk: its pid and start time, so that it is signalled only if it is still
// the same process.
struct Found {
  pid_t pid;
  unsigned long long start;
};

// What the kernel may hold for a run outside its processes' memory, by what the runs can make:
// each open pipe at its capacity (16 pages, which a confined run cannot raise), each socket end
// at the system's default send buffer and one 64 KiB block the kernel lets a send run past it
// (what a unix socket holds of its peer's unread data is charged to the sender). Filled or not:
// it is what the run can make the kernel hold at any moment without opening anything more.
long long pipe_capacity();
long long socket_capacity();

struct TreeFigures {
  double cpu = 0;             // seconds: every process's own and reaped children's CPU time
  long long rss = 0;          // bytes of resident memory, summed over the processes
  long long buffers = 0;      // bytes the kernel may hold in their open pipes and sockets, each once
  long long page_tables = 0;  // bytes of the processes' page tables (a sparse mapping read at
                              // every 2 MiB makes a page of them per read, and no resident page)
  long tasks = 0;             // threads of the processes found, each process at least one
  std::unordered_set<unsigned long> buffer_inodes;  // the pipes and sockets counted
  std::vector<Found> found;                         // every process found, parents before their children
  std::unordered_set<pid_t> seen;
};

// The children lists of a run's processes between polls. A process of at most BUDGET threads has
// all its lists read at every poll; one of more has BUDGET of them read a poll, in turn, and the
// rest taken from the last reading (its thread listing is read again once all have had a turn).
class ChildrenCache {
 public:
  static constexpr std::size_t BUDGET = 256;
  // The children of pid (started at `start`), each once.
  std::vector<pid_t> children(pid_t pid, unsigned long long start);
  // Forgets the processes not seen in this poll.
  void keep_only(const std::unordered_set<pid_t>& alive);

 private:
  struct Entry {
    unsigned long long start = 0;
    std::vector<pid_t> tids;  // the thread listing being read in turn
    std::size_t next = 0;     // the thread read next
    std::unordered_map<pid_t, std::vector<pid_t>> by_thread;
  };
  std::unordered_map<pid_t, Entry> entries_;
};

// Adds to f the pipes and sockets open in pid's descriptor table that f has not counted.
void count_buffers(pid_t pid, TreeFigures& f);

// Adds the tree of root to f, skipping the pids f has seen and the processes being reaped (their
// figures are in their parent's). With count_self false the root adds
// only its reaped children's CPU time (the grader's own init process); every other process adds
// its own CPU time, memory and open pipes and sockets too. With a cache, the lists of a process of many
// threads are read a share at a time; without, whole.
void walk_tree(pid_t root, bool count_self, TreeFigures& f, ChildrenCache* cache = nullptr);

// Sends SIGKILL to the process found, only if it is still that process (pidfd, start time).
void kill_found(const Found& p);
