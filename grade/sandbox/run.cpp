// A namespace run starts as clone(CLONE_NEWPID, and CLONE_NEWUSER when that is what the system
// allows): the child is process 1 of a new PID namespace (launch.cpp), and one wait4 on it ends
// the run once the kernel has ended every process of the namespace. A group run's solution is
// the grader's child in a process group of its own, and the grader, as subreaper, adopts its
// orphans; when the solution has been reaped, what is left of its group is killed and reaped over
// the following steps (draining), for at most two seconds. The common life cycle is Run's; each
// kind fills in how it starts, ends, is walked and is killed.
#include "run.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

namespace {

constexpr double DRAIN_MOST = 2.0;          // seconds a group is killed and waited for after its solution
constexpr std::size_t ERR_TAIL = 4096;      // bytes of a failed case's standard error kept
constexpr double STOP_GRACE = 1.0;          // seconds an init has to end its namespace before it is killed
constexpr long long BLOCK_SLACK = 1 << 20;  // bytes an output may hold past its size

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

// A PID namespace whose process 1 is the grader's init: it reaps every process of the namespace
// and sends the solution's Ending, with the figures of all, up the status pipe.
class NsRun final : public Run {
 public:
  explicit NsRun(const Sandbox& sandbox) : Run(sandbox) {}
  ~NsRun() override { release(); }

  void stop() override {
    if (state_ == State::running) begin_stop();
    if (state_ == State::stopping) kill_all(true);
  }

 private:
  pid_t spawn(const Launch& l) override {
    const pid_t pid = clone_process(sandbox_.clone_flags());
    if (pid == 0) be_init(l);
    return pid;
  }
  void started(Fd status) override { ending_ = std::move(status); }

  void ended(int ws, const rusage&) override {
    Ending e{};
    if (read(ending_.get(), &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
      set_end(e.ws);
      add_kernel(static_cast<double>(e.cpu_ns) / 1e9, e.maxrss_kib);
      // The init saw the solution start and end: its wall time leaves out the namespace's end
      // and the moment the grader took to see the init's.
      if (e.wall_ns >= 0) figures_.wall = std::min(figures_.wall, static_cast<double>(e.wall_ns) / 1e9);
    } else {
      // The init ended without the solution's end: its own figures are not the solution's. Killed
      // by the grader, the run's stop reason stands; else the grader has lost the run.
      set_end(WIFSIGNALED(ws) ? ws : SIGKILL);  // (a wait status of SIGKILL is its number)
      if (!killed_) figures_.init_lost = true;
    }
    ending_.reset();
  }
  bool drain() override { return true; }

  void stopping() override {  // an init that has not ended its namespace in time is killed with it
    if (since(stop_start_) > STOP_GRACE) kill_all(true);
  }

  void walk(TreeFigures& tf) override { walk_tree(pid_, false, tf, &cache_); }
  int own_processes() const override { return 1; }  // the init is not the run's

  // `hard` kills the init, which takes the namespace along; else the init is asked (SIGTERM) to
  // kill and reap every process of it first, so that its figures cover them all.
  void kill_all(bool hard) override {
    if (pid_ <= 0) return;
    kill(pid_, hard ? SIGKILL : SIGTERM);
    killed_ = killed_ || hard;
  }

  Fd ending_;            // the read end of the pipe that carries the solution's Ending
  bool killed_ = false;  // the grader sent the init SIGKILL
};

// A process group whose leader is the solution; its orphans come to the grader (the subreaper).
class GroupRun final : public Run {
 public:
  GroupRun(const Sandbox& sandbox, GroupRuns& groups) : Run(sandbox), groups_(groups) {}
  ~GroupRun() override { release(); }

  void stop() override {
    if (state_ == State::running) begin_stop();
    if (state_ != State::stopping) return;
    if (pid_ > 0) {  // the tree as it is now: the last measure may be old
      TreeFigures tf;
      walk_tree(main_, true, tf);
      seen_ = std::move(tf.found);
    }
    kill_all(true);
  }

 private:
  pid_t spawn(const Launch& l) override {
    const pid_t pid = fork();
    if (pid == 0) exec_solution(l);
    if (pid > 0) {
      main_ = pid;  // its own session and group, made before the exec that start waits for
      groups_.add(pid);
    }
    return pid;
  }
  void started(Fd) override {}

  void ended(int ws, const rusage& ru) override {
    groups_.remove(main_);
    set_end(ws);
    add_kernel(seconds(ru.ru_utime) + seconds(ru.ru_stime), ru.ru_maxrss);
    drain_start_ = std::chrono::steady_clock::now();
  }

