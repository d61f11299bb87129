// What every run is given, both ways: a session of its own, its limits and environment, and as root a
// user of its own that no other run going at once shares.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "grade_fixture.h"

namespace e2e {

namespace {

// Cases whose input is one line and whose answer is `answer`: a solution that prints facts about
// itself is OK exactly when they are these.
void make_fact_cases(const std::string& dir, const std::string& answer) {
  for (int t = 41; t <= 50; ++t) {
    write_file(dir + "/." + std::to_string(t) + ".in", "x\n");
    write_file(dir + "/." + std::to_string(t) + ".out", answer);
  }
}

}  // namespace

// What every run is given, both ways: a session of its own with no terminal, every hard limit
// equal to its soft one (64 open files, no core, no locked memory), and only the fixed
// environment with what --env adds (a value, or the grader's own); the grader's TMPDIR is not
// passed on.
TEST_P(GradeBothWays, ARunsSessionLimitsAndEnvironment) {
  TempDir dir;
  make_fact_cases(dir.path,
                  "session leader yes\nterminal 0\nhard limits equal soft ones yes\nopen files 64\ncore 0\n"
                  "locked memory 0\nenv FROM_GRADER=its value\nenv GIVEN=1\nenv HOME=/\nenv LANG=C.UTF-8\n"
                  "env PATH=/usr/local/bin:/usr/bin:/bin\n");
  std::vector<std::string> args = GetParam().options;
  args.insert(args.end(), {"--env", "GIVEN=1", "--env", "FROM_GRADER", "--env", "UNSET_HERE", "--dir",
                           dir.path, solution, "identity"});
  const RunResult r = run_program(grade, args, dir.path, [] {
    setenv("FROM_GRADER", "its value", 1);
    setenv("TMPDIR", "/tmp", 1);
    unsetenv("UNSET_HERE");
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  verdicts(r.out, "10 of 10 cases OK");
}

#ifdef __SANITIZE_ADDRESS__
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif

// No run can raise a limit, soft or hard, both ways: every limit's hard one is its soft one, also
// of the limits the grader does not choose, here started with their soft ones below their hard
// ones (which a run would otherwise inherit, free to raise). Judged by what the run reports.
TEST_P(GradeBothWays, ARunCannotRaiseAnyLimit) {
  TempDir dir;
  std::string held;
  for (const char* name : {"cpu", "fsize", "data", "stack", "core", "rss", "nproc", "nofile", "memlock", "as",
                           "locks", "sigpending", "msgqueue", "nice", "rtprio", "rttime"})
    held += std::string(name) + " held\n";
  make_fact_cases(dir.path, held);
  std::vector<std::string> args = GetParam().options;
  args.insert(args.end(), {"--dir", dir.path, solution, "raise-limits"});
  const RunResult r = run_program(grade, args, dir.path, [] {
    // Under AddressSanitizer the grader itself cannot start with a data limit (its shadow memory
    // is data), so that one is lowered only in the plain build.
    const int lowered[] = {RLIMIT_LOCKS, RLIMIT_RSS, RLIMIT_SIGPENDING, RLIMIT_MSGQUEUE, RLIMIT_DATA};
    const std::size_t count = sizeof lowered / sizeof lowered[0] - (sanitized_build ? 1 : 0);
    for (std::size_t k = 0; k < count; ++k) {
      const int res = lowered[k];
      rlimit lim{};
      if (getrlimit(res, &lim) != 0) continue;
      lim.rlim_cur = lim.rlim_max == RLIM_INFINITY ? rlim_t{1} << 40 : lim.rlim_max / 2;
      setrlimit(res, &lim);
    }
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  verdicts(r.out, "10 of 10 cases OK");
}

// As root every run is a user of its own from uid 60000 up, with no groups, no capability in any
// set, no_new_privs and securebits locked, and the normal scheduling policy (as root the grader's
// polls are real-time on a busy machine; a run neither keeps that nor can take it), in both ways.
TEST_P(GradeBothWays, AsRootARunIsAnUnprivilegedUserOfItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir dir;
  make_fact_cases(dir.path,
                  "own user yes\ngroups 0\nCapInh 0000000000000000\nCapPrm 0000000000000000\n"
                  "CapEff 0000000000000000\nCapBnd 0000000000000000\nCapAmb 0000000000000000\nNoNewPrivs 1\n"
                  "securebits 235\npolicy 0, real-time refused\n");
  std::vector<std::string> args = GetParam().options;
  args.insert(args.end(), {"--dir", dir.path, "-j", "3", solution, "credentials"});
  const RunResult r = run_program(grade, args, dir.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  verdicts(r.out, "10 of 10 cases OK");
}

// As root no two runs going at once share a user: ten runs at once, each looking for another
// process of its user for a while, never see one, both ways.
TEST_P(GradeBothWays, AsRootRunsGoingAtOnceHaveUsersOfTheirOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir dir;
  make_fact_cases(dir.path, "alone yes\n");
  std::vector<std::string> args = GetParam().options;
  args.insert(args.end(), {"--dir", dir.path, "-j", "10", solution, "user-alone"});
  const RunResult r = run_program(grade, args, dir.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  verdicts(r.out, "10 of 10 cases OK");
}

// As root the program is opened before the run's user is taken on: a solution in a folder only
// root can enter still runs; one its user cannot run is a setup error that says so.
TEST_F(Grade, AsRootASolutionTheRunsUserCannotRunIsASetupError) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir closed;  // 0700, root's
  const std::string sol = closed.path + "/solution";
  std::filesystem::copy_file(solution, sol);
  chmod(sol.c_str(), 0755);
  RunResult r = run_program(grade, {"--dir", tiny_->path, sol, "ok"}, tiny_->path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  chmod(sol.c_str(), 0700);
  r = run_program(grade, {"--dir", tiny_->path, sol, "ok"}, tiny_->path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(without_notes(r.err),
            "grade_case: the runs' user (uid 60000) cannot run " + sol +
                " (mode 0700): give others that right, or choose another user with --run-uid\n");
  r = run_program(grade, {"--no-confine", "--dir", tiny_->path, sol, "ok"},
                  tiny_->path);  // root's own rights
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// As root a #! script is read by its interpreter as the run's user: one that user may execute but
// not read is refused before any run starts, and runs once others may read it.
TEST_F(Grade, AsRootAScriptTheRunsUserCannotReadIsASetupError) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir open_dir;
  chmod(open_dir.path.c_str(), 0755);
  const std::string script = open_dir.path + "/solution.sh";
  write_file(script, "#!/bin/sh\nexit 0\n");
  chmod(script.c_str(), 0711);
  RunResult r = run_program(grade, {"--dir", tiny_->path, script}, tiny_->path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(without_notes(r.err),
            "grade_case: the runs' user (uid 60000) cannot read and run " + script +
                " (mode 0711): give others that right, or choose another user with --run-uid\n");
  chmod(script.c_str(), 0755);
  r = run_program(grade, {"--dir", tiny_->path, script}, tiny_->path);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  for (const Verdict& v : verdicts(r.out, "0 of 10 cases OK"))  // it ran, and wrote nothing
    EXPECT_EQ(v.word, "WA") << v.t;
}

}  // namespace e2e
