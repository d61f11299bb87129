// fork and exec with the limits set in the child, a close-on-exec pipe to learn of a failed exec,
// wait4 for the CPU time and peak memory, and /proc polls for the limits while a run goes on.
// A run is stopped by SIGKILL to its whole process group, then every member is reaped.
#include "run_case.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

sigset_t held;  // SIGCHLD and the signals that end the grader, waited for by await_event
sigset_t before;

double seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// CPU seconds and resident bytes of a live process, read from /proc; false if it is gone.
bool probe(pid_t pid, double& cpu, long long& rss) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return false;
  const std::size_t close = text.rfind(')');  // the name may hold spaces and parentheses
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int k = 3; k <= 13; ++k)
    fields >> skip;  // state .. cmajflt
  long long utime = 0, stime = 0;
  fields >> utime >> stime;
  for (int k = 16; k <= 23; ++k)
    fields >> skip;  // cutime .. vsize
  long long pages = 0;
  fields >> pages;  // rss
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  cpu = static_cast<double>(utime + stime) / tick;
  rss = pages * sysconf(_SC_PAGESIZE);
  return true;
}

// Kills the group and reaps its members, the orphans included where the grader is their
// subreaper; waits until no member is left, for at most about two seconds.
void reap_group(pid_t pg) {
  kill(-pg, SIGKILL);
  for (int i = 0; i < 2000; ++i) {
    while (waitpid(-pg, nullptr, WNOHANG) > 0) {
    }
    if (kill(-pg, 0) != 0) return;
    usleep(1000);
  }
}

void finish(Run& r, int wstatus, const rusage& ru) {
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
  r.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
  r.peak = std::max(r.peak, static_cast<long long>(ru.ru_maxrss) * 1024);
  r.exited = WIFEXITED(wstatus);
  r.code = r.exited ? WEXITSTATUS(wstatus) : WTERMSIG(wstatus);
  reap_group(r.pid);
  r.pid = -1;
}

[[noreturn]] void child(const std::string& exe, const std::vector<std::string>& argv, int in, int out,
                        const Limits& lim, int report) {
  setpgid(0, 0);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXCPU, SIGXFSZ, SIGCHLD})
    signal(sig, SIG_DFL);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  const int null = open("/dev/null", O_WRONLY);
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || null < 0 || dup2(null, 2) < 0) {
    const int err = errno;
    (void)!write(report, &err, sizeof err);
    _exit(127);
  }
  // Backstops of the grader's own polls: the CPU limit rounded up plus a second, and the output
  // limit plus one byte (so a write past it fails or ends the process with SIGXFSZ).
  const rlim_t cpu = static_cast<rlim_t>(std::ceil(lim.seconds)) + 1;
  const rlimit cpu_limit{cpu, cpu + 1};
  const rlimit size_limit{static_cast<rlim_t>(lim.output) + 1, static_cast<rlim_t>(lim.output) + 1};
  setrlimit(RLIMIT_CPU, &cpu_limit);
  setrlimit(RLIMIT_FSIZE, &size_limit);
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(exe.c_str(), args.data());
  const int err = errno;
  (void)!write(report, &err, sizeof err);
  _exit(127);
}

}  // namespace

void prepare_runs() {
#ifdef __linux__
  prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  signal(SIGCHLD, SIG_DFL);  // not ignored, or children would be reaped unseen
  sigemptyset(&held);
  for (const int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP})
    sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &before);
}

bool start_run(Run& r, int t, const std::string& exe, const std::vector<std::string>& argv,
               const std::string& in_path, const std::string& out_path, const Limits& lim,
               std::string& error) {
  r = Run{};
  r.t = t;
  r.out_path = out_path;
  const int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int report[2] = {-1, -1};
  if (in < 0 || out < 0 || pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("cannot prepare the run: ") + std::strerror(errno);
    for (const int fd : {in, out})
      if (fd >= 0) close(fd);
    return false;
  }
  r.start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) child(exe, argv, in, out, lim, report[1]);
  const int fork_errno = errno;
  close(in);
  close(out);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    error = std::string("cannot start a process: ") + std::strerror(fork_errno);
    return false;
  }
  setpgid(pid, pid);  // as the child does, so the group exists whichever runs first
  r.pid = pid;
  int err = 0;
  ssize_t got;
  do
    got = read(report[0], &err, sizeof err);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) {  // exec failed: the pipe carried its errno
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.pid = -1;
    error = std::strerror(err);
    return false;
  }
  return true;
}

bool poll_run(Run& r, const Limits& lim) {
  int wstatus = 0;
  rusage ru{};
  if (wait4(r.pid, &wstatus, WNOHANG, &ru) == r.pid) {
    finish(r, wstatus, ru);
    return true;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
  double cpu = 0;
  long long rss = 0;
  struct stat st {};
  if (probe(r.pid, cpu, rss)) r.peak = std::max(r.peak, rss);
  if (cpu > lim.seconds || wall > 2 * lim.seconds + 1)
    r.stop = Run::time;
  else if (rss > lim.memory)
    r.stop = Run::memory;
  else if (stat(r.out_path.c_str(), &st) == 0 && st.st_size > lim.output)
    r.stop = Run::output;
  if (r.stop == Run::none) return false;
  kill(-r.pid, SIGKILL);
  wait4(r.pid, &wstatus, 0, &ru);
  finish(r, wstatus, ru);
  return true;
}

void kill_run(Run& r) {
  if (r.pid < 0) return;
  kill(-r.pid, SIGKILL);
  int wstatus = 0;
  waitpid(r.pid, &wstatus, 0);
  reap_group(r.pid);
  r.pid = -1;
}

int await_event(int ms) {
  const timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  const int sig = sigtimedwait(&held, nullptr, &wait);
  return sig == SIGCHLD || sig < 0 ? 0 : sig;
}
