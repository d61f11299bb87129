// Reads /proc with open and read into stack buffers (no streams, no allocation per field), since
// a running case is walked every 5 ms. A process whose main thread has ended (pthread_exit) shows
// no memory in its own stat; its resident set is then read from one of its live threads.
#include "proc_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
    field[k] = std::strtoll(p, &end, 10);
    if (end == p) return false;
    p = end;
  }
  s.group = static_cast<pid_t>(field[5]);
  s.own = field[14] + field[15];
  s.reaped = field[16] + field[17];
  s.threads = static_cast<long>(field[20]);
  s.rss = field[24];
  return true;
}

// Calls f(tid) for each thread of pid.
template <class F>
void each_thread(pid_t pid, F f) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    f(static_cast<pid_t>(std::atol(e->d_name)));
  }
  closedir(d);
}

const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
const long long page = sysconf(_SC_PAGESIZE);

}  // namespace

bool read_stat(pid_t pid, ProcStat& s) {
  char path[64], buf[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  if (read_small(path, buf, sizeof buf) <= 0 || !parse_stat(buf, s)) return false;
  if (s.rss == 0 && s.state == 'Z' && s.threads > 0) {  // the main thread is gone, others run
    each_thread(pid, [&](pid_t tid) {
      char tpath[96], tbuf[1024];
      ProcStat t;
      std::snprintf(tpath, sizeof tpath, "/proc/%d/task/%d/stat", static_cast<int>(pid),
                    static_cast<int>(tid));
      if (s.rss == 0 && tid != pid && read_small(tpath, tbuf, sizeof tbuf) > 0 && parse_stat(tbuf, t))
        s.rss = t.rss;
    });
  }
  return true;
}

bool ended(pid_t pid) {
  ProcStat s;
  if (!read_stat(pid, s)) return true;
  return (s.state == 'Z' || s.state == 'X') && s.threads == 0;
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> kids;
  each_thread(pid, [&](pid_t tid) {
    static char buf[1 << 16];  // room for thousands of pids
    char path[96];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(pid),
                  static_cast<int>(tid));
    if (read_small(path, buf, sizeof buf) <= 0) return;
    char* p = buf;
    for (;;) {
      char* end = nullptr;
      const long k = std::strtol(p, &end, 10);
      if (end == p) break;
      kids.push_back(static_cast<pid_t>(k));
      p = end;
    }
  });
  return kids;
}

void walk_tree(pid_t root, bool count_self, TreeFigures& f) {
  const std::size_t first = f.pids.size();
  f.pids.push_back(root);
  for (std::size_t i = first; i < f.pids.size(); ++i) {
    const pid_t pid = f.pids[i];
    ProcStat s;
    if (!read_stat(pid, s)) continue;  // ended and reaped since its parent was read
    const bool self = i > first || count_self;
    f.cpu += static_cast<double>(s.reaped + (self ? s.own : 0)) / tick;
    if (self) f.rss += s.rss * page;
    for (const pid_t kid : children_of(pid))
      f.pids.push_back(kid);
  }
}
