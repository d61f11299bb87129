// Code that runs in a child between fork (or clone) and exec. Rules: async-signal-safe calls only
// (no malloc, no stdio, no locks: another thread of the grader may have held one at the fork), no
// exceptions, and every way out is exec or _exit. A failure is reported up the failure pipe as a
// Failure, then the child exits 127.
#include "launch.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

namespace {

[[noreturn]] void fail(int failure_pipe, FailedAt stage) {
  const Failure f{stage, errno};
  (void)!write(failure_pipe, &f, sizeof f);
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

// The limit `res` set to `value` (at most the hard limit) as both its soft and hard limit.
void fix_limit(int res, rlim_t value) {
  rlimit r{};
  if (getrlimit(res, &r) != 0) return;
  const rlim_t v = value < r.rlim_max ? value : r.rlim_max;
  r.rlim_cur = r.rlim_max = v;
  setrlimit(res, &r);
}

// The limits every child is held to whatever it runs, each with why: what it would otherwise
// make the kernel hold or do on its behalf outside what the grader counts.
struct FixedLimit {
  int resource;
  rlim_t value;
  const char* why;
};
constexpr FixedLimit FIXED_LIMITS[] = {
    {RLIMIT_CORE, 0, "no core files: a crash writes nothing beside the run"},
    {RLIMIT_MEMLOCK, 0, "no locked memory, which no one could reclaim"},
    {RLIMIT_MSGQUEUE, 0, "no POSIX message queues: kernel memory outside the peak"},
    {RLIMIT_RTPRIO, 0, "no real-time priority, which would starve the grader"},
    {RLIMIT_NICE, 0, "no raised priority"},
    // Each POSIX timer (timer_create) and each real-time signal queued (kill to a blocked
    // SIGRTMIN+k) is some 400 bytes of kernel memory outside the peak, counted against this
    // limit of the run's user: the machine's default (~100,000 on 24 GiB) let a run hold 36 MiB.
    {RLIMIT_SIGPENDING, RUN_SIGNALS_QUEUED,
     "queued signals and POSIX timers: kernel memory outside the peak"},
};

// Every limit of the run: those the grader chooses, then every other one with its hard limit
// lowered to its soft one, so nothing can be raised.
void set_limits(const Launch& l) {
  // CPU time: a backstop of the grader's polls (SIGKILL at it). Then the fixed limits. The stack
  // may use all the memory the limit allows. Files: confined, the output is the only file the
  // solution can write, and its size is stopped one byte past the output limit (SIGXFSZ).
  rlimit cpu{};
  if (!l.cpu_warns) {
    fix_limit(RLIMIT_CPU, l.cpu);
  } else if (getrlimit(RLIMIT_CPU, &cpu) == 0) {  // SIGXCPU at the soft limit, SIGKILL at the hard
    cpu.rlim_max = l.cpu + 1 < cpu.rlim_max ? l.cpu + 1 : cpu.rlim_max;
    cpu.rlim_cur = l.cpu < cpu.rlim_max ? l.cpu : cpu.rlim_max;
    setrlimit(RLIMIT_CPU, &cpu);
  }
  for (const FixedLimit& f : FIXED_LIMITS)
    fix_limit(f.resource, f.value);
  rlimit r{};
  if (getrlimit(RLIMIT_STACK, &r) == 0 && r.rlim_cur != RLIM_INFINITY && l.stack > r.rlim_cur)
    fix_limit(RLIMIT_STACK, l.stack);
  if (l.fsize != 0) fix_limit(RLIMIT_FSIZE, l.fsize);
  if (l.address_space != 0) fix_limit(RLIMIT_AS, l.address_space);
  if (l.nofile != 0) fix_limit(RLIMIT_NOFILE, l.nofile);
  if (l.nproc != 0) fix_limit(RLIMIT_NPROC, l.nproc);
  for (int res = 0; res < RLIM_NLIMITS; ++res)
    if (!(res == RLIMIT_CPU && l.cpu_warns) && getrlimit(res, &r) == 0) {
      r.rlim_max = r.rlim_cur;
      setrlimit(res, &r);
    }
}

// Root becomes the run's own user: securebits locked so that no uid 0 regains capabilities, the
// bounding and ambient sets emptied, no supplementary groups, the group then the user, and the
// inheritable set emptied (setresuid has emptied the permitted and effective ones). Raw system
// calls: the C library's would signal threads this copy of the grader does not have.
bool become_run_user(uid_t uid, gid_t gid) {
  const unsigned long bits = SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP_LOCKED |
                             SECBIT_KEEP_CAPS_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE |
                             SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED;
  if (prctl(PR_SET_SECUREBITS, bits, 0, 0, 0) != 0) return false;
  for (unsigned long cap = 0; cap < 64; ++cap)
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno == EINVAL) break;  // past the last one
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 ||
      syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, gid, gid, gid) != 0 ||
      syscall(SYS_setresuid, uid, uid, uid) != 0)
    return false;
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2] = {};
  return syscall(SYS_capset, &head, none) == 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         static_cast<uid_t>(syscall(SYS_geteuid)) == uid;
}

