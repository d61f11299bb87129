// With namespaces, a run starts as clone(CLONE_NEWPID, and CLONE_NEWUSER when that is what the
// system allows): the child is process 1 of a new PID namespace, an init of the grader's own. It
// is killed by the kernel when the grader dies (PR_SET_PDEATHSIG), maps its user (in a new user
// namespace), forks the solution and reaps every process of the namespace; when the solution
// ends it sends the solution's wait status and figures up a pipe and exits, and the kernel kills whatever is
// left in the namespace before the init can be waited for. So one wait4 on the init ends a run
// and returns the CPU time of every process that ran in it. Without namespaces the solution is
// the grader's child in a process group of its own, and the grader, as subreaper, adopts its
// orphans; a process that leaves the group is then out of reach. Both ways the solution gets
// descriptors 0 to 2 only, default signal actions, an empty signal mask and set limits.
#include "run_case.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "proc_tree.h"

namespace {

bool use_ns = false;         // runs are made in namespaces
unsigned long ns_flags = 0;  // that work here, as the probe found (0: none do)
uid_t outer_uid = 0;
gid_t outer_gid = 0;
sigset_t held;             // SIGCHLD and the ending signals, taken by await_event
int null_fd = -1;          // /dev/null, the solution's standard error
int life[2] = {-1, -1};    // the grader alone holds the write end: an init that finds it closed exits
std::vector<pid_t> mains;  // no namespace: the solutions running, told apart from their orphans

// What a child needs, made before the fork so that the child allocates nothing.
struct Launch {
  const char* exe;
  char* const* argv;
  int in, out, report, status;
  const Limits* lim;
};

// What an init sends up the status pipe when the solution ends: its wait status, and the figures
// of every process the init has reaped by then (RUSAGE_CHILDREN: the init's own work, a copy of
// the grader, is left out of them).
struct Ending {
  int ws;
  timeval user, system;
  long maxrss_kib;
};

// A failure before the solution's exec, sent up the report pipe: stage 0 the exec itself (the
// program's fault: not found, not executable), stage 1 the grader's set-up (its fault).
struct Failure {
  int stage, err;
};

[[noreturn]] void fail(int report, int stage) {
  const Failure f{stage, errno};
  (void)!write(report, &f, sizeof f);
  _exit(127);
}

// Closes every descriptor but those in keep (at most 8).
void close_other_fds(std::initializer_list<int> keep_list) {
  assert(keep_list.size() <= 8);
  int keep[8];
  std::size_t n = 0;
  for (const int fd : keep_list) {  // kept in ascending order as they come
    if (fd < 0) continue;
    std::size_t i = n++;
    for (; i > 0 && keep[i - 1] > fd; --i)
      keep[i] = keep[i - 1];
    keep[i] = fd;
  }
  unsigned lo = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned fd = static_cast<unsigned>(keep[i]);
    if (fd > lo) close_range(lo, fd - 1, 0);
    lo = fd + 1;
  }
  if (close_range(lo, ~0U, 0) != 0) {  // a kernel before 5.9: one by one
    const long most = sysconf(_SC_OPEN_MAX);
    for (long fd = lo; fd < std::min(most, 1L << 16); ++fd)
      if (std::find(keep, keep + n, static_cast<int>(fd)) == keep + n) close(static_cast<int>(fd));
  }
}

bool write_proc(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto len = static_cast<ssize_t>(std::strlen(text));
  const bool ok = write(fd, text, static_cast<std::size_t>(len)) == len;
  const int err = errno;
  close(fd);
  errno = err;
  return ok;
}

// In a new user namespace, the grader's user and group map to themselves, so files the solution
// makes are owned as usual; supplementary groups can then no longer be changed.
bool map_user() {
  char uid_map[64], gid_map[64];
  std::snprintf(uid_map, sizeof uid_map, "%u %u 1\n", outer_uid, outer_uid);
  std::snprintf(gid_map, sizeof gid_map, "%u %u 1\n", outer_gid, outer_gid);
  return write_proc("/proc/self/setgroups", "deny") && write_proc("/proc/self/uid_map", uid_map) &&
         write_proc("/proc/self/gid_map", gid_map);
}

