// The allowlist's table and its compilation. A group is a reason and its rules; a rule allows one
// call, always or when every one of its argument tests holds; several rules of one call allow it
// when any holds. Calls the kernel or libseccomp does not know are left out (an older kernel).
//
// Left out on purpose, so refused: sockets but socketpair(AF_UNIX); SysV IPC; memfd; new
// namespaces, mounts, chroot; ptrace and process_vm_*; keyrings, bpf, perf events, io_uring,
// userfaultfd, fanotify, inotify; metadata writes (chmod, chown, utimensat and their relatives,
// setxattr and removexattr); links, renames, new files and folders (Landlock refuses them too);
// flock and fcntl locks (on files the rest of the machine shares); mlock; handles by inode; the
// system's settings (reboot, sethostname, settimeofday, clock_settime, acct, swapon, quotactl,
// syslog, modules); another process's limits, priority or scheduling; user and group changes.
// A build alone (its own table row) may also remove, rename and make executable beneath its own
// private folder, the only place Landlock lets it write.
#include "allow.h"

#include <fcntl.h>
#include <linux/ioprio.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

struct Rule {
  const char* call;
  std::vector<scmp_arg_cmp> when;  // every test holds (empty: always)
};

struct Group {
  const char* name;
  const char* why;
  bool own_namespace_only;  // allowed only where runs have a PID namespace of their own
  std::vector<Rule> rules;
  bool build_only = false;  // allowed only to a compiler's run, which writes its private folder
};

// Argument tests: arg == value (compared as 64 bits), and the low 32 bits of arg == value (for
// an int argument, of which the kernel reads only those bits).
scmp_arg_cmp is(unsigned arg, std::uint64_t value) {
  return {arg, SCMP_CMP_EQ, value, 0};
}
scmp_arg_cmp low_is(unsigned arg, std::uint64_t value) {
  return {arg, SCMP_CMP_MASKED_EQ, 0xffffffffULL, value};
}
scmp_arg_cmp none_of(unsigned arg, std::uint64_t bits) {
  return {arg, SCMP_CMP_MASKED_EQ, bits, 0};
}

std::vector<Rule> each(std::initializer_list<const char*> calls) {
  std::vector<Rule> rules;
  for (const char* c : calls)
    rules.push_back({c, {}});
  return rules;
}

std::vector<Rule> one_of(const char* call, unsigned arg, std::initializer_list<std::uint64_t> values) {
  std::vector<Rule> rules;
  for (const std::uint64_t v : values)
    rules.push_back({call, {low_is(arg, v)}});
  return rules;
}

// New namespaces, a child made the grader's own (which would sit outside the run's tree), and a
// child kept from the init's tracing (whose figures would not be taken at its end).
constexpr std::uint64_t CLONE_REFUSED = CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER |
                                        CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWCGROUP | CLONE_PARENT |
                                        CLONE_UNTRACED;