  // After the solution has been reaped, kills what is left of its group and reaps its members as
  // they come to the grader (each one's figures, with those of the children it reaped, added to
  // the run's). True once a round finds no member left, or after DRAIN_MOST seconds (a process
  // that left the group is out of reach).
  bool drain() override {
    if (kill(-main_, 0) == 0) kill(-main_, SIGKILL);  // only while the group exists: its id is not reused
    bool members = false;
    for (const pid_t kid : groups_.adopted()) {
      ProcStat s;
      if (!read_stat(kid, s) || s.group != main_) continue;
      members = true;
      kill(kid, SIGKILL);  // the grader's child: its pid is not reused before it is reaped
      int ws = 0;
      rusage ru{};
      if (wait4(kid, &ws, WNOHANG | __WALL, &ru) == kid)
        add_kernel(seconds(ru.ru_utime) + seconds(ru.ru_stime), ru.ru_maxrss);
    }
    if (members && since(drain_start_) < DRAIN_MOST) return false;
    // Strays adopted from groups that no longer run are reaped here too.
    for (const pid_t kid : groups_.adopted()) {
      ProcStat s;
      if (read_stat(kid, s) && s.state == 'Z' && !groups_.running(s.group))
        waitpid(kid, nullptr, WNOHANG | __WALL);
    }
    return true;
  }

  void stopping() override {
    if (kill(-main_, 0) == 0) kill(-main_, SIGKILL);  // a process of the group forked since the last kill
  }

  void walk(TreeFigures& tf) override {
    walk_tree(main_, true, tf, &cache_);
    for (const pid_t kid : groups_.adopted()) {  // orphans of the run: still in its group
      ProcStat s;
      if (read_stat(kid, s) && s.group == main_) walk_tree(kid, true, tf, &cache_);
    }
  }
  int own_processes() const override { return 0; }

  // The solution (even when it has left its group), its group and every process found in its
  // tree at the last measure.
  void kill_all(bool) override {
    if (pid_ > 0) kill(main_, SIGKILL);  // not reaped yet: still the solution
    if (kill(-main_, 0) == 0) kill(-main_, SIGKILL);
    for (const Found& p : seen_)
      kill_found(p);
  }