// The init's record of the run's processes, for figures taken as each ends. Every process of the
// run is traced by the init from its first instruction (PTRACE_SEIZE of the solution before its
// exec, then fork, vfork and clone events: threads and processes made in any way are traced
// too; no system call stops), so the init hears of each process's end first, while it is still a
// zombie, whether its parent waits for it or the kernel would reap it unseen (SIGCHLD ignored).
// Its CPU time (all its threads', from its CPU-time clock) and its peak are read then.
//
// A process's end can be reported twice: to the init as its tracer, then again if its parent
// dies before waiting for it and the zombie comes to the init as its child. `live` holds the
// pids (the namespace's own, below 2^22) of the traced processes not yet charged: a pid is set at
// each of its stops (a process made by fork stops once before it runs) and cleared when charged.
struct Tally {
  long long cpu_ns = 0;
  long maxrss_kib = 0;
  long long stops = 0;  // the run's processes stopped for the tracing (each costs them a switch)
};
constexpr int PID_BITS = 1 << 22;  // PID_MAX_LIMIT: no namespace's pids go higher
unsigned char live[PID_BITS / 8];  // static storage: zero pages, touched only where pids fall

void mark(pid_t pid, bool on) {
  if (pid <= 0 || pid >= PID_BITS) return;
  const auto bit = static_cast<unsigned char>(1U << (pid % 8));
  live[pid / 8] = static_cast<unsigned char>(on ? live[pid / 8] | bit : live[pid / 8] & ~bit);
}
bool marked(pid_t pid) {
  return pid > 0 && pid < PID_BITS && (live[pid / 8] & (1U << (pid % 8))) != 0;
}

// waitid with the rusage argument that the C library's wrapper leaves out.
long wait_id(idtype_t type, pid_t id, siginfo_t* si, int options, rusage* ru) {
  long r;
  do
    r = syscall(SYS_waitid, type, id, si, options, ru);
  while (r < 0 && errno == EINTR);
  return r;
}

// The CPU time of every thread of process pid, ended or not, in nanoseconds (its CPU-time
// clock, which stays readable while it is a zombie); -1 when it cannot be read.
long long process_cpu_ns(pid_t pid) {
  const auto clock = static_cast<clockid_t>((~static_cast<unsigned>(pid) << 3) | 2U);  // CPUCLOCK_SCHED
  timespec ts{};
  if (syscall(SYS_clock_gettime, clock, &ts) != 0) return -1;
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The end of process (or thread) pid, reported and not yet taken: charged once, if it is a
// traced process (a thread's time is its process's, charged when the process ends: the kernel
// reports a process only once all its threads have ended).
void charge(pid_t pid, const rusage& ru, Tally& t) {
  if (!marked(pid)) return;
  mark(pid, false);
  if (syscall(SYS_tgkill, pid, pid, 0) != 0) return;  // a thread: its id is not a process's
  const long long ns = process_cpu_ns(pid);
  if (ns > 0) t.cpu_ns += ns;
  if (ru.ru_maxrss > t.maxrss_kib) t.maxrss_kib = ru.ru_maxrss;  // its own peak, and its children's
}

// A traced process stopped: resumed, with the signal it was stopped for passed on. Only fork,
// vfork and clone events and (PTRACE_EVENT_STOP) a new process's first stop or a group stop come
// with an event: those are resumed with no signal, so a run cannot stop itself.
void resume(pid_t pid, int code) {
  const int event = code >> 8, sig = code & 0xff;
  ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(event != 0 ? 0 : sig)));
}

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A wait status made from waitid's report of an end.
int wait_status(const siginfo_t& si) {
  if (si.si_code == CLD_EXITED) return (si.si_status & 0xff) << 8;
  return (si.si_status & 0x7f) | (si.si_code == CLD_DUMPED ? 0x80 : 0);
}