// The first steps of an init: die with the grader, make sure it is still there, map the user.
// Returns 0 or an errno.
int init_setup() {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return errno;
  pollfd p{life[0], POLLIN, 0};
  if (poll(&p, 1, 0) != 0) _exit(1);  // the write end is closed: the grader died before the prctl
  if ((ns_flags & CLONE_NEWUSER) != 0 && !map_user()) return errno;
  return 0;
}

// A fork into new namespaces, as fork() otherwise (no new stack: the child goes on from here).
pid_t clone_into_namespaces(unsigned long flags) {
  return static_cast<pid_t>(syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

[[noreturn]] void solution(const Launch& l) {
  setpgid(0, 0);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);  // the C library's own fail
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (dup2(l.in, 0) < 0 || dup2(l.out, 1) < 0 || dup2(null_fd, 2) < 0) fail(l.report, 1);
  close_other_fds({0, 1, 2, l.report});
  // CPU time: a backstop of the grader's polls, the limit rounded up plus a second. No core
  // files. The stack may use all the memory the limit allows. Files: as large as the grader may
  // write (the output limit is checked on standard output alone, by the grader).
  const Limits& lim = *l.lim;
  const rlim_t cpu = static_cast<rlim_t>(std::ceil(lim.stop_cpu())) + 1;
  const rlimit cpu_limit{cpu, cpu + 1}, no_core{0, 0};
  setrlimit(RLIMIT_CPU, &cpu_limit);
  setrlimit(RLIMIT_CORE, &no_core);
  rlimit r{};
  if (getrlimit(RLIMIT_STACK, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
    r.rlim_cur = std::max(r.rlim_cur, std::min(static_cast<rlim_t>(lim.memory), r.rlim_max));
    setrlimit(RLIMIT_STACK, &r);
  }
  if (getrlimit(RLIMIT_FSIZE, &r) == 0) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  execv(l.exe, l.argv);
  fail(l.report, 0);
}

// Process 1 of the run's namespace. Signals sent from inside the namespace do not reach it.
[[noreturn]] void init(const Launch& l) {
  close_other_fds({l.in, l.out, l.report, l.status, life[0], null_fd});
  if (const int err = init_setup()) {
    errno = err;
    fail(l.report, 1);
  }
  const pid_t pid = fork();
  if (pid == 0) solution(l);
  if (pid < 0) fail(l.report, 1);
  close(l.report);
  close(l.in);
  close(l.out);
  for (;;) {
    int ws = 0;
    const pid_t w = waitpid(-1, &ws, __WALL);
    if (w == pid) {
      rusage ru{};
      getrusage(RUSAGE_CHILDREN, &ru);
      const Ending e{ws, ru.ru_utime, ru.ru_stime, ru.ru_maxrss};
      (void)!write(l.status, &e, sizeof e);
      _exit(0);  // and the kernel ends every process left in the namespace
    }
    if (w < 0 && errno != EINTR) _exit(1);
  }
}

// Whether runs in namespaces of `flags` work here: an init that sets up and forks. 0 or an errno.
int probe(unsigned long flags) {
  ns_flags = flags;
  const pid_t pid = clone_into_namespaces(flags);
  if (pid < 0) return errno;
  if (pid == 0) {
    if (const int err = init_setup()) _exit(err);
    const pid_t kid = fork();
    if (kid < 0) _exit(errno);
    if (kid == 0) _exit(0);
    int ws = 0;
    _exit(waitpid(kid, &ws, 0) == kid && WIFEXITED(ws) && WEXITSTATUS(ws) == 0 ? 0 : ECHILD);
  }
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : ECHILD;
}

std::string output_folder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

// A new file without a name in the output folder, open for reading and writing; -1 with errno.
int open_output() {
  const std::string dir = output_folder();
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = dir + "/grade_case-XXXXXX";  // a file system without O_TMPFILE
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

double elapsed(const Run& r) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
}

double seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// No namespace: the grader's children that are not a running solution, which it adopted as
// subreaper when their parents ended.
std::vector<pid_t> adopted() {
  std::vector<pid_t> kids = children_of(getpid());
  kids.erase(
      std::remove_if(kids.begin(), kids.end(),
                     [](pid_t kid) { return std::find(mains.begin(), mains.end(), kid) != mains.end(); }),
      kids.end());
  return kids;
}

// The processes of a run, with their summed figures.
TreeFigures tree_of(const Run& r) {
  TreeFigures f;
  if (use_ns) {
    walk_tree(r.pid, false, f);
    return f;
  }
  walk_tree(r.main, true, f);
  for (const pid_t kid : adopted()) {  // orphans of the run: still in its group
    ProcStat s;
    if (read_stat(kid, s) && s.group == r.main) walk_tree(kid, true, f);
  }
  return f;
}

// No namespace: after the solution has been reaped, kills what is left of its group and reaps it,
// for at most about two seconds, then reaps the adopted processes that have ended (those that
// left their group are out of reach otherwise). A zombie whose parent is elsewhere counts as
// ended.
void end_group(pid_t group) {
  for (int round = 0; round < 2000; ++round) {
    kill(-group, SIGKILL);
    bool alive = false;
    for (const pid_t kid : adopted()) {
      ProcStat s;
      if (!read_stat(kid, s) || s.group != group) continue;
      kill(kid, SIGKILL);
      waitpid(kid, nullptr, WNOHANG);
      alive = alive || !ended(kid);
    }
    if (!alive) break;
    usleep(1000);
  }
  for (const pid_t kid : adopted())
    waitpid(kid, nullptr, WNOHANG);
}

// Takes the kernel's final figures, the larger of them and the polls'.
void final_figures(Run& r, const timeval& user, const timeval& system, long maxrss_kib) {
  r.cpu = std::max(r.cpu, seconds(user) + seconds(system));
  r.peak = std::max(r.peak, static_cast<long long>(maxrss_kib) * 1024);
}

void finish(Run& r, int ws, const rusage& ru) {
  r.wall = elapsed(r);
  int st = ws;
  if (use_ns) {
    Ending e{};
    if (read(r.status, &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
      st = e.ws;
      final_figures(r, e.user, e.system, e.maxrss_kib);
    } else {  // the init was killed, by the grader or not: its own figures come with the rest
      st = WIFSIGNALED(ws) ? ws : SIGKILL;  // (a wait status of SIGKILL is its number)
      final_figures(r, ru.ru_utime, ru.ru_stime, ru.ru_maxrss);
    }
    close(r.status);
    r.status = -1;
  } else {
    final_figures(r, ru.ru_utime, ru.ru_stime, ru.ru_maxrss);
    mains.erase(std::remove(mains.begin(), mains.end(), r.main), mains.end());
    end_group(r.main);
  }
  r.exited = WIFEXITED(st);
  r.code = r.exited ? WEXITSTATUS(st) : WTERMSIG(st);
  struct stat info {};
  if (fstat(r.out, &info) == 0) r.size = info.st_size;
  r.pid = -1;
}

bool reap(Run& r, int flags) {
  int ws = 0;
  rusage ru{};
  pid_t w;
  do
    w = wait4(r.pid, &ws, flags, &ru);
  while (w < 0 && errno == EINTR);
  if (w != r.pid) return false;
  finish(r, ws, ru);
  return true;
}

// Kills every process of a run: the init (which takes its namespace along), or the solution,
// its group and every process found in its tree.
void end_processes(const Run& r, const TreeFigures& f) {
  if (use_ns) {
    kill(r.pid, SIGKILL);
    return;
  }
  kill(r.main, SIGKILL);  // even when it has left its group
  kill(-r.main, SIGKILL);
  for (const pid_t pid : f.pids)
    kill(pid, SIGKILL);
}

}  // namespace

std::string prepare_runs(bool namespaces) {
  signal(SIGCHLD, SIG_DFL);  // not ignored, or children would be reaped unseen
  sigemptyset(&held);
  sigaddset(&held, SIGCHLD);
  for (const int sig : ending_signals())
    sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, nullptr);
  null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (pipe2(life, O_CLOEXEC) != 0) life[0] = life[1] = -1;
  outer_uid = geteuid();
  outer_gid = getegid();
  std::string why;
  if (namespaces) {
    std::vector<unsigned long> tries;
    if (outer_uid == 0) tries.push_back(CLONE_NEWPID);
    tries.push_back(CLONE_NEWUSER | CLONE_NEWPID);
    for (const unsigned long flags : tries) {
      const int err = probe(flags);
      if (err == 0) {
        use_ns = true;
        return "";
      }
      why = std::strerror(err);
    }
  }
  ns_flags = 0;
  set_namespaces(false);
  return why;
}

bool namespaces_used() {
  return use_ns;
}

void set_namespaces(bool on) {
  assert(mains.empty());
  use_ns = on && ns_flags != 0;
  prctl(PR_SET_CHILD_SUBREAPER, use_ns ? 0 : 1);
}

std::string check_output_folder() {
  const int fd = open_output();
  if (fd >= 0) {
    close(fd);
    return "";
  }
  const char* env = std::getenv("TMPDIR");
  return "cannot use the temporary folder '" + output_folder() + "'" +
         (env != nullptr && env[0] != '\0' ? " (TMPDIR)" : "") + ": " + std::strerror(errno);
}

bool start_run(Run& r, int t, const std::string& exe, const std::vector<std::string>& argv,
               const std::string& in_path, const Limits& lim, std::string& error) {
  assert(!argv.empty());
  r = Run{};
  r.t = t;
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = in < 0 ? -1 : open_output();
  int report[2] = {-1, -1}, status[2] = {-1, -1};
  if (in < 0 || out < 0 || pipe2(report, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot prepare the run: ") + std::strerror(errno);
    for (const int fd : {in, out, report[0], report[1], status[0], status[1]})
      if (fd >= 0) close(fd);
    return false;
  }
  const Launch l{exe.c_str(), args.data(), in, out, report[1], status[1], &lim};
  r.start = std::chrono::steady_clock::now();
  const pid_t pid = use_ns ? clone_into_namespaces(ns_flags) : fork();
  if (pid == 0) {
    if (use_ns) init(l);
    solution(l);
  }
  const int fork_errno = errno;
  for (const int fd : {in, report[1], status[1]})
    close(fd);
  if (pid < 0) {
    for (const int fd : {out, report[0], status[0]})
      close(fd);
    error = std::string("cannot start a process: ") + std::strerror(fork_errno);
    return false;
  }
  r.pid = pid;
  r.out = out;
  if (use_ns) {
    r.status = status[0];
  } else {
    close(status[0]);
    setpgid(pid, pid);  // as the child does, so the group exists whichever runs first
    r.main = pid;
    mains.push_back(pid);
  }
  Failure f{};
  ssize_t got;
  do
    got = read(report[0], &f, sizeof f);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof f)) {  // no exec: the pipe carried why
    reap(r, 0);
    close_run(r);
    error =
        f.stage == 0 ? std::strerror(f.err) : std::string("cannot start a process: ") + std::strerror(f.err);
    return false;
  }
  return true;
}