const std::vector<Group>& table() {
  static const std::vector<Group> groups = {
      {"memory", "its own address space: allocation, mapping libraries and files, thread stacks", false,
       each({"brk", "mmap", "munmap", "mremap", "mprotect", "madvise", "msync", "mincore", "membarrier"})},
      {"files", "descriptors it holds and files it opens by path (Landlock decides which paths)", false,
       each({"read",       "write",     "readv",           "writev",    "pread64",
             "pwrite64",   "preadv",    "pwritev",         "preadv2",   "pwritev2",
             "lseek",      "close",     "close_range",     "dup",       "dup2",
             "dup3",       "fstat",     "newfstatat",      "stat",      "lstat",
             "statx",      "fstatfs",   "statfs",          "access",    "faccessat",
             "faccessat2", "open",      "openat",          "openat2",   "readlink",
             "readlinkat", "getdents",  "getdents64",      "getcwd",    "chdir",
             "fchdir",     "fsync",     "fdatasync",       "ftruncate", "fadvise64",
             "readahead",  "sendfile",  "copy_file_range", "splice",    "tee",
             "getxattr",   "lgetxattr", "fgetxattr",       "listxattr", "llistxattr",
             "flistxattr"})},
      // F_SETLEASE and F_NOTIFY would stall or watch the grader's own use of a file, F_SETPIPE_SZ
      // would hold memory no limit sees, locks would hold files the machine shares.
      {"fcntl", "descriptor flags and duplicates; no leases, notices, pipe sizes or locks", false,
       one_of("fcntl", 1,
              {F_DUPFD, F_DUPFD_CLOEXEC, F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_GETLK, F_GETPIPE_SZ,
               F_GET_SEALS})},
      // KEEP_SIZE and punching would hold disk a size check does not see.
      {"fallocate",
       "room for a file's growth, counted in its size (mode 0 only)",
       false,
       {{"fallocate", {is(1, 0)}}}},
      // TIOCSTI and TIOCLINUX push keystrokes into a terminal; device control is no program's need.
      {"ioctl", "the terminal and file queries a runtime makes (isatty, window size, bytes ready)", false,
       one_of("ioctl", 1, {TCGETS, TIOCGWINSZ, TIOCGPGRP, FIONREAD, FIONBIO, FIOCLEX, FIONCLEX})},
      {"waiting", "waiting on its descriptors and its own events", false,
       each({"poll", "ppoll", "select", "pselect6", "epoll_create", "epoll_create1", "epoll_ctl",
             "epoll_wait", "epoll_pwait", "epoll_pwait2", "eventfd", "eventfd2", "signalfd", "signalfd4",
             "timerfd_create", "timerfd_settime", "timerfd_gettime"})},
      // A socket's buffer sizes are not settable: a raised one holds kernel memory that no limit
      // sees (SO_SNDBUF, SO_RCVBUF and their FORCE forms); time-outs and credentials are.
      {"pipes", "pipes and unix socket pairs between its own processes, at their default buffer sizes", false,
       [] {
         std::vector<Rule> r = each({"pipe", "pipe2", "sendto", "recvfrom", "sendmsg", "recvmsg", "sendmmsg",
                                     "recvmmsg", "shutdown", "getsockname", "getpeername", "getsockopt"});
         r.push_back({"socketpair", {low_is(0, AF_UNIX)}});
         for (const int opt :
              {SO_RCVTIMEO_OLD, SO_SNDTIMEO_OLD, SO_RCVTIMEO_NEW, SO_SNDTIMEO_NEW, SO_PASSCRED})
           r.push_back({"setsockopt", {low_is(1, SOL_SOCKET), low_is(2, static_cast<std::uint64_t>(opt))}});
         return r;
       }()},
      {"time", "clocks, sleeps and timers of its own", false,
       each({"clock_gettime", "clock_getres", "clock_nanosleep", "gettimeofday", "time", "nanosleep", "times",
             "getitimer", "setitimer", "alarm", "timer_create", "timer_settime", "timer_gettime",
             "timer_getoverrun", "timer_delete"})},
      {"threads", "threads and processes of its own (no new namespaces), and their synchronisation", false,
       [] {
         std::vector<Rule> r =
             each({"futex", "futex_waitv", "set_tid_address", "set_robust_list", "rseq", "gettid",
                   "sched_yield", "getcpu", "arch_prctl", "sched_getaffinity", "sched_getparam",
                   "sched_getscheduler", "sched_getattr", "sched_get_priority_max", "sched_get_priority_min",
                   "sched_rr_get_interval", "fork", "vfork"});
         r.push_back({"clone", {none_of(0, CLONE_REFUSED)}});
         return r;
       }()},
      // Signals out of the run are Landlock's to refuse (its scoping), or the PID namespace's.
      {"process", "starting programs, ending, waiting for children, signals, who it is", false,
       each({"execve",          "execveat",       "exit",         "exit_group",     "wait4",
             "waitid",          "kill",           "tgkill",       "tkill",          "getpid",
             "getppid",         "getuid",         "geteuid",      "getgid",         "getegid",
             "getgroups",       "getresuid",      "getresgid",    "getpgid",        "getpgrp",
             "getsid",          "uname",          "getrlimit",    "getrusage",      "sysinfo",
             "getpriority",     "ioprio_get",     "umask",        "capget",         "getrandom",
             "rt_sigaction",    "rt_sigprocmask", "rt_sigreturn", "rt_sigsuspend",  "rt_sigpending",
             "rt_sigtimedwait", "sigaltstack",    "pause",        "restart_syscall"})},
      {"prctl", "its own name, death signal, memory names and flags; nothing that changes privileges", false,
       one_of("prctl", 0,
              {PR_SET_NAME, PR_GET_NAME, PR_SET_PDEATHSIG, PR_GET_PDEATHSIG, PR_GET_DUMPABLE, PR_SET_VMA,
               PR_SET_NO_NEW_PRIVS, PR_GET_NO_NEW_PRIVS, PR_CAPBSET_READ, PR_GET_SECUREBITS,
               PR_GET_TIMERSLACK, PR_SET_TIMERSLACK, PR_GET_THP_DISABLE})},
      // The caller only (0 names it): never the grader, another run or another user's process.
      {"own limits",
       "its own limits (lowered: hard limits equal soft ones) and scheduling",
       false,
       {{"prlimit64", {is(0, 0)}},
        {"setrlimit", {}},
        {"setpriority", {low_is(0, PRIO_PROCESS), low_is(1, 0)}},
        {"sched_setaffinity", {low_is(0, 0)}},
        {"sched_setscheduler", {low_is(0, 0)}},
        {"sched_setparam", {low_is(0, 0)}},
        {"sched_setattr", {low_is(0, 0)}},
        {"ioprio_set", {low_is(0, IOPRIO_WHO_PROCESS), low_is(1, 0)}}}},
      // Without a namespace a process that leaves the run's group leaves the grader's reach.
      {"sessions", "a session or process group of its own, inside the run's PID namespace", true,
       each({"setsid", "setpgid"})},
      // A compiler writes temporary files and its output beneath its private folder (Landlock
      // keeps every write there), removes them, and the linker marks its output executable.
      {"build files", "a build's temporary files and program: removed, renamed, made executable", false,
       each({"unlink", "unlinkat", "rename", "renameat", "renameat2", "mkdir", "mkdirat", "rmdir", "chmod",
             "fchmod", "fchmodat"}),
       true},
  };
  return groups;
}

}  // namespace

