// Code that runs in a child between fork (or clone) and exec. Rules: async-signal-safe calls only
// (no malloc, no stdio, no locks: another thread of the grader may have held one at the fork), no
// exceptions, and every way out is exec or _exit. A failure is reported up the report pipe as a
// Failure, then the child exits 127.
#include "launch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

[[noreturn]] void fail(int report, int stage) {
  const Failure f{stage, errno};
  (void)!write(report, &f, sizeof f);
  _exit(127);
}

// Closes every descriptor but the `n` in keep, which are ascending and distinct.
void close_all_but(const int* keep, int n) {
  unsigned lo = 0;
  for (int i = 0; i < n; ++i) {
    const auto fd = static_cast<unsigned>(keep[i]);
    if (fd > lo) syscall(SYS_close_range, lo, fd - 1, 0);
    lo = fd + 1;
  }
  if (syscall(SYS_close_range, lo, ~0U, 0) != 0) {  // a kernel before 5.9: one by one
    for (unsigned fd = lo; fd < (1U << 16); ++fd)
      close(static_cast<int>(fd));
  }
}

// Sorts up to 8 descriptors in place (insertion), dropping those below 0; returns how many remain.
int sorted(int* fds, int n) {
  int k = 0;
  for (int i = 0; i < n; ++i) {
    const int fd = fds[i];
    if (fd < 0) continue;
    int j = k++;
    for (; j > 0 && fds[j - 1] > fd; --j)
      fds[j] = fds[j - 1];
    fds[j] = fd;
  }
  return k;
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

}  // namespace

pid_t clone_process(unsigned long flags) {
  return static_cast<pid_t>(syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

int init_setup(const Launch& l) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return errno;
  pollfd p{l.life, POLLIN, 0};
  if (poll(&p, 1, 0) != 0) _exit(1);  // the write end is closed: the grader died before the prctl
  // In a new user namespace the grader's user and group map to themselves, so files the solution
  // makes are owned as usual; supplementary groups can then no longer be changed.
  if (l.uid_map != nullptr &&
      !(write_proc("/proc/self/setgroups", "deny") && write_proc("/proc/self/uid_map", l.uid_map) &&
        write_proc("/proc/self/gid_map", l.gid_map)))
    return errno;
  return 0;
}

void exec_solution(const Launch& l) {
  setpgid(0, 0);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);  // the C library's own fail
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (dup2(l.in, 0) < 0 || dup2(l.out, 1) < 0 || dup2(l.err, 2) < 0) fail(l.report, 1);
  if (l.confine != nullptr)
    if (const int err = l.confine->apply()) {
      errno = err;
      fail(l.report, 1);
    }
  int keep[] = {0, 1, 2, l.report};
  close_all_but(keep, sorted(keep, 4));
  // CPU time: a backstop of the grader's polls. No core files. The stack may use all the memory
  // the limit allows. Files: confined, the output is the only file the solution can write, and
  // its size is stopped one byte past the output limit (SIGXFSZ); else as large as the grader
  // may write, the output limit being checked on standard output alone, by the grader.
  const rlimit cpu_limit{l.cpu, l.cpu + 1}, no_core{0, 0};
  setrlimit(RLIMIT_CPU, &cpu_limit);
  setrlimit(RLIMIT_CORE, &no_core);
  rlimit r{};
  if (getrlimit(RLIMIT_STACK, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
    const rlim_t want = l.stack < r.rlim_max ? l.stack : r.rlim_max;
    if (want > r.rlim_cur) r.rlim_cur = want;
    setrlimit(RLIMIT_STACK, &r);
  }
  if (getrlimit(RLIMIT_FSIZE, &r) == 0) {
    r.rlim_cur = l.fsize != 0 && l.fsize < r.rlim_max ? l.fsize : r.rlim_max;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  execv(l.exe, l.argv);
  fail(l.report, 0);
}

// Signals sent from inside the namespace do not reach its process 1.
void be_init(const Launch& l) {
  int keep[] = {
      l.in, l.out, l.err, l.report, l.status, l.life, l.confine != nullptr ? l.confine->ruleset_fd() : -1};
  close_all_but(keep, sorted(keep, 7));
  if (const int err = init_setup(l)) {
    errno = err;
    fail(l.report, 1);
  }
  if (l.pid_max != nullptr && !write_proc("/proc/sys/kernel/pid_max", l.pid_max))  // the namespace's own
    fail(l.report, 1);
  const pid_t pid = clone_process(0);
  if (pid == 0) exec_solution(l);
  if (pid < 0) fail(l.report, 1);
  close(l.report);
  close(l.in);
  close(l.out);
  // SIGCHLD and SIGTERM are held, as in the grader this is a copy of: the loop takes them. It
  // reaps what has ended until the solution has, or until the grader (outside the namespace, so
  // seen as pid 0) asks for the run's end; a SIGTERM from inside the namespace is ignored.
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, SIGCHLD);
  sigaddset(&wake, SIGTERM);
  sigprocmask(SIG_BLOCK, &wake, nullptr);
  int solution_ws = SIGKILL;  // a wait status of SIGKILL is its number
  bool ended = false;
  while (!ended) {
    int ws = 0;
    pid_t w;
    while ((w = waitpid(-1, &ws, WNOHANG | __WALL)) > 0)
      if (w == pid) {
        solution_ws = ws;
        ended = true;
      }
    if (ended || (w < 0 && errno == ECHILD)) break;
    siginfo_t si{};
    if (sigwaitinfo(&wake, &si) == SIGTERM && si.si_pid == 0) break;
  }
  // Every other process of the namespace is killed and reaped here, so that RUSAGE_CHILDREN
  // holds the CPU time and the largest peak of every process the run had.
  kill(-1, SIGKILL);
  for (;;) {
    int ws = 0;
    const pid_t w = waitpid(-1, &ws, __WALL);
    if (w == pid) solution_ws = ws;
    if (w < 0 && errno != EINTR) break;
  }
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  const Ending e{solution_ws, ru.ru_utime, ru.ru_stime, ru.ru_maxrss};
  (void)!write(l.status, &e, sizeof e);
  _exit(0);
}
