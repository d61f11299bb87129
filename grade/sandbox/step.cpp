// A step's life: start_child (which waits for the exec, or for the failure before it), polls
// by waitid with WNOWAIT until its first process ends or its wall time passes, then the group
// killed and reaped in one go (the group's processes are killed, so the blocking waits are
// short) and the wait status decoded.
#include "step.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "printable.h"
#include "programs.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

std::string describe_end(const StepEnd& e, const StepSettings& tool) {
  switch (e.kind) {
    case StepEndKind::exited:
      return "exit status " + std::to_string(e.code);
    case StepEndKind::killed:
      return "killed by " + signal_name(e.code);
    case StepEndKind::over_wall:
      return "over its wall time of " + formatted("%g", tool.wall) + " s";
    case StepEndKind::stopped:
      return "stopped";
    case StepEndKind::cannot_start:
      return "cannot start " + escaped(tool.argv.empty() ? std::string() : tool.argv[0]) + ": " +
             std::strerror(e.code);
  }
  return "";
}

Error StepChild::start(const StepSettings& s, std::unique_ptr<StepChild>& out) {
  assert(!s.argv.empty() && s.in >= 0 && s.out >= 0 && s.err >= 0 && s.cpu > 0 && s.wall > 0);
  std::unique_ptr<StepChild> c(new StepChild(s));
  // Everything the child needs, made before the fork.
  std::vector<std::string> words = s.argv, env = s.env;
  std::vector<char*> argv, envp;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  Launch l;
  l.exe = argv[0];
  l.argv = argv.data();
  l.in = s.in;
  l.out = s.out;
  l.err = s.err;
  l.cpu = static_cast<rlim_t>(std::ceil(s.cpu));
  l.cpu_warns = s.cpu_warns;
  l.confine = s.confine;
  l.fsize = static_cast<rlim_t>(s.file_size);
  l.address_space = static_cast<rlim_t>(s.address_space);
  l.envp = envp.data();
  l.folder = s.folder.empty() ? nullptr : s.folder.c_str();
  l.die_with_grader = true;
  if (s.uid != static_cast<uid_t>(-1)) {  // a user of its own, held to a number of processes
    l.uid = s.uid;
    l.gid = static_cast<gid_t>(s.uid);
    l.nproc = 512;
  }
  c->start_ = std::chrono::steady_clock::now();
  c->pid_ = start_child(l, c->failed_);
  if (c->pid_ < 0) return "cannot start " + escaped(s.argv[0]) + ": " + std::strerror(errno);
  if (c->failed_ && c->failed_->stage == FailedAt::setup) {
    const int err = c->failed_->err;
    c->end_group();
    return "cannot set up " + escaped(s.argv[0]) + ": " + std::strerror(err);
  }
  out = std::move(c);
  return std::nullopt;
}

StepChild::~StepChild() {
  if (pid_ > 0) end_group();
}

void StepChild::end_group() {
  assert(pid_ > 0);
  kill(-pid_, SIGKILL);
  while (waitpid(pid_, &ws_, 0) < 0 && errno == EINTR) {
  }
  for (int other = 0; waitpid(-pid_, &other, 0) > 0 || errno == EINTR;) {
  }
  pid_ = -1;
}

bool StepChild::poll(bool) {
  if (done_) return true;
  siginfo_t si{};
  si.si_pid = 0;
  const bool ended =
      waitid(P_PID, static_cast<id_t>(pid_), &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid != 0;
  const double wall = seconds_since(start_);
  if (!ended && !stopped_ && wall <= settings_.wall) return false;
  end_group();
  done_ = true;
  end_.wall = wall;
  if (failed_) {
    end_.kind = StepEndKind::cannot_start;
    end_.code = failed_->err;
  } else if (!ended) {
    end_.kind = stopped_ ? StepEndKind::stopped : StepEndKind::over_wall;
  } else if (WIFEXITED(ws_)) {
    end_.kind = StepEndKind::exited;
    end_.code = WEXITSTATUS(ws_);
  } else {
    end_.kind = StepEndKind::killed;
    end_.code = WTERMSIG(ws_);
  }
  return true;
}

void StepChild::stop() {
  stopped_ = true;
  if (pid_ > 0) kill(-pid_, SIGKILL);
}
