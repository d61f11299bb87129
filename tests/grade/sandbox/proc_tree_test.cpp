// Tests of what /proc says about a run's processes, read whole and right, and only the process found
// signalled.
#include "proc_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "launch.h"
#include "poll_priority.h"
#include "support.h"

// A children list longer than any buffer is read whole: 4000 children, 20 KB and more of pids.
TEST(GradeProcTree, AChildrenListIsReadWhole) {
  std::vector<pid_t> kids;
  for (int k = 0; k < 4000; ++k) {
    const pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
      pause();
      _exit(0);
    }
    kids.push_back(kid);
  }
  std::vector<pid_t> found = children_of(getpid());
  for (const pid_t kid : kids)
    kill(kid, SIGKILL);
  for (const pid_t kid : kids)
    waitpid(kid, nullptr, 0);
  std::sort(kids.begin(), kids.end());
  EXPECT_EQ(found, kids);
}

// A process found in a walk is signalled only while it is still the one found: a pid whose start
// time differs (reused since the walk) is left alone.
// A program name may hold ')' and spaces: the fields after it are still read right.
TEST(GradeProcTree, ANameWithAParenthesisIsReadRight) {
  const pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_NAME, "a) Z 1 (b");
    for (;;)
      pause();
  }
  setpgid(kid, kid);
  struct Reaper {  // the child ends with the test, whichever check fails
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{kid};
  ProcStat s;
  bool renamed = false;
  for (int round = 0; round < 1000 && !renamed; ++round) {  // until the child has renamed itself
    renamed = read_file("/proc/" + std::to_string(kid) + "/comm") == "a) Z 1 (b\n";
    if (!renamed) usleep(1000);
  }
  ASSERT_TRUE(renamed);
  ASSERT_TRUE(read_stat(kid, s));
  EXPECT_EQ(s.state, 'S');
  EXPECT_EQ(s.group, kid);
  EXPECT_EQ(s.threads, 1);
}

TEST(GradeProcTree, OnlyTheProcessFoundIsSignalled) {
  const pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    pause();
    _exit(0);
  }
  ProcStat s;
  ASSERT_TRUE(read_stat(kid, s));
  kill_found({kid, s.start + 1});
  usleep(20000);
  EXPECT_EQ(waitpid(kid, nullptr, WNOHANG), 0);  // still running
  kill_found({kid, s.start});
  int ws = 0;
  ASSERT_EQ(waitpid(kid, &ws, 0), kid);
  EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGKILL);
}

// The kernel memory a run's pipes and sockets may hold is in its figures, each pipe and socket
// end once however many descriptors of however many processes hold it: a child with two pipes
// (one end dup'ed) and a socket pair, whose own child holds a third pipe and an inherited end of
// the first, is counted as those three pipes, two socket ends and the pipe that tells the test
// they are ready; files are not counted.
TEST(GradeProcTree, OpenPipesAndSocketsAreCountedOnce) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {  // descriptors 0 to 2 on /dev/null and 3 the ready pipe's, no other
    dup2(ready[1], 3);
    syscall(SYS_close_range, 4U, ~0U, 0U);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
      dup2(null, fd);
    close(null);
    ready[1] = 3;
    int a[2], b[2], s[2];
    if (pipe(a) != 0 || pipe(b) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, s) != 0) _exit(1);
    dup(a[1]);
    open("/dev/null", O_RDONLY);
    const pid_t grandkid = fork();
    if (grandkid == 0) {
      int c[2];
      if (pipe(c) != 0) _exit(1);
      close(b[0]);
      close(b[1]);
      close(s[0]);
      close(s[1]);
      (void)!write(ready[1], "x", 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char x;
  ASSERT_EQ(read(ready[0], &x, 1), 1);  // the grandchild has its pipe
  close(ready[0]);
  TreeFigures f;
  walk_tree(kid, true, f);
  kill(kid, SIGKILL);
  for (const Found& p : f.found)
    kill_found(p);
  waitpid(kid, nullptr, 0);
  ASSERT_EQ(f.found.size(), 2U);
  EXPECT_EQ(f.buffers, 4 * pipe_capacity() + 2 * socket_capacity());
  EXPECT_EQ(f.buffer_inodes.size(), 6U);
  EXPECT_GE(pipe_capacity(), 65536);
  EXPECT_GE(socket_capacity(), 212992 / 2);
}

// The polls' thread takes the real-time policy only while more tasks are runnable than there are
// CPUs, keeps it until fewer than half are, then gives it back; not as root it never has it.
TEST(GradePollPriority, RealTimeWhileTheMachineIsBusy) {
  if (geteuid() != 0) {
    PollPriority p(true);
    EXPECT_FALSE(p.allowed());
    p.decide(100, 4);
    EXPECT_FALSE(p.realtime());
    GTEST_SKIP() << "needs root for the real-time policy";
  }
  {
    PollPriority p(true);
    ASSERT_TRUE(p.allowed());
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);  // the probe gave it back
    struct Step {
      long runnable, cpus;
      bool realtime;
    };
    const Step steps[] = {{4, 4, false}, {5, 4, true},  {3, 4, true},
                          {2, 4, true},  {1, 4, false}, {9, 8, true}};
    for (const Step& s : steps) {
      p.decide(s.runnable, s.cpus);
      EXPECT_EQ(p.realtime(), s.realtime) << s.runnable << " of " << s.cpus;
      EXPECT_EQ(sched_getscheduler(0), s.realtime ? SCHED_FIFO : SCHED_OTHER) << s.runnable;
    }
  }
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);  // given back at the end
  PollPriority never(false);
  never.decide(100, 4);
  EXPECT_FALSE(never.realtime());
}

// A program started while the grader's thread is real-time gets the normal policy before its
// exec: it never runs real-time, whatever the machine's load.
TEST(GradePollPriority, AProgramStartedWhileRealTimeRunsAtTheNormalPolicy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for the real-time policy";
  if (access("/usr/bin/chrt", X_OK) != 0) GTEST_SKIP() << "no chrt here";
  PollPriority p(true);
  p.decide(1000, 1);
  ASSERT_TRUE(p.realtime());
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  char exe[] = "/usr/bin/chrt";
  char dash_p[] = "-p";
  char self[] = "0";
  char* argv[] = {exe, dash_p, self, nullptr};
  Launch l;
  l.exe = exe;
  l.argv = argv;
  l.in = null;
  l.out = out[1];
  l.err = null;
  l.cpu = 10;
  l.stack = 8 << 20;
  std::optional<Failure> failed;
  const pid_t kid = start_child(l, failed);
  close(out[1]);
  ASSERT_GT(kid, 0);
  std::string text;
  char buf[256];
  for (ssize_t k; (k = read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(k));
  close(out[0]);
  close(null);
  int ws = 0;
  waitpid(kid, &ws, 0);
  EXPECT_FALSE(failed.has_value());
  EXPECT_NE(text.find("SCHED_OTHER"), std::string::npos) << text;
  EXPECT_EQ(text.find("SCHED_FIFO"), std::string::npos) << text;
}
