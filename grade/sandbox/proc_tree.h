// A run's processes as Linux's /proc shows them: a root and every descendant, found through each
// thread's `children` list (read whole, however long) and read parent first, each pid counted at
// most once however often it is found. CPU time comes from each process's CPU-time clock (exact,
// also for a zombie not yet reaped) plus the reaped children's time from /proc/PID/stat. Cost: a
// clock read and a stat read per process, a listing and a link read per open descriptor (64 at
// most in a confined run), a status read per process (its page tables), and a `children` read
// per thread; with a cache, a
// process of many threads has those reads spread over several polls, at most BUDGET a poll, and
// a read of its maps every few polls, within a budget of lines a poll.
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

// What the kernel holds per mapping of a process (a line of /proc/PID/maps): its record (192
// bytes) and its share of the tree that finds it (measured: the 65,530 mappings a process may
// have, made by mprotect on every other page of a reserved range, held 12.3 MiB of records and
// 8.9 MiB of tree nodes, and nothing resident).
constexpr long long MAPPING_BYTES = 320;

// The mappings of pid (the lines of /proc/PID/maps), 0 when it is gone. Cost: linear in them,
// some 0.25 us each.
long long mapping_count(pid_t pid);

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
  long threads = 0;           // live threads of the processes, summed (a zombie counts as one)
  long long buffers = 0;      // bytes the kernel may hold in their open pipes and sockets, each
                              // once, and in their epoll instances
  long long page_tables = 0;  // bytes of the kernel's for the processes' address spaces: their
                              // page tables (a sparse mapping read at every 2 MiB makes a page of
                              // them per read, and no resident page) and their mappings'
                              // records (MAPPING_BYTES each: mprotect on every other page makes
                              // one per page)
  std::unordered_set<unsigned long> buffer_inodes;  // the pipes and sockets counted
  std::vector<Found> found;                         // every process found, parents before their children
  std::unordered_set<pid_t> seen;
};

// The children lists and mappings of a run's processes between polls. A process of at most
// BUDGET threads has all its lists read at every poll; one of more has BUDGET of them read a poll,
// in turn, and the rest taken from the last reading (its thread listing is read again once all
// have had a turn). A process's mappings are counted again once MAPS_EVERY polls have passed since
// the last count, while the poll has read fewer than MAPS_BUDGET lines of maps (a process is
// always counted when none has been yet this poll): a run of many processes of 65,530 mappings
// each (16 ms a read) costs the grader a bounded share of each poll, and each of its processes is
// counted within some polls. Between counts, the last count stands (0 before the first).
class ChildrenCache {
 public:
  static constexpr std::size_t BUDGET = 256;
  static constexpr unsigned long MAPS_EVERY = 8;
  static constexpr long long MAPS_BUDGET = 8192;
  // The children of pid (started at `start`), each once.
  std::vector<pid_t> children(pid_t pid, unsigned long long start);
  // The mappings of pid (started at `start`) as last counted.
  long long mappings(pid_t pid, unsigned long long start);
  // Forgets the processes not seen in this poll; the next poll begins.
  void keep_only(const std::unordered_set<pid_t>& alive);

 private:
  struct Entry {
    unsigned long long start = 0;
    std::vector<pid_t> tids;  // the thread listing being read in turn
    std::size_t next = 0;     // the thread read next
    std::unordered_map<pid_t, std::vector<pid_t>> by_thread;
    long long maps = 0;           // mappings at the last count
    unsigned long maps_poll = 0;  // the poll of the last count, 0 before the first
  };
  Entry& entry(pid_t pid, unsigned long long start);
  std::unordered_map<pid_t, Entry> entries_;
  unsigned long poll_ = 1;    // polls begun, from 1
  long long maps_lines_ = 0;  // lines of maps read in this poll
};

// What the kernel holds for an epoll instance (its struct, 256 bytes with its allocation) and for
// each descriptor it watches (its item, 128 bytes, and its hook on the file's wait queue, 64): a
// process of 64 descriptors can make 32 instances watch 32 files each, 1,024 watches.
constexpr long long EPOLL_BYTES = 256;
constexpr long long EPOLL_WATCH_BYTES = 192;

// The descriptors the epoll instance at descriptor `fd` of pid watches (its fdinfo's "tfd:" lines),
// 0 when it is gone.
long long epoll_watches(pid_t pid, const char* fd);

// Adds to f the pipes and sockets open in pid's descriptor table that f has not counted, and
// each of its epoll instances with their watches (in every process that holds one: a fork's
// shared instance is counted twice, a few hundred bytes).
void count_buffers(pid_t pid, TreeFigures& f);

// Adds the tree of root to f, skipping the pids f has seen and the processes being reaped (their
// figures are in their parent's). With count_self false the root adds
// only its reaped children's CPU time (the grader's own init process); every other process adds
// its own CPU time, memory and open pipes and sockets too. With a cache, the lists of a process of many
// threads are read a share at a time, and the mappings counted (ChildrenCache); without, the lists
// are read whole and the mappings not counted (a walk to find the processes to end).
void walk_tree(pid_t root, bool count_self, TreeFigures& f, ChildrenCache* cache = nullptr);

// Sends SIGKILL to the process found, only if it is still that process (pidfd, start time).
void kill_found(const Found& p);
