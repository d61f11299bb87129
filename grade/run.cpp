// With namespaces, a run starts as clone(CLONE_NEWPID, and CLONE_NEWUSER when that is what the
// system allows): the child is process 1 of a new PID namespace (launch.cpp), and one wait4 on it
// ends the run once the kernel has ended every process of the namespace. Without, the solution is
// the grader's child in a process group of its own, and the grader, as subreaper, adopts its
// orphans; when the solution has been reaped, what is left of its group is killed and reaped over
// the following steps (draining), for at most two seconds.
#include "run.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launch.h"
#include "proc_tree.h"

namespace {

constexpr double DRAIN_MOST = 2.0;      // seconds a group is killed and waited for after its solution
constexpr std::size_t ERR_TAIL = 4096;  // bytes of a failed case's standard error kept
constexpr double STOP_GRACE = 1.0;      // seconds an init has to end its namespace before it is killed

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

double seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

RunEnv::RunEnv(bool namespaces) {
  if (pipe2(life_, O_CLOEXEC) != 0) life_[0] = life_[1] = -1;
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  uid_map_ = std::to_string(uid) + " " + std::to_string(uid) + " 1\n";
  gid_map_ = std::to_string(gid) + " " + std::to_string(gid) + " 1\n";
  if (namespaces) {
    std::vector<unsigned long> tries;
    if (uid == 0) tries.push_back(CLONE_NEWPID);
    tries.push_back(CLONE_NEWUSER | CLONE_NEWPID);
    for (const unsigned long flags : tries) {
      const int err = probe(flags);
      if (err == 0) {
        ns_flags_ = flags;
        why_not_.clear();
        break;
      }
      why_not_ = std::strerror(err);
    }
  }
  set_namespaces(true);
}

RunEnv::~RunEnv() {
  close_fd(life_[0]);
  close_fd(life_[1]);
}

// Whether this kernel gives each PID namespace a pid_max of its own (6.14 and later); on an older
// one the write would set the whole system's, so it is never tried there.
bool per_namespace_pid_max() {
  utsname u{};
  int major = 0, minor = 0;
  return uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2 &&
         (major > 6 || (major == 6 && minor >= 14));
}

void RunEnv::confine(const std::vector<std::string>& readable, int processes) {
  confine_.build(readable, !use_ns_);
  // Once a namespace's pids have passed 300 the kernel hands out new ones from 300 up only, so
  // pid_max leaves room above 300 for the process limit (and the moment before a poll sees a run
  // over it) however the pids wrap; the polls hold runs to the exact limit.
  if (use_ns_ && per_namespace_pid_max()) {
    pid_max_ = std::to_string(300 + processes + 2);
    pid_max_note_ = "pid_max";
  } else {
    pid_max_note_ = "polls";
  }
}

void RunEnv::set_environment(const std::vector<std::string>& env) {
  env_ = env;
  envp_.clear();
  for (std::string& e : env_)
    envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

bool RunEnv::user_namespace() const {
  return use_ns_ && (ns_flags_ & CLONE_NEWUSER) != 0;
}

void RunEnv::set_namespaces(bool on) {
  assert(mains_.empty());
  use_ns_ = on && ns_flags_ != 0;
  prctl(PR_SET_CHILD_SUBREAPER, use_ns_ ? 0 : 1);
}

// Whether runs in namespaces of `flags` work here: an init that sets up and forks. 0 or an errno.
int RunEnv::probe(unsigned long flags) {
  const bool user = (flags & CLONE_NEWUSER) != 0;
  const Launch l{nullptr,
                 nullptr,
                 -1,
                 -1,
                 -1,
                 -1,
                 -1,
                 life_[0],
                 0,
                 0,
                 user ? uid_map_.c_str() : nullptr,
                 user ? gid_map_.c_str() : nullptr,
                 nullptr,
                 nullptr,
                 0};
  const pid_t pid = clone_process(flags);
  if (pid < 0) return errno;
  if (pid == 0) {
    if (const int err = init_setup(l)) _exit(err);
    const pid_t kid = clone_process(0);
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

std::vector<pid_t> RunEnv::adopted() const {
  std::vector<pid_t> kids = children_of(getpid());
  kids.erase(std::remove_if(
                 kids.begin(), kids.end(),
                 [this](pid_t kid) { return std::find(mains_.begin(), mains_.end(), kid) != mains_.end(); }),
             kids.end());
  return kids;
}

Error check_output_folder() {
  const int fd = open_output();
  if (fd >= 0) {
    close(fd);
    return std::nullopt;
  }
  const char* env = std::getenv("TMPDIR");
  return "cannot use the temporary folder '" + output_folder() + "'" +
         (env != nullptr && env[0] != '\0' ? " (TMPDIR)" : "") + ": " + std::strerror(errno);
}

Run::~Run() {
  release();
}

void Run::release() {
  if (state_ == State::running || state_ == State::stopping || state_ == State::draining) {
    stop();
    while (!step(Limits{}, false))
      usleep(1000);
  }
  close_fds();
  give_user();
  state_ = State::idle;
}

void Run::give_user() {
  if (user_ < 0) return;
  env_->users_.give(user_);
  user_ = -1;
}

Run::Run(Run&& o) noexcept {
  *this = std::move(o);
}

Run& Run::operator=(Run&& o) noexcept {
  if (this == &o) return *this;
  release();
  env_ = o.env_;
  state_ = o.state_;
  ns_ = o.ns_;
  t_ = o.t_;
  pid_ = o.pid_;
  main_ = o.main_;
  user_ = o.user_;
  o.user_ = -1;
  out_ = o.out_;
  status_ = o.status_;
  start_ = o.start_;
  drain_start_ = o.drain_start_;
  stop_start_ = o.stop_start_;
  seen_ = std::move(o.seen_);
  cache_ = std::move(o.cache_);
  kernel_cpu_ = o.kernel_cpu_;
  kernel_peak_ = o.kernel_peak_;
  f_ = o.f_;
  start_failure_ = std::move(o.start_failure_);
  o.state_ = State::idle;
  o.pid_ = o.main_ = -1;
  err_ = o.err_;
  read_ = o.read_;
  limit_ = o.limit_;
  o.out_ = o.status_ = o.err_ = o.read_ = -1;
  return *this;
}

Error Run::start(RunEnv& env, int t, const Program& p, int in, const Limits& lim) {
  assert(state_ == State::idle && !p.argv.empty());
  env_ = &env;
  ns_ = env.use_ns_;
  t_ = t;
  std::vector<char*> args;
  for (const auto& a : p.argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int out = open_output();
  const int err = out < 0 ? -1 : open_output();  // standard error, kept for a case that fails
  // The grader's own descriptor of the output, opened before the run: no flag the solution sets
  // on the open file it shares (O_DIRECT, O_NONBLOCK, O_APPEND) reaches it, and nothing the run
  // does can stall its opening.
  char self_fd[64];
  std::snprintf(self_fd, sizeof self_fd, "/proc/self/fd/%d", out);
  read_ = out < 0 ? -1 : open(self_fd, O_RDONLY | O_CLOEXEC);
  limit_ = lim.output;
  int report[2] = {-1, -1}, status[2] = {-1, -1};
  if (in < 0 || out < 0 || err < 0 || pipe2(report, O_CLOEXEC) != 0 ||
      pipe2(status, O_CLOEXEC | O_NONBLOCK) != 0) {
    const std::string why = std::string("cannot prepare the run: ") + std::strerror(errno);
    for (const int fd : {in, out, err, report[0], report[1], status[0], status[1]})
      if (fd >= 0) close(fd);
    return why;
  }
  const bool user = (env.ns_flags_ & CLONE_NEWUSER) != 0;
  // CPU time backstop: the limit rounded up plus a second. The stack: as large as the memory limit.
  const auto cpu = static_cast<rlim_t>(std::ceil(lim.stop_cpu())) + 1;
  Launch l{p.exe.c_str(),
           args.data(),
           in,
           out,
           err,
           report[1],
           status[1],
           env.life_[0],
           cpu,
           static_cast<rlim_t>(lim.memory),
           user ? env.uid_map_.c_str() : nullptr,
           user ? env.gid_map_.c_str() : nullptr,
           ns_ && !env.pid_max_.empty() ? env.pid_max_.c_str() : nullptr,
           env.confine_.active() ? &env.confine_ : nullptr,
           env.confine_.active() ? static_cast<rlim_t>(lim.output) + 1 : 0};
  l.envp = env.envp_.empty() ? nullptr : env.envp_.data();
  if (env.confine_.active()) l.nofile = RUN_OPEN_FILES;
  if (env.users_.active()) {
    user_ = env.users_.take();
    if (user_ < 0) {
      for (const int fd : {in, out, err, report[0], report[1], status[0], status[1]})
        close(fd);
      return std::string("cannot start a process: no free user for the run");
    }
    l.uid = env.users_.uid(user_);
    l.gid = static_cast<gid_t>(l.uid);
    l.nproc = static_cast<rlim_t>(lim.processes) + 1;  // the polls see a run over the limit first
  }
  start_ = std::chrono::steady_clock::now();
  const pid_t pid = ns_ ? clone_process(env.ns_flags_) : fork();
  if (pid == 0) {
    if (ns_) be_init(l);
    exec_solution(l);
  }
  const int fork_errno = errno;
  for (const int fd : {in, report[1], status[1]})
    close(fd);
  if (pid < 0) {
    for (const int fd : {out, err, report[0], status[0]})
      close(fd);
    give_user();
    return std::string("cannot start a process: ") + std::strerror(fork_errno);
  }
  state_ = State::running;
  pid_ = pid;
  out_ = out;
  err_ = err;
  if (ns_) {
    status_ = status[0];
  } else {
    close(status[0]);
    main_ = pid;  // its own session and group, made before the exec this start waits for
    env.mains_.push_back(pid);
  }
  Failure fl{};
  ssize_t got;
  do
    got = read(report[0], &fl, sizeof fl);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got != static_cast<ssize_t>(sizeof fl)) return std::nullopt;  // the exec closed the pipe
  while (!reap(0)) {
  }
  while (state_ != State::done && !step(lim, false))  // a group's drain
    usleep(1000);
  if (fl.stage != 0) return std::string("cannot start a process: ") + std::strerror(fl.err);
  start_failure_ = std::strerror(fl.err);
  return std::nullopt;
}

double Run::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Run::add_kernel(const timeval& user, const timeval& system, long maxrss_kib) {
  kernel_cpu_ += seconds(user) + seconds(system);
  kernel_peak_ = std::max(kernel_peak_, static_cast<long long>(maxrss_kib) * 1024);
}

void Run::finish(int ws, const rusage& ru) {
  f_.wall = elapsed();
  int st = ws;
  if (ns_) {
    Ending e{};
    if (read(status_, &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
      st = e.ws;
      add_kernel(e.user, e.system, e.maxrss_kib);
    } else {  // the init was killed, by the grader or not: its own figures come with the rest
      st = WIFSIGNALED(ws) ? ws : SIGKILL;  // (a wait status of SIGKILL is its number)
      add_kernel(ru.ru_utime, ru.ru_stime, ru.ru_maxrss);
    }
    close_fd(status_);
  } else {
    auto& mains = env_->mains_;
    mains.erase(std::remove(mains.begin(), mains.end(), main_), mains.end());
    add_kernel(ru.ru_utime, ru.ru_stime, ru.ru_maxrss);
  }
  f_.exited = WIFEXITED(st);
  f_.code = f_.exited ? WEXITSTATUS(st) : WTERMSIG(st);
  struct stat info {};
  if (fstat(out_, &info) == 0) f_.size = info.st_size;
  // Standard output and error together are held to the output limit, at the end too: a run that
  // a file size limit ended (SIGXFSZ) is over it, so OLE.
  const long long err_size = fstat(err_, &info) == 0 ? info.st_size : 0;
  if (f_.stop == Stop::none && f_.size + err_size > limit_) f_.stop = Stop::output;
  pid_ = -1;
}

void Run::settle() {
  // Every process of the run has been reaped by the init or the grader: the kernel's totals
  // cover them all. The polls' figures stand where they are larger (a peak of several processes
  // at once, or a process that left the group).
  f_.cpu = std::max(f_.cpu, kernel_cpu_);
  f_.peak = std::max(f_.peak, kernel_peak_);
  give_user();
  state_ = State::done;
}

bool Run::reap(int flags) {
  int ws = 0;
  rusage ru{};
  pid_t w;
  do
    w = wait4(pid_, &ws, flags, &ru);
  while (w < 0 && errno == EINTR);
  if (w != pid_) return false;
  finish(ws, ru);
  if (ns_) {
    settle();
  } else {
    state_ = State::draining;
    drain_start_ = std::chrono::steady_clock::now();
  }
  return true;
}

// No namespace: after the solution has been reaped, kills what is left of its group and reaps
// its members as they come to the grader (each one's figures, with those of the children it
// reaped, added to the run's). True once a round finds no member left, or after DRAIN_MOST
// seconds (a process that left the group is out of reach).
bool Run::drain() {
  if (kill(-main_, 0) == 0) kill(-main_, SIGKILL);  // only while the group exists: its id is not reused
  bool members = false;
  for (const pid_t kid : env_->adopted()) {
    ProcStat s;
    if (!read_stat(kid, s) || s.group != main_) continue;
    members = true;
    kill(kid, SIGKILL);  // the grader's child: its pid is not reused before it is reaped
    int ws = 0;
    rusage ru{};
    if (wait4(kid, &ws, WNOHANG | __WALL, &ru) == kid) add_kernel(ru.ru_utime, ru.ru_stime, ru.ru_maxrss);
  }
  const double drained =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - drain_start_).count();
  if (members && drained < DRAIN_MOST) return false;
  // Strays adopted from groups that no longer run are reaped here too.
  for (const pid_t kid : env_->adopted()) {
    ProcStat s;
    if (read_stat(kid, s) && s.state == 'Z' &&
        std::find(env_->mains_.begin(), env_->mains_.end(), s.group) == env_->mains_.end())
      waitpid(kid, nullptr, WNOHANG | __WALL);
  }
  return true;
}

// Ends every process of the run. With a namespace, `hard` kills the init, which takes the
// namespace along; else the init is asked (SIGTERM) to kill and reap every process of it first,
// so that its figures cover them all. Without, the solution (even when it has left its group),
// its group and every process found in its tree at the last measure.
void Run::kill_all(bool hard) {
  if (ns_) {
    if (pid_ > 0) kill(pid_, hard ? SIGKILL : SIGTERM);
    return;
  }
  if (pid_ > 0) kill(main_, SIGKILL);  // not reaped yet: still the solution
  if (kill(-main_, 0) == 0) kill(-main_, SIGKILL);
  for (const Found& p : seen_)
    kill_found(p);
}

void Run::measure(const Limits& lim) {
  TreeFigures tf;
  if (ns_) {
    walk_tree(pid_, false, tf, &cache_);
  } else {
    walk_tree(main_, true, tf, &cache_);
    for (const pid_t kid : env_->adopted()) {  // orphans of the run: still in its group
      ProcStat s;
      if (read_stat(kid, s) && s.group == main_) walk_tree(kid, true, tf, &cache_);
    }
  }
  cache_.keep_only(tf.seen);
  seen_ = std::move(tf.found);
  f_.cpu = std::max(f_.cpu, tf.cpu);
  f_.peak = std::max(f_.peak, tf.rss);
  struct stat info {};
  if (fstat(out_, &info) == 0) f_.size = info.st_size;
  const long long err_size = fstat(err_, &info) == 0 ? info.st_size : 0;   // counted with the output
  const auto processes = static_cast<long>(seen_.size()) - (ns_ ? 1 : 0);  // the init is not the run's
  if (f_.cpu > lim.stop_cpu() || elapsed() > lim.stop_wall())
    f_.stop = Stop::time;
  else if (tf.rss > lim.memory)
    f_.stop = Stop::memory;
  else if (f_.size + err_size > lim.output)
    f_.stop = Stop::output;
  else if (processes > lim.processes)
    f_.stop = Stop::processes;
  if (f_.stop == Stop::none) return;
  kill_all(false);
  state_ = State::stopping;
  stop_start_ = std::chrono::steady_clock::now();
}

bool Run::step(const Limits& lim, bool measuring) {
  switch (state_) {
    case State::idle:
    case State::done:
      return true;
    case State::running:
      if (reap(WNOHANG)) return step(lim, false);
      if (measuring) measure(lim);
      return false;
    case State::stopping:
      if (reap(WNOHANG)) return step(lim, false);
      if (ns_) {  // an init that has not ended its namespace in time is killed with it
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - stop_start_).count();
        if (waited > STOP_GRACE) kill_all(true);
      } else if (kill(-main_, 0) == 0) {
        kill(-main_, SIGKILL);  // a process of the group forked since the last kill is caught too
      }
      return false;
    case State::draining:
      if (!drain()) return false;
      settle();
      return true;
  }
  return true;
}

void Run::stop() {
  if (state_ == State::running) {
    state_ = State::stopping;
    stop_start_ = std::chrono::steady_clock::now();
  }
  if (state_ == State::stopping) {
    if (!ns_ && pid_ > 0) {  // the tree as it is now: the last measure may be old
      TreeFigures tf;
      walk_tree(main_, true, tf);
      seen_ = std::move(tf.found);
    }
    kill_all(true);
  }
}

int Run::take_output() {
  assert(state_ == State::done);
  if (read_ >= 0) {
    close_fd(out_);
    const int fd = read_;
    read_ = -1;
    return fd;
  }
  fcntl(out_, F_SETFL, 0);  // no /proc here: the flags cleared instead
  const int same = out_;
  out_ = -1;
  return same;
}

void Run::standard_error(std::string& first, std::string& tail) const {
  first.clear();
  tail.clear();
  struct stat info {};
  if (err_ < 0 || fstat(err_, &info) != 0 || info.st_size == 0) return;
  char buf[ERR_TAIL];
  const off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(sizeof buf));
  ssize_t k = pread(err_, buf, sizeof buf, from);
  if (k > 0) tail.assign(buf, static_cast<std::size_t>(k));
  k = pread(err_, buf, 512, 0);
  if (k > 0) first.assign(buf, static_cast<std::size_t>(k));
  first = first.substr(0, first.find('\n'));
}

void Run::close_fds() {
  close_fd(out_);
  close_fd(err_);
  close_fd(read_);
  close_fd(status_);
}
