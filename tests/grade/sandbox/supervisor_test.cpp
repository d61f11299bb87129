// The supervisor of every child and the tools' steps it runs: a step's end decoded once, its
// whole group ended, the slot pool, an ending signal that stops every child. The supervisor's
// own rules are tested with children that run no process; the steps with real ones.
#include "supervisor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "step.h"
#include "support.h"

namespace {

// A child that runs no process: it ends at its `ends_at`-th poll, or at the poll after a stop.
class FakeChild final : public Child {
 public:
  FakeChild(int ends_at, std::vector<std::string>* log, std::string name)
      : ends_at_(ends_at), log_(log), name_(std::move(name)) {}
  bool poll(bool) override {
    ++polls_;
    if (stopped_ || polls_ >= ends_at_) {
      if (log_ != nullptr) log_->push_back(name_ + (stopped_ ? " stopped" : " ended"));
      return true;
    }
    return false;
  }
  void stop() override { stopped_ = true; }

 private:
  int ends_at_;
  int polls_ = 0;
  bool stopped_ = false;
  std::vector<std::string>* log_;
  std::string name_;
};

// SIGCHLD and SIGUSR1 (standing for an ending signal) held by this thread for the supervisor.
sigset_t held_signals() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGCHLD);
  sigaddset(&s, SIGUSR1);
  sigprocmask(SIG_BLOCK, &s, nullptr);
  return s;
}

// A step of /bin/sh running `script`, its standard streams on /dev/null.
struct ShellStep {
  explicit ShellStep(const std::string& script, double wall = 60) {
    null = open("/dev/null", O_RDWR | O_CLOEXEC);
    tool.argv = {"/bin/sh", "-c", script};
    tool.in = tool.out = tool.err = null;
    tool.env = {"PATH=/usr/bin:/bin"};
    tool.cpu = 10;
    tool.wall = wall;
  }
  ~ShellStep() { close(null); }
  int null = -1;
  StepSettings tool;
};

// The pid a step's script wrote into `file`, waited for (the script writes it after its exec).
pid_t pid_written(const std::string& file, Supervisor& sup) {
  for (;;) {
    const std::string text = access(file.c_str(), F_OK) == 0 ? read_file(file) : "";
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stoi(text));
    sup.await(5);
  }
}

}  // namespace

TEST(GradeSupervisor, SlotsAreHeldFromTheHandOverToTheEndAndEndsComeBackInTheirOrder) {
  const sigset_t held = held_signals();
  Supervisor sup(held, 3, false);
  std::vector<std::string> log;
  ASSERT_EQ(sup.free_slot(), 0);
  sup.add(std::make_unique<FakeChild>(3, &log, "a"), 0, 10);
  ASSERT_EQ(sup.free_slot(), 1);
  sup.add(std::make_unique<FakeChild>(1, &log, "b"), 1, 11);
  sup.add(std::make_unique<FakeChild>(2, &log, "c"), 2, 12);
  EXPECT_EQ(sup.free_slot(), std::nullopt);
  std::vector<std::size_t> tags;
  std::vector<int> slots;
  while (!sup.idle()) {
    ASSERT_EQ(sup.round(), 0);
    for (Supervisor::Ended& e : sup.take_ended()) {
      tags.push_back(e.tag);
      slots.push_back(e.slot);
      EXPECT_NE(sup.free_slot(), std::nullopt) << "an ended child's slot is free again";
    }
  }
  EXPECT_EQ(tags, (std::vector<std::size_t>{11, 12, 10}));
  EXPECT_EQ(slots, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(sup.free_slot(), 0);
}

TEST(GradeSupervisor, AnEndingSignalStopsEveryChildBeforeTheRoundReturns) {
  const sigset_t held = held_signals();
  Supervisor sup(held, 2, false);
  std::vector<std::string> log;
  sup.add(std::make_unique<FakeChild>(1000000, &log, "a"), 0, 0);
  sup.add(std::make_unique<FakeChild>(1000000, &log, "b"), 1, 1);
  kill(getpid(), SIGUSR1);  // held: pending until the round takes it
  EXPECT_EQ(sup.round(), SIGUSR1);
  EXPECT_TRUE(sup.idle());
  EXPECT_TRUE(sup.take_ended().empty()) << "stopped children are dropped, not handed back";
  EXPECT_EQ(log, (std::vector<std::string>{"a stopped", "b stopped"}));
}

TEST(GradeSteps, EachEndIsDecodedOnceWithItsWords) {
  const sigset_t held = held_signals();
  Supervisor sup(held, 1, false);
  struct Row {
    const char* name;
    std::string script;
    double wall;
    StepEndKind kind;
    int code;
    const char* words;
  };
  const Row table[] = {
      {"a clean exit", "exit 0", 60, StepEndKind::exited, 0, "exit status 0"},
      {"an exit status", "exit 3", 60, StepEndKind::exited, 3, "exit status 3"},
      {"a signal", "kill -SEGV $$", 60, StepEndKind::killed, SIGSEGV, "killed by Segmentation fault"},
      {"over its wall time", "exec sleep 1000", 0.2, StepEndKind::over_wall, 0,
       "over its wall time of 0.2 s"},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.name);
    ShellStep s(r.script, r.wall);
    std::unique_ptr<StepChild> step;
    ASSERT_EQ(StepChild::start(s.tool, step), std::nullopt);
    std::unique_ptr<Child> child = std::move(step);
    ASSERT_EQ(sup.run_to_end(child), 0);
    const StepChild& done = static_cast<StepChild&>(*child);
    EXPECT_EQ(done.end().kind, r.kind);
    EXPECT_EQ(done.end().code, r.code);
    EXPECT_EQ(done.end().ok(), r.kind == StepEndKind::exited && r.code == 0);
    EXPECT_EQ(describe_end(done.end(), s.tool), r.words);
  }
}

