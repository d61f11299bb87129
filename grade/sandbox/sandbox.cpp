// The order of building matters: the signals are held first (a probe's init is a copy of the
// grader and inherits them), then the way of running is probed, then the process limit is chosen
// for that way, and last the confinement is built for that way (without a namespace of its own a
// run may not leave its group, so the filter refuses setsid and setpgid).
#include "sandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cgroup.h"
#include "launch.h"

namespace {

// This kernel's release, as uname gives it; "" when it cannot be had.
std::string kernel_release() {
  utsname u{};
  return uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::string error_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The switch of a kernel that restricts unprivileged user namespaces (Ubuntu 23.10 and later).
constexpr char restrict_userns[] = "kernel.apparmor_restrict_unprivileged_userns";

// How to give grade_case its user namespaces back: load the AppArmor profile installed beside
// it (named by its path when this program is the installed one), or lift the restriction for
// every program.
std::string apparmor_fix() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path profile =
      exe.parent_path().parent_path() / "share/grade_case/apparmor/grade_case";
  const std::string load =
      !ec && std::filesystem::is_regular_file(profile, ec)
          ? "load grade_case's AppArmor profile (sudo install -m 644 " + profile.string() +
                " /etc/apparmor.d/grade_case && sudo apparmor_parser -r /etc/apparmor.d/grade_case)"
          : std::string(
                "install grade_case (cmake --install) and load the AppArmor profile it puts in "
                "share/grade_case/apparmor (docs/confinement.md)");
  return load + ", or lift the restriction for every program (sudo sysctl " + restrict_userns + "=0)";
}

}  // namespace