bool poll_run(Run& r, const Limits& lim) {
  assert(r.pid > 0);
  if (reap(r, WNOHANG)) return true;
  const TreeFigures f = tree_of(r);
  r.cpu = std::max(r.cpu, f.cpu);
  r.peak = std::max(r.peak, f.rss);
  struct stat info {};
  if (fstat(r.out, &info) == 0) r.size = info.st_size;
  if (r.cpu > lim.stop_cpu() || elapsed(r) > lim.stop_wall())
    r.stop = Run::time;
  else if (f.rss > lim.memory)
    r.stop = Run::memory;
  else if (r.size > lim.output)
    r.stop = Run::output;
  if (r.stop == Run::none) return false;
  end_processes(r, f);
  reap(r, 0);
  return true;
}

void kill_run(Run& r) {
  if (r.pid > 0) {
    end_processes(r, tree_of(r));
    reap(r, 0);
  }
  close_run(r);
}

void close_run(Run& r) {
  for (int* fd : {&r.out, &r.status})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}

int await_event(int ms) {
  const timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  const int sig = sigtimedwait(&held, nullptr, &wait);
  return sig == SIGCHLD || sig < 0 ? 0 : sig;
}

const std::vector<int>& ending_signals() {
  static const std::vector<int> sigs = [] {
    std::vector<int> v = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1,
                          SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPWR};
#ifdef SIGSTKFLT
    v.push_back(SIGSTKFLT);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
      v.push_back(sig);
    return v;
  }();
  return sigs;
}
