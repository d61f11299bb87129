// Reads /proc with open and read (no streams), since a running case is walked every 5 ms. A
// process whose main thread has ended (pthread_exit) shows no memory in its own stat; its
// resident set is then read from one of its live threads. A process is signalled through a pidfd
// opened before its start time is checked, so a pid reused since the walk is never signalled.
#include "proc_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The whole of a small /proc file into buf (NUL-terminated); its length, or -1.
long read_small(const char* path, char* buf, std::size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t got = 0;
  for (;;) {
    const ssize_t k = read(fd, buf + got, size - 1 - got);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    got += static_cast<std::size_t>(k);
    if (got == size - 1) break;
  }
  close(fd);
  buf[got] = '\0';
  return static_cast<long>(got);
}

// The whole of a /proc file of any length; false when it cannot be opened.
bool read_whole(const char* path, std::string& text) {
  text.clear();
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1 << 14];
  for (;;) {
    const ssize_t k = read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    text.append(buf, static_cast<std::size_t>(k));
  }
  close(fd);
  return true;
}

bool parse_stat(const char* text, ProcStat& s) {
  const char* p = std::strrchr(text, ')');  // the name may hold spaces and parentheses
  if (p == nullptr || p[1] != ' ') return false;
  p += 2;
  s.state = *p;
  // Fields 4 (ppid) to 24 (rss), counted as proc(5) counts them.
  long long field[25] = {};
  char* end = nullptr;
  ++p;
  for (int k = 4; k <= 24; ++k) {
    field[k] = k == 22 ? static_cast<long long>(std::strtoull(p, &end, 10)) : std::strtoll(p, &end, 10);
    if (end == p) return false;
    p = end;
  }
  s.group = static_cast<pid_t>(field[5]);
  s.reaped = field[16] + field[17];
  s.threads = static_cast<long>(field[20]);
  s.start = static_cast<unsigned long long>(field[22]);
  s.rss = field[24];
  return true;
}

// The threads of pid, as listed now.
std::vector<pid_t> threads_of(pid_t pid) {
  std::vector<pid_t> tids;
  char dir[64];
  std::snprintf(dir, sizeof dir, "/proc/%d/task", static_cast<int>(pid));
  DIR* d = opendir(dir);
  if (d == nullptr) return tids;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] >= '0' && e->d_name[0] <= '9') tids.push_back(static_cast<pid_t>(std::atol(e->d_name)));
  closedir(d);
  return tids;
}

// The children of one thread of pid, from its whole list, appended to kids.
void thread_children(pid_t pid, pid_t tid, std::vector<pid_t>& kids) {
  char path[96];
  std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(pid), static_cast<int>(tid));
  std::string text;
  if (!read_whole(path, text)) return;
  const char* p = text.c_str();
  for (;;) {
    char* end = nullptr;
    const long k = std::strtol(p, &end, 10);
    if (end == p) break;
    kids.push_back(static_cast<pid_t>(k));
    p = end;
  }
}

void unique(std::vector<pid_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
const long long page = sysconf(_SC_PAGESIZE);

}  // namespace

long long pipe_capacity() {
  return 16 * page;
}

long long socket_capacity() {
  static const long long bytes = [] {
    char buf[64];
    const long long wmem =
        read_small("/proc/sys/net/core/wmem_default", buf, sizeof buf) > 0 ? std::atoll(buf) : 0;
    return (wmem > 0 ? wmem : 212992) + (64 << 10);
  }();
  return bytes;
}

void count_buffers(pid_t pid, TreeFigures& f) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/fd", static_cast<int>(pid));
  DIR* d = opendir(path);
  if (d == nullptr) return;  // ended, or its main thread has (a process of threads: one of them lists)
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char link[64];
    const ssize_t n = readlinkat(dirfd(d), e->d_name, link, sizeof link - 1);
    if (n <= 0) continue;
    link[n] = '\0';
    const bool pipe = std::strncmp(link, "pipe:[", 6) == 0, socket = std::strncmp(link, "socket:[", 8) == 0;
    if (!pipe && !socket) continue;
    const unsigned long inode = std::strtoul(link + (pipe ? 6 : 8), nullptr, 10);
    if (f.buffer_inodes.insert(inode).second) f.buffers += pipe ? pipe_capacity() : socket_capacity();
  }
  closedir(d);
}