// One report of the run's processes, taken: a stop or an end.
struct Report {
  pid_t pid;  // -1: the init has no process left; 0: none was ready
  bool end;
  int ws;  // an end's wait status
};

// Takes one report: a stop (the process resumed) or an end (charged, then taken).
Report take_report(bool traced, bool block, Tally& t) {
  siginfo_t si{};
  rusage ru{};
  const int what = WEXITED | (traced ? WSTOPPED : 0) | __WALL | (block ? 0 : WNOHANG);
  if (wait_id(P_ALL, 0, &si, what | WNOWAIT, &ru) < 0) return {-1, false, 0};  // ECHILD: none left
  const pid_t pid = si.si_pid;
  if (pid == 0) return {0, false, 0};
  siginfo_t got{};
  if (si.si_code == CLD_TRAPPED || si.si_code == CLD_STOPPED) {
    mark(pid, true);
    ++t.stops;
    // Only the stop is taken: if the process has ended since, its end is the next report.
    if (wait_id(P_PID, pid, &got, WSTOPPED | WNOHANG | __WALL, nullptr) == 0 && got.si_pid == pid)
      resume(pid, got.si_status);
    return {pid, false, 0};
  }
  charge(pid, ru, t);
  wait_id(P_PID, pid, &got, WEXITED | __WALL, nullptr);
  return {pid, true, wait_status(got)};
}

// The init's last word: the solution's Ending, with the larger of the traced figures and those of
// every process it reaped (the figures without tracing), up the status pipe; then it ends.
[[noreturn]] void send_ending(int status, const Tally& t, int solution_ws, long long wall_ns) {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  const long long reaped_ns =
      (static_cast<long long>(ru.ru_utime.tv_sec) + ru.ru_stime.tv_sec) * 1000000000LL +
      (static_cast<long long>(ru.ru_utime.tv_usec) + ru.ru_stime.tv_usec) * 1000LL;
  const Ending e{solution_ws, t.cpu_ns > reaped_ns ? t.cpu_ns : reaped_ns,
                 t.maxrss_kib > ru.ru_maxrss ? t.maxrss_kib : ru.ru_maxrss, wall_ns, t.stops};
  (void)!write(status, &e, sizeof e);
  _exit(0);
}

}  // namespace

bool trace(pid_t pid) {
  const long options = PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL;
  return ptrace(PTRACE_SEIZE, pid, nullptr, reinterpret_cast<void*>(options)) == 0;
}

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
  if (setsid() < 0) fail(l.failure_pipe, FailedAt::setup);  // also a process group of its own
  if (l.die_with_grader && prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(l.failure_pipe, FailedAt::setup);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);  // the C library's own fail
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (dup2(l.in, 0) < 0 || dup2(l.out, 1) < 0 || dup2(l.err, 2) < 0) fail(l.failure_pipe, FailedAt::setup);
  if (l.folder != nullptr && chdir(l.folder) != 0) fail(l.failure_pipe, FailedAt::setup);
  // The program, opened with the grader's rights: it starts even from a folder the run's own
  // user cannot enter. A script's interpreter reads it through /dev/fd, so its descriptor stays
  // open across the exec.
  const int exe = open(l.exe, O_PATH | O_CLOEXEC);
  if (exe < 0) fail(l.failure_pipe, FailedAt::exec);
  const int head = open(l.exe, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  char magic[2] = {};
  const bool script = head >= 0 && pread(head, magic, 2, 0) == 2 && magic[0] == '#' && magic[1] == '!';
  if (script && !l.script_by_path) fcntl(exe, F_SETFD, 0);
  if (head >= 0) close(head);
  set_limits(l);
  if (l.uid != static_cast<uid_t>(-1) && !become_run_user(l.uid, l.gid))
    fail(l.failure_pipe, FailedAt::setup);
  if (l.confine != nullptr)
    if (const int err = l.confine->apply()) {
      errno = err;
      fail(l.failure_pipe, FailedAt::setup);
    }
  int keep[] = {0, 1, 2, l.failure_pipe, exe};
  close_all_but(keep, sorted(keep, 5));
  // Born with the grader's real-time policy (so that its setup is never delayed), the program runs
  // with the normal one. Giving it up is allowed to any thread, and the filter allows a process
  // its own scheduling.
  const sched_param normal{};
  if (syscall(SYS_sched_getscheduler, 0) != SCHED_OTHER &&
      syscall(SYS_sched_setscheduler, 0, SCHED_OTHER, &normal) != 0)
    fail(l.failure_pipe, FailedAt::setup);
  if (script && l.script_by_path)
    execve(l.exe, l.argv, l.envp != nullptr ? l.envp : environ);
  else
    syscall(SYS_execveat, exe, "", l.argv, l.envp != nullptr ? l.envp : environ, AT_EMPTY_PATH);
  fail(l.failure_pipe, FailedAt::exec);
}