// The program's own failure to start is the step's end; the grader's failure to set the child
// up is an Error at the start, and nothing of it is left.
TEST(GradeSteps, AProgramThatCannotStartEndsTheStepAndASetUpThatFailsIsTheGradersError) {
  const sigset_t held = held_signals();
  Supervisor sup(held, 1, false);
  {
    ShellStep s("exit 0");
    s.tool.argv = {"/nonexistent/tool"};
    std::unique_ptr<StepChild> step;
    ASSERT_EQ(StepChild::start(s.tool, step), std::nullopt);
    std::unique_ptr<Child> child = std::move(step);
    ASSERT_EQ(sup.run_to_end(child), 0);
    const StepChild& done = static_cast<StepChild&>(*child);
    EXPECT_EQ(done.end().kind, StepEndKind::cannot_start);
    EXPECT_EQ(describe_end(done.end(), s.tool), "cannot start /nonexistent/tool: No such file or directory");
  }
  {
    ShellStep s("exit 0");
    s.tool.folder = "/nonexistent/folder";  // the child's chdir fails: the grader's set-up
    std::unique_ptr<StepChild> step;
    const Error e = StepChild::start(s.tool, step);
    ASSERT_NE(e, std::nullopt);
    EXPECT_NE(e->find("cannot set up"), std::string::npos) << *e;
    EXPECT_EQ(step, nullptr);
  }
}

// A step's processes are its group: at its end, a process it left running is ended too, and an
// ending signal ends every process of every step going. The grader is a subreaper, as the sandbox
// makes it, so a step's orphans come to it and are reaped with the step.
TEST(GradeSteps, EveryProcessOfAStepsGroupIsEndedWithIt) {
  const sigset_t held = held_signals();
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  TempDir dir;
  {
    Supervisor sup(held, 1, false);
    ShellStep s("sleep 1000 & echo $! > " + dir.path + "/left; exit 0");
    std::unique_ptr<StepChild> step;
    ASSERT_EQ(StepChild::start(s.tool, step), std::nullopt);
    std::unique_ptr<Child> child = std::move(step);
    ASSERT_EQ(sup.run_to_end(child), 0);
    EXPECT_TRUE(static_cast<StepChild&>(*child).end().ok());
    const pid_t left = pid_written(dir.path + "/left", sup);
    EXPECT_NE(kill(left, 0), 0) << "the background sleep of a step that exited was not ended and reaped";
  }
  {
    Supervisor sup(held, 2, false);
    std::vector<std::unique_ptr<ShellStep>> steps;
    for (int k = 0; k < 2; ++k) {
      steps.push_back(std::make_unique<ShellStep>("echo $$ > " + dir.path + "/pid" + std::to_string(k) +
                                                  "; exec sleep 1000"));
      std::unique_ptr<StepChild> step;
      ASSERT_EQ(StepChild::start(steps.back()->tool, step), std::nullopt);
      sup.add(std::move(step), k, static_cast<std::size_t>(k));
    }
    const pid_t first = pid_written(dir.path + "/pid0", sup), second = pid_written(dir.path + "/pid1", sup);
    kill(getpid(), SIGUSR1);
    EXPECT_EQ(sup.round(), SIGUSR1);
    EXPECT_TRUE(sup.idle());
    // The supervisor reaped them: gone, not zombies.
    EXPECT_NE(kill(first, 0), 0);
    EXPECT_NE(kill(second, 0), 0);
  }
}
