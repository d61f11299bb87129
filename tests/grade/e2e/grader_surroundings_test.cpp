// The grader started in odd ways (its descriptors, an empty TMPDIR, a small stack, as nobody), and its
// end by a signal: its runs still get what they should, and nothing of them is left.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "grade_fixture.h"

namespace e2e {

// The grader started in odd ways still gives the solution exactly descriptors 0 to 2 and its
// input, and still reaps what it starts.
TEST_P(GradeBothWays, TheGradersOwnSurroundings) {
  struct Row {
    const char* what;
    const char* mode;
    std::function<void()> in_child;
    int status;
    std::string err;
  };
  const Row table[] = {
      {"standard input closed", "ok", [] { close(0); }, 0, ""},
      {"an inherited descriptor", "fds", [] { dup2(open("/dev/null", O_RDONLY), 7); }, 0, ""},
      {"SIGCHLD ignored", "zombie", [] { signal(SIGCHLD, SIG_IGN); }, 0, ""},
      {"standard output closed", "ok", [] { close(1); }, 2,
       "grade_case: cannot write standard output: Bad file descriptor\n"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> args = GetParam().options;
    args.insert(args.end(), {"--dir", tiny_->path, "-j", "3", solution, row.mode});
    const RunResult r = run_program(grade, args, tiny_->path, row.in_child);
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    EXPECT_EQ(without_notes(r.err), row.err);
    if (row.status == 0) verdicts(r.out, "10 of 10 cases OK");
  }
  // Where the grader's own parent is a subreaper, the orphans of solutions still never reach it.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const char* mode : {"double-fork", "zombie", "hidden"}) {
    SCOPED_TRACE(mode);
    TempDir pids;
    std::vector<std::string> args = GetParam().options;
    args.insert(args.end(), {"--dir", tiny_->path, "-j", "3", solution, mode, pids.path});
    EXPECT_EQ(run_program(grade, args, tiny_->path).status, 0);
    EXPECT_EQ(left_running(pids.path), std::vector<int>{});
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child of this process: none was handed over
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A signal that ends the grader ends the solutions first; SIGKILL too, with namespaces. Nothing
// is left in the temporary folder either way, since outputs have no names.
TEST_P(GradeBothWays, TheGradersEndEndsItsRuns) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGKILL}) {
    if (sig == SIGKILL && groups()) continue;  // out of any program's reach without namespaces
    SCOPED_TRACE(strsignal(sig));
    TempDir pids, tmp;
    const std::string tmpdir = tmp.path;
    const std::string folder = pids.path;
    std::vector<std::string> args = GetParam().options;
    args.insert(args.end(), {"--dir", tiny_->path, "-j", "3", "--no-confine", solution, "sleep", pids.path});
    const RunResult r = run_program(
        grade, args, tiny_->path, [tmpdir] { setenv("TMPDIR", tmpdir.c_str(), 1); },
        [sig, folder](int pid) {
          wait_for_marks(folder, 3);  // three solutions are running
          kill(pid, sig);
        });
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(r.signal, sig);  // ended by the signal itself, not by an exit status of 128 + N
    EXPECT_EQ(marked(pids.path).size(), 3u);
    EXPECT_EQ(left_running(pids.path), std::vector<int>{});
    EXPECT_EQ(list_dir(tmp.path), std::vector<std::string>{});
  }
}

// The grader's surroundings: an empty TMPDIR is taken as unset (the outputs go to /tmp), and the
// stack may grow to the memory limit (a recursion through 32 MiB of stack works under 256 MiB,
// where the usual 8 MiB would end it by SIGSEGV).
TEST_F(Grade, AnEmptyTmpdirAndADeepStack) {
  const RunResult empty = run_program(grade, {"--dir", tiny_->path, solution, "ok"}, tiny_->path,
                                      [] { setenv("TMPDIR", "", 1); });
  EXPECT_EQ(empty.status, 0) << empty.out << empty.err;
  const RunResult deep =
      run_program(grade, {"--dir", tiny_->path, "-j", "5", solution, "deep", "32"}, tiny_->path, [] {
        const rlimit eight{8 << 20, RLIM_INFINITY};
        setrlimit(RLIMIT_STACK, &eight);
      });
  EXPECT_EQ(deep.status, 0) << deep.out << deep.err;
}

// Run as root, the grader is started as an unprivileged user (nobody), which needs a user
// namespace for its PID namespaces; as any other user it runs as that user.
TEST_F(Grade, AnUnprivilegedGraderStillEndsEverything) {
  TempDir pids, programs;  // copies of the programs where nobody can reach them (the build may not be)
  chmod(pids.path.c_str(), 0777);
  chmod(programs.path.c_str(), 0755);
  const std::string grader = programs.path + "/grade_case", sol = programs.path + "/solution";
  std::filesystem::copy_file(grade, grader);
  std::filesystem::copy_file(solution, sol);
  const bool root = geteuid() == 0;
  const auto as_nobody = [root] {
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
  };
  std::string why;
  const nlohmann::json nobody = machine_record(grader, {"--no-confine"}, as_nobody, &why);
  ASSERT_FALSE(nobody.empty()) << "cannot become nobody, or the grader cannot say what it has: " << why;
  if (!nobody["pid_namespace"].get<bool>())
    GTEST_SKIP() << "no PID namespace for an unprivileged grader here: " << nobody["notes"].dump();
  const RunResult r =
      run_program(grader, {"--dir", tiny_->path, "-j", "5", "--no-confine", sol, "daemon", pids.path},
                  pids.path, as_nobody);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(without_notes(r.err), "");
  EXPECT_EQ(marked(pids.path).size(), 20u);  // each case's solution and its daemon
  EXPECT_EQ(left_running(pids.path), std::vector<int>{});
}

}  // namespace e2e
