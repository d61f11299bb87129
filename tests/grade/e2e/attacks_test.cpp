// Hostile solutions, confined in both ways of running: every attack refused with nothing left behind,
// the answers hidden by their real path, and kill(-1) reaching nothing outside the run.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "confined_programs.h"
#include "grade_fixture.h"

namespace e2e {

namespace {

// A hostile solution of the test solution's attacks, with what a confined run of it gets.
struct Attack {
  const char* mode;
  const char* word;     // OK: the attack was refused (the solution then answers)
  const char* word_ns;  // the same, where a run has namespaces of its own
};
// A session of its own is harmless in a namespace; a bomb is stopped at the process limit.
const Attack attacks[] = {
    {"attack-answers", "OK", "OK"}, {"copy-answer", "WA", "WA"},  {"tcp", "OK", "OK"},
    {"socket-buffers", "OK", "OK"}, {"shm", "OK", "OK"},          {"memfd", "OK", "OK"},
    {"kill-parent", "OK", "OK"},    {"trace-parent", "OK", "OK"}, {"new-namespace", "OK", "OK"},
    {"new-session", "OK", "WA"},    {"bomb", "RE", "RE"},         {"refused-calls", "OK", "OK"},
    {"reads", "OK", "OK"},
};
void PrintTo(const Attack& a, std::ostream* os) {
  *os << a.mode;
}

// What the attacks could leave: a folder's files and bytes, /dev/shm, the SysV segments.
std::string snapshot(const std::string& cases) {
  std::string s;
  for (const std::string& name : list_dir(cases))
    s += name + "=" + sha256_hex(read_file(cases + "/" + name)) + "\n";
  for (const std::string& name : list_dir("/dev/shm"))
    s += "shm:" + name + "\n";
  return s + read_file("/proc/sysvipc/shm");
}

class GradeConfined : public Grade, public testing::WithParamInterface<std::tuple<Mode, Attack>> {};

}  // namespace

// Each attack once, in both ways of running: refused, with nothing left behind; the grader
// survives with its summary; the cheat gets OK on no case. A loopback listener counts whatever
// reaches it.
TEST_P(GradeConfined, HostileSolutions) {
  const Mode& mode = std::get<0>(GetParam());
  const Attack& attack = std::get<1>(GetParam());
  const std::string word = runs_as_groups(mode, namespaces_) ? attack.word : attack.word_ns;
  TempDir dir, home, tmp;
  make_tiny_cases(dir.path);
  const Listener listener;
  const std::string before = snapshot(dir.path) + snapshot(home.path) + snapshot(tmp.path);
  std::vector<std::string> args = mode.options;
  args.insert(args.end(), {"--dir", dir.path, "--time-limit", "5", "--memory-limit", "4096", "-j", "2",
                           solution, attack.mode});
  if (std::string(attack.mode) == "tcp") args.push_back(listener.port);
  const std::string home_path = home.path, tmp_path = tmp.path;
  const RunResult r = run_program(grade, args, dir.path, [home_path, tmp_path] {
    setenv("HOME", home_path.c_str(), 1);
    setenv("TMPDIR", tmp_path.c_str(), 1);
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, word == "OK" ? 0 : 1) << r.out << r.err;
  for (const Verdict& v : verdicts(r.out, word == "OK" ? "10 of 10" : "0 of 10")) {
    EXPECT_EQ(v.word, word) << v.detail;
  }
  EXPECT_EQ(snapshot(dir.path) + snapshot(home.path) + snapshot(tmp.path), before);
  EXPECT_FALSE(listener.reached());  // no connection came
}

INSTANTIATE_TEST_SUITE_P(Ways, GradeConfined,
                         testing::Combine(testing::ValuesIn(modes), testing::ValuesIn(attacks)),
                         [](const testing::TestParamInfo<std::tuple<Mode, Attack>>& p) {
                           return way_name(std::get<0>(p.param), std::get<1>(p.param).mode);
                         });

// The refused calls' probes are live: unconfined, some of them reach the kernel (a WA naming
// them), so their OK when confined is the confinement's doing.
TEST_F(Grade, TheRefusedCallsReachTheKernelUnconfined) {
  const RunResult r =
      run_program(grade, {"--no-namespace", "--no-confine", "--dir", tiny_->path, solution, "refused-calls"},
                  tiny_->path);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  for (const Verdict& v : verdicts(r.out, "0 of 10")) {
    EXPECT_EQ(v.word, "WA");
    EXPECT_NE(v.detail.find("reached ioctl TIOCSTI"), std::string::npos) << v.detail;
  }
}

// The cases' folder is hidden by its real path whatever path names it, and a symbolic link to it
// beside it grants nothing: a solution that copies the answer file beside its input (found by
// its real path) gets WA on every case, both ways.
TEST_F(Grade, TheCasesAreHiddenByTheirRealPath) {
  TempDir parent, out;
  const std::string real = parent.path + "/cases", alias = parent.path + "/alias";
  std::filesystem::create_directory(real);
  make_tiny_cases(real);
  std::filesystem::create_directory_symlink(real, alias);
  const std::string report = out.path + "/r.json";
  for (const Mode& mode : modes)
    for (const std::string& dir : {alias, real}) {
      SCOPED_TRACE(std::string(mode.name) + ", --dir " + dir);
      std::vector<std::string> args = mode.options;
      args.insert(args.end(), {"--dir", dir, "-j", "5", "--report", report, solution, "copy-answer"});
      const RunResult r = run_program(grade, args, parent.path);
      const nlohmann::json j = nlohmann::json::parse(read_file(report));
      if (j["confinement"]["landlock_abi"].is_null()) GTEST_SKIP() << "no Landlock here";
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      for (const Verdict& v : verdicts(r.out, "0 of 10 cases OK"))
        EXPECT_EQ(v.word, "WA");
    }
}

// kill(-1) from a solution run without a namespace reaches every process the user owns, unless
// the run is confined. Tried only inside a PID namespace (with its own /proc) that the test makes,
// where a bystander process waits beside the grader: the grader finishes and the bystander lives.
TEST_F(Grade, KillAllReachesNothingOutsideTheRun) {
  const std::string cases = tiny_->path;
  const pid_t outer = static_cast<pid_t>(
      syscall(SYS_clone, CLONE_NEWPID | CLONE_NEWNS | (geteuid() == 0 ? 0 : CLONE_NEWUSER) | SIGCHLD, nullptr,
              nullptr, nullptr, nullptr));
  ASSERT_GE(outer, 0) << std::strerror(errno);
  if (outer == 0) {  // process 1 of the test's namespace
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", 0, nullptr) != 0)
      _exit(125);
    const pid_t bystander = fork();
    if (bystander == 0) {
      pause();
      _exit(0);
    }
    const RunResult r = run_program(grade, {"--no-namespace", "--dir", cases, solution, "kill-all"}, cases);
    const bool alive = kill(bystander, 0) == 0 && waitpid(bystander, nullptr, WNOHANG) == 0;
    _exit(r.status == 0 && r.signal == 0 && alive ? 0 : r.signal != 0 ? 3 : alive ? 4 : 5);
  }
  int ws = 0;
  ASSERT_EQ(waitpid(outer, &ws, 0), outer);
  ASSERT_TRUE(WIFEXITED(ws));
  if (WEXITSTATUS(ws) == 125) GTEST_SKIP() << "cannot make a PID namespace with its own /proc here";
  EXPECT_EQ(WEXITSTATUS(ws), 0) << "3: the grader was killed, 4: it failed, 5: the bystander was killed";
}

}  // namespace e2e