long long page_table_bytes(pid_t pid) {
  char path[64], buf[4096];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  if (read_small(path, buf, sizeof buf) <= 0) return 0;  // gone, or a kernel thread's
  const char* at = std::strstr(buf, "\nVmPTE:");
  return at != nullptr ? std::atoll(at + 7) * 1024 : 0;
}

bool read_stat(pid_t pid, ProcStat& s) {
  char path[64], buf[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  if (read_small(path, buf, sizeof buf) <= 0 || !parse_stat(buf, s)) return false;
  if (s.rss == 0 && s.state == 'Z' && s.threads > 0) {  // the main thread is gone, others run
    for (const pid_t tid : threads_of(pid)) {
      char tpath[96], tbuf[1024];
      ProcStat t;
      std::snprintf(tpath, sizeof tpath, "/proc/%d/task/%d/stat", static_cast<int>(pid),
                    static_cast<int>(tid));
      if (tid != pid && read_small(tpath, tbuf, sizeof tbuf) > 0 && parse_stat(tbuf, t) && t.rss > 0) {
        s.rss = t.rss;
        break;
      }
    }
  }
  return true;
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> kids;
  for (const pid_t tid : threads_of(pid))
    thread_children(pid, tid, kids);
  unique(kids);
  return kids;
}

double own_cpu(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::vector<pid_t> ChildrenCache::children(pid_t pid, unsigned long long start) {
  Entry& e = entries_[pid];
  if (e.start != start) e = Entry{start, {}, 0, {}};
  if (e.next >= e.tids.size()) {  // a new turn: the listing again
    e.tids = threads_of(pid);
    e.next = 0;
    std::unordered_map<pid_t, std::vector<pid_t>> kept;
    for (const pid_t tid : e.tids) {
      const auto it = e.by_thread.find(tid);
      if (it != e.by_thread.end()) kept[tid] = std::move(it->second);
    }
    e.by_thread = std::move(kept);
  }
  for (std::size_t k = 0; k < BUDGET && e.next < e.tids.size(); ++k, ++e.next) {
    const pid_t tid = e.tids[e.next];
    std::vector<pid_t>& kids = e.by_thread[tid];
    kids.clear();
    thread_children(pid, tid, kids);
  }
  std::vector<pid_t> all;
  for (const auto& [tid, kids] : e.by_thread)
    all.insert(all.end(), kids.begin(), kids.end());
  unique(all);
  return all;
}

void ChildrenCache::keep_only(const std::unordered_set<pid_t>& alive) {
  for (auto it = entries_.begin(); it != entries_.end();)
    it = alive.count(it->first) != 0 ? std::next(it) : entries_.erase(it);
}

void walk_tree(pid_t root, bool count_self, TreeFigures& f, ChildrenCache* cache) {
  if (!f.seen.insert(root).second) return;
  std::vector<pid_t> queue = {root};
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const pid_t pid = queue[i];
    ProcStat s;
    if (!read_stat(pid, s)) continue;  // ended and reaped since its parent was read
    // A process being reaped (dead, X) is still listed and readable for a moment after its
    // parent's reaped time, already read above it, took in its figures: it is skipped, so it is
    // never counted twice (a poll that misses it is made up by the later ones and the kernel's).
    // The parent marks it dead before it adds its figures, so a process still seen running or as
    // a zombie here was not in the parent's reaped time read before it.
    if (s.state == 'X' || s.state == 'x') continue;
    const bool self = i > 0 || count_self;
    const double own = self ? own_cpu(pid) : 0;
    f.cpu += static_cast<double>(s.reaped) / tick + std::max(0.0, own);
    if (self) {
      f.rss += s.rss * page;
      f.page_tables += page_table_bytes(pid);
      count_buffers(pid, f);
    }
    f.found.push_back({pid, s.start});
    f.tasks += std::max(1L, s.threads);
    for (const pid_t kid : cache != nullptr ? cache->children(pid, s.start) : children_of(pid))
      if (f.seen.insert(kid).second) queue.push_back(kid);
  }
}

void kill_found(const Found& p) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, p.pid, 0));
  if (fd < 0) return;  // gone
  ProcStat s;
  if (read_stat(p.pid, s) && s.start == p.start) syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
  close(fd);
}
