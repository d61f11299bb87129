// One run of a program under the sandbox, in this process and in both ways of running: its end
// and figures, a program that cannot be exec'd, a stop, a limit the polls hold, and the processes
// it leaves ended with it. Unconfined: the confinement's own rules have tests of their own.
#include "run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sandbox.h"
#include "supervisor.h"
#include "support.h"

namespace {

struct RunWay {
  const char* name;
  bool namespaces;
};

class SandboxRun : public ::testing::TestWithParam<RunWay> {
 protected:
  void SetUp() override {
    SandboxWish wish;
    wish.namespaces = GetParam().namespaces;
    wish.confine = false;
    wish.env = {"PATH=/usr/bin:/bin"};
    ASSERT_EQ(Sandbox::build(wish, sandbox_), std::nullopt);
    if (GetParam().namespaces && sandbox_->way() != Way::pid_namespace)
      GTEST_SKIP() << "no PID namespace here (the grader's own record says so too)";
    supervisor_ = std::make_unique<Supervisor>(sandbox_->held(), 1, false);
  }
  void TearDown() override {
    supervisor_.reset();  // its runs end before the sandbox they were started in
    sandbox_.reset();
  }

  // Runs `argv` to its end under lim; the run comes back ended, or with start_failure() set.
  std::unique_ptr<::Run> run(const std::vector<std::string>& argv, const Limits& lim,
                             const std::function<void(::Run&)>& once_started = {}) {
    std::unique_ptr<::Run> r = ::Run::make(*sandbox_, groups_);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(r->start(41, Program{argv[0], argv}, in, lim), std::nullopt);
    if (r->start_failure()) return r;
    if (once_started) once_started(*r);
    std::unique_ptr<Child> child = std::move(r);
    EXPECT_EQ(supervisor_->run_to_end(child), 0);
    return std::unique_ptr<::Run>(static_cast<::Run*>(child.release()));
  }

  std::unique_ptr<Sandbox> sandbox_;
  std::unique_ptr<Supervisor> supervisor_;
  GroupRuns groups_;
};

const RunWay run_ways[] = {{"namespaces", true}, {"process_groups", false}};

}  // namespace

TEST_P(SandboxRun, EndsAndFiguresAreTheProgramsOwn) {
  Limits lim;
  lim.seconds = 0.3;
  lim.output = 1 << 20;
  struct Row {
    const char* name;
    std::vector<std::string> argv;
    bool exited;
    int code;
    Stop stop;
  };
  const Row table[] = {
      {"a clean exit", {"/bin/true"}, true, 0, Stop::none},
      {"an exit status", {"/bin/sh", "-c", "exit 3"}, true, 3, Stop::none},
      {"a signal of its own", {"/bin/sh", "-c", "kill -SEGV $$"}, false, SIGSEGV, Stop::none},
      {"past the output limit", {"/bin/sh", "-c", "head -c 3000000 /dev/zero"}, false, 0, Stop::output},
      {"past the CPU time limit", {"/bin/sh", "-c", "while :; do :; done"}, false, 0, Stop::time},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<::Run> r = run(row.argv, lim);
    ASSERT_FALSE(r->start_failure());
    const Figures& f = r->figures();
    EXPECT_EQ(f.stop, row.stop);
    if (row.stop == Stop::none) {
      EXPECT_EQ(f.exited, row.exited);
      EXPECT_EQ(f.code, row.code);
    }
    if (row.stop == Stop::output) {
      EXPECT_GT(f.size, lim.output);
    }
    if (row.stop == Stop::time) {
      EXPECT_GE(f.cpu, lim.stop_cpu());
    }
  }
}

// A program that cannot be exec'd is the program's failure, told at the start; nothing runs.
TEST_P(SandboxRun, AProgramThatCannotBeExecdFailsItsStart) {
  const std::unique_ptr<::Run> r = run({"/nonexistent/program"}, Limits{});
  ASSERT_TRUE(r->start_failure());
  EXPECT_EQ(r->start_failure()->why, "No such file or directory");
}

// A stop ends the run at once, and every process it made goes with it: none is left running.
TEST_P(SandboxRun, AStopEndsTheRunAndEveryProcessItMade) {
  TempDir dir;
  const std::string pid_file = dir.path + "/left";
  Limits lim;
  lim.seconds = 60;
  pid_t left = -1;
  const std::unique_ptr<::Run> r =
      run({"/bin/sh", "-c", "sleep 1000 & echo $! > " + pid_file + "; exec sleep 1000"}, lim,
          [&](::Run& started) {
            // Waits for the event: the script has written its child's pid (a pid of this namespace
            // in a namespace run; only the way of process groups can name it from here).
            for (;;) {
              const std::string text = access(pid_file.c_str(), F_OK) == 0 ? read_file(pid_file) : "";
              if (!text.empty() && text.back() == '\n') {
                left = static_cast<pid_t>(std::stoi(text));
                break;
              }
              supervisor_->await(5);
            }
            started.stop();
          });
  EXPECT_FALSE(r->figures().exited);
  EXPECT_EQ(r->figures().code, SIGKILL);
  if (sandbox_->way() == Way::process_group) {
    ASSERT_GT(left, 0);
    EXPECT_NE(kill(left, 0), 0) << "the run's background sleep outlived it";
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, SandboxRun, ::testing::ValuesIn(run_ways),
                         [](const ::testing::TestParamInfo<RunWay>& i) { return std::string(i.param.name); });

// Which kernels give each PID namespace a pid_max of its own (6.14 on), by the release uname
// gives: a later series counts, whatever its minor; an older one (where the write would set the
// whole system's) and a release that cannot be read do not.
TEST(PidMaxPerNamespace, FromTheKernelsRelease) {
  const struct {
    const char* release;
    bool own;
  } table[] = {
      {"6.14.0", true},
      {"6.14", true},
      {"6.15.2-arch1-1", true},
      {"6.19.9", true},
      {"7.0.0", true},
      {"7.3.0-fc-v793", true},
      {"10.1.0", true},
      {"6.13.12-200.fc41.x86_64", false},
      {"6.1.0-18-amd64", false},
      {"5.19.0", false},
      {"4.20.1", false},
      {"6", false},
      {"", false},
      {"linux", false},
  };
  for (const auto& row : table)
    EXPECT_EQ(pid_max_per_namespace(row.release), row.own) << row.release;
}