// On an older kernel the write would set the whole system's pid_max, so a release that cannot be
// read is taken as one of those.
bool pid_max_per_namespace(const std::string& release) {
  int major = 0, minor = 0;
  return std::sscanf(release.c_str(), "%d.%d", &major, &minor) == 2 &&
         (major > 6 || (major == 6 && minor >= 14));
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

Error Sandbox::build(const SandboxWish& wish, std::unique_ptr<Sandbox>& out) {
  assert(wish.processes >= 1 && wish.slots >= 1);
  std::unique_ptr<Sandbox> s(new Sandbox());
  s->processes_ = wish.processes;
  s->kernel_ = wish.kernel;
  s->env_ = wish.env;
  for (std::string& e : s->env_)
    s->envp_.push_back(e.data());
  s->envp_.push_back(nullptr);
  if (pipe2(s->life_, O_CLOEXEC) != 0)
    return error_text("cannot make the pipe that ends the runs with the grader");
  if (Error e = s->hold_signals()) return e;
  if (Error e = s->choose_way(wish.namespaces)) return e;
  s->choose_process_limit();
  if (wish.confine) {
    s->confined_ = true;
    s->rules_.build(wish.readable, s->way_ == Way::process_group, "", false, wish.kernel);
    for (const std::string& note : s->rules_.notes())
      s->notes_.push_back(note);
  }
  if (wish.run_users)
    if (Error e = s->users_.claim(wish.run_uid, wish.slots)) return e;
  s->choose_exit_figures();
  out = std::move(s);
  return std::nullopt;
}

Sandbox::~Sandbox() {
  if (old_subreaper_ >= 0) prctl(PR_SET_CHILD_SUBREAPER, old_subreaper_);
  if (signals_held_) {
    // A SIGCHLD or SIGPIPE still pending is the grading's own: dropped, not delivered now.
    sigset_t drop;
    sigemptyset(&drop);
    sigaddset(&drop, SIGCHLD);
    sigaddset(&drop, SIGPIPE);
    const timespec now{0, 0};
    while (sigtimedwait(&drop, nullptr, &now) > 0) {
    }
    sigaction(SIGCHLD, &old_chld_, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  for (int& fd : life_)
    if (fd >= 0) close(fd);
}

// SIGCHLD delivered (not ignored, or children would be reaped unseen), then it and every ending
// signal held for sigtimedwait.
Error Sandbox::hold_signals() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  if (sigaction(SIGCHLD, &dfl, &old_chld_) != 0) return error_text("cannot set SIGCHLD's action");
  sigemptyset(&held_);
  sigaddset(&held_, SIGCHLD);
  for (const int sig : ending_signals())
    sigaddset(&held_, sig);
  if (sigprocmask(SIG_BLOCK, &held_, &old_mask_) != 0) {
    sigaction(SIGCHLD, &old_chld_, nullptr);
    return error_text("cannot hold the signals");
  }
  signals_held_ = true;
  return std::nullopt;
}

Error Sandbox::choose_way(bool namespaces) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  uid_map_ = std::to_string(uid) + " " + std::to_string(uid) + " 1\n";
  gid_map_ = std::to_string(gid) + " " + std::to_string(gid) + " 1\n";
  if (namespaces) {
    std::vector<unsigned long> tries;
    if (uid == 0) tries.push_back(CLONE_NEWPID);
    tries.push_back(CLONE_NEWUSER | CLONE_NEWPID);
    std::string why_not;
    std::string restricted;  // why a user namespace is made here but of no use, or ""
    for (const unsigned long flags : tries) {
      const int err = probe(flags, nullptr);
      if (err == 0) {
        ns_flags_ = flags;
        break;
      }
      why_not = refused_by_setting(flags, false) != 0 ? kernel_setting_name : std::strerror(err);
      if ((flags & CLONE_NEWUSER) != 0 && uid != 0) restricted = userns_restriction(err);
    }
    if (ns_flags_ == 0) {
      if (!restricted.empty()) why_not = restricted;
      no_pid_ns_note_ = "no PID namespace (" + why_not +
                        "): each run is a process group, and processes that leave their group can outlive "
                        "their case";
      userns_restricted_ = !restricted.empty();
      if (userns_restricted_)
        no_pid_ns_note_ += "; this system restricts unprivileged user namespaces: " + apparmor_fix();
      notes_.push_back(no_pid_ns_note_);
    }
  }
  way_ = ns_flags_ != 0 ? Way::pid_namespace : Way::process_group;
  // Without a namespace the grader adopts the orphans of its runs, to kill and reap them.
  const int want = way_ == Way::process_group ? 1 : 0;
  int was = 0;
  if (prctl(PR_GET_CHILD_SUBREAPER, &was) != 0) return error_text("cannot read the subreaper flag");
  if (was != want) {
    if (prctl(PR_SET_CHILD_SUBREAPER, want) != 0) return error_text("cannot set the subreaper flag");
    old_subreaper_ = was;
  }
  return std::nullopt;
}

// Once a namespace's pids have passed 300 the kernel hands out new ones from 300 up only, so
// pid_max leaves room above 300 for the process limit (and the moment before a poll sees a run
// over it) however the pids wrap; the polls hold runs to the exact limit. The cap is claimed only
// when a probe's init could write it.
void Sandbox::choose_process_limit() {
  if (way_ != Way::pid_namespace || !pid_max_per_namespace(kernel_release())) return;
  const std::string cap = std::to_string(300 + processes_ + 2);
  if (const int err = probe(ns_flags_, cap.c_str())) {
    pid_max_note_ = std::string("no pid_max of each run's own (") + std::strerror(err) +
                    "): the process limit is kept by the polls alone";
    notes_.push_back(pid_max_note_);
    return;
  }
  pid_max_ = cap;
  by_ = ProcessLimitBy::pid_max;
}

// As root every run has a user of its own, so the kernel's exit record of each task (which costs
// the run no stop) is credited by uid, in either way. Else a namespace run's init traces every
// process of the run (fork, vfork and clone events only: each signal and fork then stops the
// process until the init resumes it), so it takes each one's CPU time and peak as it ends, also
// of a child the kernel reaps unseen.
void Sandbox::choose_exit_figures() {
  std::string records_why;  // why the task exit records, wanted, could not be had
  if (users_.active() && !kernel_.task_records) records_why = kernel_setting_name;  // a test's kernel
  if (users_.active() && kernel_.task_records) {
    records_ = ExitRecords::open(records_why);
    if (records_ != nullptr) {
      exit_by_ = ExitFiguresBy::task_records;
      return;
    }
  }
  const std::string no_records =
      records_why.empty() ? ""
                          : "no task exit records (" + records_why + ", as in a container's PID namespace)";
  if (way_ != Way::pid_namespace) {
    // A process group's children that the kernel reaps unseen are then charged only as far as
    // the polls saw them: said, when the records were wanted (as root) and are not had.
    if (!no_records.empty()) {
      exit_figures_note_ = no_records +
                           ": a child the kernel reaps unseen is charged only as far as the polls saw it, so "
                           "CPU time and peak are lower bounds for such a run";
      notes_.push_back(exit_figures_note_);
    }
    return;
  }
  if (const int err = probe(ns_flags_, pid_max(), true)) {
    const std::string why =
        refused_by_setting(ns_flags_, true) != 0 ? kernel_setting_name : std::strerror(err);
    exit_figures_note_ = (no_records.empty() ? "" : no_records + "; ") +
                         "no figures taken at each process's end (" + why +
                         "): a child the kernel reaps unseen is charged only as far as the polls saw it";
    notes_.push_back(exit_figures_note_);
    return;
  }
  exit_by_ = ExitFiguresBy::tracing;
  if (!no_records.empty()) {  // traced instead: a signal- or fork-heavy program is charged more
    exit_figures_note_ = no_records +
                         ": every process is traced for its figures instead, which charges a program that "
                         "makes many processes or signals more CPU time than it used (an upper bound)";
    notes_.push_back(exit_figures_note_);
  }
}

// A program without an AppArmor profile, where unprivileged user namespaces are restricted, may
// make one but has no capability in it: its uid map cannot be written, nor a PID namespace made.
// The kernel's switch says so where it has one; else a bare user namespace that is made while the
// whole probe failed (err) says so. A namespace the test setting refuses is refused, not made.
std::string Sandbox::userns_restriction(int err) const {
  if (kernel_.userns_restricted) return kernel_setting_name;
  if (!kernel_.user_namespaces || !kernel_.pid_namespaces) return "";
  std::ifstream sysctl(std::string("/proc/sys/") + restrict_userns);
  std::string on;
  if (std::getline(sysctl, on) && on == "1") return std::string(restrict_userns) + " is 1";
  const pid_t pid = clone_process(CLONE_NEWUSER);
  if (pid < 0) return "";
  if (pid == 0) _exit(0);
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  return std::string("a user namespace is made but cannot be used: ") + std::strerror(err);
}

bool Sandbox::user_namespace() const {
  return way_ == Way::pid_namespace && (ns_flags_ & CLONE_NEWUSER) != 0;
}

// Whether runs in namespaces of `flags` work here: an init that sets up (and writes pid_max when
// given) and forks (and with `trace`, traces its child). 0 or an errno.
int Sandbox::refused_by_setting(unsigned long flags, bool trace) const {
  const bool refused =
      (!kernel_.pid_namespaces && (flags & CLONE_NEWPID) != 0) ||
      ((!kernel_.user_namespaces || kernel_.userns_restricted) && (flags & CLONE_NEWUSER) != 0) ||
      (trace && !kernel_.tracing);
  return refused ? EPERM : 0;
}

int Sandbox::probe(unsigned long flags, const char* pid_max, bool trace_kid) const {
  if (const int err = refused_by_setting(flags, trace_kid)) return err;
  const bool user = (flags & CLONE_NEWUSER) != 0;
  Launch l;  // what init_setup reads: the life pipe, and the maps of a new user namespace
  l.life = life_[0];
  l.uid_map = user ? uid_map_.c_str() : nullptr;
  l.gid_map = user ? gid_map_.c_str() : nullptr;
  const pid_t pid = clone_process(flags);
  if (pid < 0) return errno;
  if (pid == 0) {
    if (const int err = init_setup(l)) _exit(err);
    if (pid_max != nullptr) {
      const int fd = open("/proc/sys/kernel/pid_max", O_WRONLY | O_CLOEXEC);
      const auto len = static_cast<ssize_t>(std::strlen(pid_max));
      if (fd < 0 || write(fd, pid_max, static_cast<std::size_t>(len)) != len) _exit(errno);
      close(fd);
    }
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) _exit(errno);
    const pid_t kid = clone_process(0);
    if (kid < 0) _exit(errno);
    if (kid == 0) {  // waits until it is traced
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    if (trace_kid && !trace(kid)) _exit(errno);
    close(gate[1]);
    int ws = 0;
    _exit(waitpid(kid, &ws, 0) == kid && WIFEXITED(ws) && WEXITSTATUS(ws) == 0 ? 0 : ECHILD);
  }
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : ECHILD;
}

ConfinementReport Sandbox::report() const {
  ConfinementReport k;
  k.confined = confined_;
  k.landlock_abi = confined_ ? rules_.abi() : 0;
  k.seccomp = confined_ && rules_.seccomp();
  k.pid_namespace = way_ == Way::pid_namespace;
  k.user_namespace = user_namespace();
  k.process_limit_by = by_;
  k.not_had = confined_ ? rules_.notes() : std::vector<std::string>{"--no-confine"};
  if (!pid_max_note_.empty()) k.not_had.push_back(pid_max_note_);
  if (!exit_figures_note_.empty()) k.not_had.push_back(exit_figures_note_);
  k.exit_figures = exit_by_ != ExitFiguresBy::none;
  k.exit_figures_by = exit_by_;
  if (confined_) {
    k.allowed_calls = rules_.allowed_groups();
    k.landlock_handled = rules_.handled_rights();
  }
  if (users_.active())
    k.run_users_from = static_cast<long>(users_.first());
  else if (confined_)
    k.not_had.push_back("not root: every run has the grader's user, not one of its own");
  if (!no_pid_ns_note_.empty()) k.not_had.push_back(no_pid_ns_note_);
  k.notes = notes_;
  k.kernel_setting = kernel_.text;
  if (geteuid() != 0)
    k.machine_row = way_ == Way::pid_namespace ? MachineRow::unprivileged_namespaces
                    : userns_restricted_       ? MachineRow::unprivileged_restricted
                                               : MachineRow::unprivileged_groups;
  k.cgroup_delegated = delegated_memory_cgroup();
  return k;
}