  GroupRuns& groups_;
  pid_t main_ = -1;  // the solution, which is also its group
  std::chrono::steady_clock::time_point drain_start_;
};

}  // namespace

void GroupRuns::remove(pid_t solution) {
  mains_.erase(std::remove(mains_.begin(), mains_.end(), solution), mains_.end());
}

bool GroupRuns::running(pid_t group) const {
  return std::find(mains_.begin(), mains_.end(), group) != mains_.end();
}

std::vector<pid_t> GroupRuns::adopted() const {
  std::vector<pid_t> kids = children_of(getpid());
  kids.erase(std::remove_if(kids.begin(), kids.end(), [this](pid_t kid) { return running(kid); }),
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

std::unique_ptr<Run> Run::make(const Sandbox& sandbox, GroupRuns& groups) {
  if (sandbox.way() == Way::pid_namespace) return std::make_unique<NsRun>(sandbox);
  return std::make_unique<GroupRun>(sandbox, groups);
}

void Run::release() {
  if (state_ == State::running || state_ == State::stopping || state_ == State::draining) {
    stop();
    while (!step(Limits{}, false))
      usleep(1000);
  }
  out_.reset();
  err_.reset();
  read_.reset();
  state_ = State::idle;
}

// The Launch of a run of p in `slot`, but for its descriptors: the sandbox's settings, the
// limits' backstops (CPU time rounded up plus a second, a stack as large as the memory limit),
// as root the slot's user.
Launch Run::launch_for(const Program& p, char* const* argv, const Limits& lim, int slot) const {
  const Confinement* confine = sandbox_.confinement();
  Launch l;
  l.exe = p.exe.c_str();
  l.argv = argv;
  l.life = sandbox_.life();
  l.cpu = static_cast<rlim_t>(std::ceil(lim.stop_cpu())) + 1;
  l.stack = static_cast<rlim_t>(lim.memory);
  l.uid_map = sandbox_.uid_map();
  l.gid_map = sandbox_.gid_map();
  l.pid_max = sandbox_.pid_max();
  l.confine = confine;
  l.fsize = confine != nullptr ? static_cast<rlim_t>(lim.output) + 1 : 0;
  l.envp = sandbox_.envp();
  l.trace = sandbox_.traced();
  if (confine != nullptr) l.nofile = RUN_OPEN_FILES;
  if (sandbox_.run_users().active()) {
    l.uid = sandbox_.run_users().uid(slot);
    l.gid = static_cast<gid_t>(l.uid);
    l.nproc = static_cast<rlim_t>(lim.processes) + 1;  // the polls see a run over the limit first
  }
  return l;
}

Error Run::start(int t, const Program& p, int in, const Limits& lim, int slot) {
  assert(state_ == State::idle && !p.argv.empty() && lim.processes == sandbox_.processes());
  assert(slot >= 0 && (!sandbox_.run_users().active() || slot < sandbox_.run_users().slots()));
  case_ = t;
  slot_ = slot;
  lim_ = lim;
  output_limit_ = lim.output;
  std::vector<char*> args;
  for (const auto& a : p.argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Fd input(in);
  Fd out(open_output());
  Fd err(out.open() ? open_output() : -1);  // standard error, kept for a case that fails
  struct statfs fs {};
  blocks_counted_ = out.open() && fstatfs(out.get(), &fs) == 0 &&
                    (fs.f_type == TMPFS_MAGIC || fs.f_type == EXT4_SUPER_MAGIC);  // ext2 and ext3 too
  // The grader's own descriptor of the output, opened before the run: no flag the solution sets
  // on the open file it shares (O_DIRECT, O_NONBLOCK, O_APPEND) reaches it, and nothing the run
  // does can stall its opening. Without /proc the output's flags are cleared at the end instead.
  const std::string self_fd = "/proc/self/fd/" + std::to_string(out.get());
  Fd own_read(out.open() ? open(self_fd.c_str(), O_RDONLY | O_CLOEXEC) : -1);
  int failure[2] = {-1, -1}, status[2] = {-1, -1};
  if (!input.open() || !out.open() || !err.open() || pipe2(failure, O_CLOEXEC) != 0 ||
      pipe2(status, O_CLOEXEC | O_NONBLOCK) != 0) {
    const std::string why = std::string("cannot prepare the run: ") + std::strerror(errno);
    for (const int fd : {failure[0], failure[1], status[0], status[1]})
      if (fd >= 0) close(fd);
    return why;
  }
  Fd failure_read(failure[0]), failure_write(failure[1]), status_read(status[0]), status_write(status[1]);
  Launch l = launch_for(p, args.data(), lim, slot);
  l.in = input.get();
  l.out = out.get();
  l.err = err.get();
  l.failure_pipe = failure_write.get();
  l.status = status_write.get();
  // A script its user may reach by its path is started by that path, so that it sees it as $0.
  l.script_by_path = l.uid == static_cast<uid_t>(-1) || readable_by_others(p.exe);
  if (ExitRecords* records = sandbox_.exit_records(); records != nullptr && l.uid != static_cast<uid_t>(-1)) {
    records->begin(l.uid);
    credited_ = l.uid;
  }
  start_ = std::chrono::steady_clock::now();
  const pid_t pid = spawn(l);
  const int fork_errno = errno;
  input.reset();
  failure_write.reset();
  status_write.reset();
  if (pid < 0) return std::string("cannot start a process: ") + std::strerror(fork_errno);
  state_ = State::running;
  pid_ = pid;
  out_ = std::move(out);
  err_ = std::move(err);
  read_ = std::move(own_read);
  started(std::move(status_read));
  return await_exec(std::move(failure_read));
}

Error Run::await_exec(Fd failure_read) {
  Failure fl{};
  ssize_t got;
  do
    got = read(failure_read.get(), &fl, sizeof fl);
  while (got < 0 && errno == EINTR);
  failure_read.reset();
  if (got != static_cast<ssize_t>(sizeof fl)) {  // the exec closed the pipe
    // The run's time begins at the exec: the making of its processes and namespaces (slow on a
    // loaded machine) is the grader's, not the solution's.
    start_ = std::chrono::steady_clock::now();
    return std::nullopt;
  }
  while (!reap(0)) {
  }
  while (state_ != State::done && !step(lim_, false))  // a group's drain
    usleep(1000);
  if (fl.stage != FailedAt::exec) return std::string("cannot start a process: ") + std::strerror(fl.err);
  start_failure_ = SolutionFailure{std::strerror(fl.err)};
  return std::nullopt;
}

double Run::since(std::chrono::steady_clock::time_point from) const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void Run::begin_stop() {
  state_ = State::stopping;
  stop_start_ = std::chrono::steady_clock::now();
}

void Run::add_kernel(double cpu, long maxrss_kib) {
  kernel_cpu_ += cpu;
  kernel_peak_ = std::max(kernel_peak_, static_cast<long long>(maxrss_kib) * 1024);
}

bool Run::output_over(long long limit) {
  struct stat out {};
  struct stat err {};
  const bool have_out = fstat(out_.get(), &out) == 0, have_err = fstat(err_.get(), &err) == 0;
  // The output's size is what the limit holds: standard output and error together (an output
  // limit met by standard error alone is not an output of nothing).
  figures_.size = (have_out ? out.st_size : 0) + (have_err ? err.st_size : 0);
  if (figures_.size > limit) return true;
  // Space held past a file's end (fallocate with KEEP_SIZE, where no filter refuses it) is output
  // too, where the file system allocates only what is written; a MiB is left for its rounding
  // to blocks and its own metadata.
  const long long held = ((have_out ? out.st_blocks : 0) + (have_err ? err.st_blocks : 0)) * 512LL;
  return blocks_counted_ && held > limit + BLOCK_SLACK;
}

void Run::set_end(int ws) {
  figures_.exited = WIFEXITED(ws);
  figures_.code = figures_.exited ? WEXITSTATUS(ws) : WTERMSIG(ws);
}

void Run::settle() {
  // Every process of the run has been reaped by the init or the grader: the kernel's totals
  // cover them all. Its exit records, when complete, are every thread's CPU time, and each
  // process's peak since its exec (the reaped figures' peak holds the copy of the grader it was
  // forked from). The polls' figures stand where they are larger (a peak of several processes
  // at once, or a process that left the group).
  if (credited_ != static_cast<uid_t>(-1)) {
    const ExitRecords::Tally t = sandbox_.exit_records()->end(credited_);
    credited_ = static_cast<uid_t>(-1);
    if (!t.lost && t.tasks > 0) {
      kernel_cpu_ = std::max(kernel_cpu_, static_cast<double>(t.cpu_ns) / 1e9);
      kernel_peak_ = static_cast<long long>(t.peak_kib) * 1024;
    }
  }
  figures_.cpu = std::max(figures_.cpu, kernel_cpu_);
  figures_.peak = std::max(figures_.peak, kernel_peak_);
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
  figures_.wall = since(start_);
  ended(ws, ru);
  // Standard output and error together are held to the output limit, at the end too: a run that
  // a file size limit ended (SIGXFSZ) is over it, so OLE.
  if (output_over(output_limit_) && figures_.stop == Stop::none) figures_.stop = Stop::output;
  pid_ = -1;
  state_ = State::draining;
  return true;
}

void Run::measure(const Limits& lim) {
  if (ExitRecords* records = sandbox_.exit_records()) records->pump();
  TreeFigures tf;
  walk(tf);
  cache_.keep_only(tf.seen);
  seen_ = std::move(tf.found);
  figures_.cpu = std::max(figures_.cpu, tf.cpu);
  // The peak holds what the kernel may hold for the run in its pipes and sockets too, and its
  // processes' page tables.
  const long long held = tf.rss + tf.buffers + tf.page_tables;
  figures_.peak = std::max(figures_.peak, held);
  const bool output_over_limit = output_over(lim.output);
  // Threads count as processes, as the kernel's process limit counts them: a run of one process
  // and a thousand threads is over a limit of 256 whichever user it runs as.
  const long processes = std::max(static_cast<long>(seen_.size()), tf.tasks) - own_processes();
  if (figures_.cpu > lim.stop_cpu() || since(start_) > lim.stop_wall())
    figures_.stop = Stop::time;
  else if (held > lim.memory)
    figures_.stop = Stop::memory;
  else if (output_over_limit)
    figures_.stop = Stop::output;
  else if (processes > lim.processes)
    figures_.stop = Stop::processes;
  if (figures_.stop == Stop::none) return;
  // Every process of the solution is killed at once, from here: on a loaded machine the init
  // (which sums the figures up) may not run for a while, and a run over its memory limit must
  // not go on growing until it does. The init itself is asked to end the rest.
  for (const Found& p : seen_)
    if (p.pid != pid_ || own_processes() == 0) kill_found(p);
  kill_all(false);
  begin_stop();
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
      stopping();
      return false;
    case State::draining:
      if (!drain()) return false;
      settle();
      return true;
  }
  return true;
}

int Run::take_output() {
  assert(state_ == State::done);
  if (read_.open()) {  // the grader's own, opened before the run
    out_.reset();
    return read_.release();
  }
  fcntl(out_.get(), F_SETFL, 0);  // no /proc here: the flags cleared instead
  return out_.release();
}

void Run::standard_error(std::string& first, std::string& tail) const {
  first.clear();
  tail.clear();
  struct stat info {};
  if (!err_.open() || fstat(err_.get(), &info) != 0 || info.st_size == 0) return;
  char buf[ERR_TAIL];
  const off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(sizeof buf));
  ssize_t k = pread(err_.get(), buf, sizeof buf, from);
  if (k > 0) tail.assign(buf, static_cast<std::size_t>(k));
  k = pread(err_.get(), buf, 512, 0);
  if (k > 0) first.assign(buf, static_cast<std::size_t>(k));
  first = first.substr(0, first.find('\n'));
}