pid_t start_child(Launch l, std::optional<Failure>& failed) {
  assert(l.exe != nullptr && l.argv != nullptr && l.cpu > 0);
  failed.reset();
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  l.failure_pipe = report[1];
  const pid_t pid = clone_process(0);
  const int err = errno;
  if (pid == 0) exec_solution(l);
  close(report[1]);
  if (pid > 0) {
    Failure f{};
    ssize_t got;
    do
      got = read(report[0], &f, sizeof f);
    while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof f)) failed = f;  // else the exec closed the pipe
  }
  close(report[0]);
  errno = err;
  return pid;
}

// Signals sent from inside the namespace do not reach its process 1.
void be_init(const Launch& l) {
  int keep[] = {l.in,
                l.out,
                l.err,
                l.failure_pipe,
                l.status,
                l.life,
                l.confine != nullptr ? l.confine->ruleset_fd() : -1};
  close_all_but(keep, sorted(keep, 7));
  if (const int err = init_setup(l)) {
    errno = err;
    fail(l.failure_pipe, FailedAt::setup);
  }
  if (l.pid_max != nullptr && !write_proc("/proc/sys/kernel/pid_max", l.pid_max))  // the namespace's own
    fail(l.failure_pipe, FailedAt::setup);
  // The solution waits at a gate until it is traced, so that nothing it starts escapes.
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) fail(l.failure_pipe, FailedAt::setup);
  const pid_t pid = clone_process(0);
  if (pid == 0) {
    close(gate[1]);
    char c;
    while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
    }
    close(gate[0]);
    exec_solution(l);
  }
  if (pid < 0) fail(l.failure_pipe, FailedAt::setup);
  const bool traced = l.trace;
  if (traced && !trace(pid))
    fail(l.failure_pipe, FailedAt::setup);  // the probe could trace: the grader's fault
  mark(pid, traced);
  close(gate[0]);
  const long long opened = monotonic_ns();
  close(gate[1]);  // the gate opens
  close(l.failure_pipe);
  close(l.in);
  close(l.out);
  // SIGCHLD and SIGTERM are held, as in the grader this is a copy of: the loop takes them. It
  // takes the reports of the run's processes until the solution has ended, or until the grader
  // (outside the namespace, so seen as pid 0) asks for the run's end; a SIGTERM from inside the
  // namespace is ignored.
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, SIGCHLD);
  sigaddset(&wake, SIGTERM);
  sigprocmask(SIG_BLOCK, &wake, nullptr);
  Tally t;
  int solution_ws = SIGKILL;  // a wait status of SIGKILL is its number
  bool ended = false;
  long long wall_ns = -1;
  for (;;) {
    Report r;
    while ((r = take_report(traced, false, t)).pid > 0 && !(r.pid == pid && r.end)) {
    }
    if (r.pid == pid && r.end) {
      solution_ws = r.ws;
      ended = true;
      wall_ns = monotonic_ns() - opened;
      break;
    }
    if (r.pid < 0) break;  // no process left
    siginfo_t si{};
    if (sigwaitinfo(&wake, &si) == SIGTERM && si.si_pid == 0) break;
  }
  // Every other process of the namespace is killed, and its end taken here, so that the figures
  // cover every process the run had.
  kill(-1, SIGKILL);
  for (Report r; (r = take_report(traced, true, t)).pid >= 0;)
    if (r.pid == pid && r.end && !ended) {
      solution_ws = r.ws;
      ended = true;
    }
  send_ending(l.status, t, solution_ws, wall_ns);
}