std::vector<std::string> allowlist_groups(bool own_namespace, bool build) {
  std::vector<std::string> names;
  for (const Group& g : table())
    if ((own_namespace || !g.own_namespace_only) && (build || !g.build_only)) names.push_back(g.name);
  return names;
}

bool build_allowlist(bool own_namespace, std::vector<sock_filter>& filter, bool build) {
  filter.clear();
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (ctx == nullptr) return false;
  // 32-bit and x32 calls (another numbering) are refused as unknown.
  bool ok = seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(ENOSYS)) == 0;
  seccomp_attr_set(ctx, SCMP_FLTATR_CTL_OPTIMIZE, 2);  // a binary tree of the calls, where it can
  for (const Group& g : table()) {
    if ((g.own_namespace_only && !own_namespace) || (g.build_only && !build)) continue;
    for (const Rule& r : g.rules) {
      const int call = seccomp_syscall_resolve_name(r.call);
      if (call == __NR_SCMP_ERROR) continue;
      ok = seccomp_rule_add_array(ctx, SCMP_ACT_ALLOW, call, static_cast<unsigned>(r.when.size()),
                                  r.when.data()) == 0 &&
           ok;
    }
  }
  ok = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 && ok;
  // The filter as BPF, through a file in memory (libseccomp 2.5 exports to a descriptor only).
  const int fd = ok ? static_cast<int>(syscall(SYS_memfd_create, "seccomp", MFD_CLOEXEC)) : -1;
  if (fd >= 0 && seccomp_export_bpf(ctx, fd) == 0) {
    const off_t size = lseek(fd, 0, SEEK_END);
    filter.resize(static_cast<std::size_t>(size > 0 ? size : 0) / sizeof(sock_filter));
    const auto bytes = static_cast<ssize_t>(filter.size() * sizeof(sock_filter));
    if (pread(fd, filter.data(), static_cast<std::size_t>(bytes), 0) != bytes) filter.clear();
  }
  if (fd >= 0) close(fd);
  seccomp_release(ctx);
  assert(filter.size() < 65536);  // a sock_fprog's length is 16 bits
  return !filter.empty();
}
