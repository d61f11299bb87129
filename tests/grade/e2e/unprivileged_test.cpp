// The grader as an unprivileged user: bombs stopped at the process limit and CPU time never
// silently short. Run as root, the grader is started as nobody inside a PID and a mount namespace
// the test makes (its own /proc), so that nothing a bomb does reaches the machine's other
// processes of nobody, and the namespace's end takes whatever is left; as another user these
// tests skip, saying so. What the grader has here is read from its own record.
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "grade_fixture.h"
#include "verdict.h"

namespace e2e {
namespace {

// In the child that run_program starts, before its exec: a new PID namespace whose process 1
// mounts its own /proc and waits for the grader, started under it as nobody. Process 1 ends
// with the grader's status, which ends every process left in the namespace.
void as_nobody_in_own_namespace() {
  if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) _exit(125);
  const pid_t init = fork();
  if (init < 0) _exit(125);
  if (init > 0) {  // outside: waits for the namespace's process 1
    int ws = 0;
    while (waitpid(init, &ws, 0) < 0) {
    }
    _exit(WIFEXITED(ws) ? WEXITSTATUS(ws) : 125);
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
    _exit(125);
  const pid_t grader = fork();
  if (grader < 0) _exit(125);
  if (grader > 0) {  // process 1: reaps everything until the grader has ended
    int ws = 0;
    pid_t w;
    while ((w = wait(&ws)) != grader)
      if (w < 0 && errno != EINTR) _exit(125);
    _exit(WIFEXITED(ws) ? WEXITSTATUS(ws) : 125);
  }
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
}

class Unprivileged : public Grade {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root: the grader is started as nobody in a PID namespace of the test's own";
    chmod(programs_.path.c_str(), 0755);
    std::filesystem::copy_file(grade, grader_);  // where nobody can reach them (the build may not be)
    std::filesystem::copy_file(solution, sol_);
  }
  // The grader's record as nobody, with `options`.
  nlohmann::json record(const std::vector<std::string>& options) const {
    std::string why;
    const nlohmann::json k = machine_record(grader_, options, as_nobody_in_own_namespace, &why);
    EXPECT_FALSE(k.empty()) << "cannot become nobody, or the grader cannot say what it has: " << why;
    return k;
  }
  RunResult grade_as_nobody(const std::vector<std::string>& args) const {
    return run_program(grader_, args, tiny_->path, as_nobody_in_own_namespace);
  }

  TempDir programs_;
  const std::string grader_ = programs_.path + "/grade_case", sol_ = programs_.path + "/solution";
};

// `grade_case --confinement` names the machine's row: root; as nobody a namespace per run where
// user namespaces can be had, process groups with --no-namespace, and its own row where
// they are restricted (the test setting of a namespace that refuses its uid map).
TEST_F(Unprivileged, TheRecordNamesTheMachinesRow) {
  if (IsSkipped()) return;
  EXPECT_EQ(machine_record(grade)["machine_row"], "root");
  const nlohmann::json k = record({});
  if (k.empty()) return;
  EXPECT_EQ(k["machine_row"],
            k["pid_namespace"].get<bool>() ? "unprivileged, namespaces" : "unprivileged, process groups");
  EXPECT_EQ(record({"--no-namespace"})["machine_row"], "unprivileged, process groups");
  const auto restricted = [] {
    setenv("GRADE_CASE_TEST_KERNEL", "userns=restricted", 1);
    as_nobody_in_own_namespace();
  };
  const nlohmann::json r = machine_record(grader_, {}, restricted);
  EXPECT_EQ(r["machine_row"], "unprivileged, restricted user namespaces") << r.dump();
  EXPECT_FALSE(r["pid_namespace"].get<bool>());
}

// A thread bomb (1,000 threads, then a paced hog) and a fork bomb (400 children that wait) end
// at the process limit, threads counted as processes, in both ways of running: as nobody no
// user of the run's own has a kernel limit on its processes, so the polls alone stop them. (The
// memory limit is raised: 400 copies of the solution's pages, counted once per process, are
// past the default 256 MiB, which would make the fork bomb MLE first.)
TEST_F(Unprivileged, BombsEndAtTheProcessLimit) {
  if (IsSkipped()) return;
  for (const Mode& mode : modes) {
    const nlohmann::json k = record(mode.options);
    if (k.empty()) return;
    if (mode.options.empty() && !k["pid_namespace"].get<bool>()) {
      std::printf("no PID namespace for nobody here: %s\n", k["notes"].dump().c_str());
      continue;
    }
    for (const char* bomb : {"threads", "bomb-retry"}) {
      SCOPED_TRACE(std::string(mode.name) + ", " + bomb);
      TempDir marks;
      chmod(marks.path.c_str(), 0777);
      std::vector<std::string> args = mode.options;
      args.insert(args.end(), {"--dir", tiny_->path, "-j", "2", "--process-limit", "64", "--time-limit", "10",
                               "--memory-limit", "1024", "--no-confine", sol_, bomb, marks.path});
      const RunResult r = grade_as_nobody(args);
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      for (const Verdict& v : verdicts(r.out, "0 of 10")) {
        EXPECT_EQ(v.word, "RE");
        EXPECT_EQ(v.detail, "more than 64 processes at once");
      }
    }
    // The honest twin: a pool of 4 threads made afresh 100 times is within a limit of 5, though
    // the threads of the batch before, joined but not yet released by the kernel, are still in
    // their process's count for a moment. (In a namespace the cap on its pids, 300 and the limit
    // and 2 once they wrap, leaves too few for such threads at a limit of 5: 64 there.)
    SCOPED_TRACE(std::string(mode.name) + ", a pool of threads");
    const std::string limit = mode.options.empty() ? "64" : "5";
    const RunResult pool = grade_as_nobody(
        with(mode.options, {"--dir", tiny_->path, "-j", "2", "--process-limit", limit, sol_, "pool"}));
    EXPECT_EQ(pool.status, 0) << pool.out << pool.err;
  }
}

// 250 children of 4 ms each that the kernel reaps unseen (SIGCHLD ignored): with figures taken
// at each process's end every case is charged their 1 s; without (process groups, not root) the
// case says that its CPU time is a lower bound, in the report and on its line. Never short and
// silent.
TEST_F(Unprivileged, ChildrenReapedUnseenAreChargedOrFlagged) {
  if (IsSkipped()) return;
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    const nlohmann::json k = record(mode.options);
    if (k.empty()) return;
    TempDir out;
    chmod(out.path.c_str(), 01777);  // sticky, as /tmp: a folder the grader may write its report in
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = mode.options;
    args.insert(args.end(), {"--dir", tiny_->path, "-j", "2", "--time-limit", "20", "--report", report, sol_,
                             "ignored-children"});
    const RunResult r = grade_as_nobody(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    const bool counted = j["confinement"]["exit_figures"].get<bool>();
    EXPECT_EQ(counted, k["exit_figures"].get<bool>());
    for (const auto& c : j["solutions"][0]["cases"]) {
      SCOPED_TRACE(c["case"].dump());
      EXPECT_TRUE(c["cpu_seconds"].get<double>() >= 1.0 || c["cpu_lower_bound"].get<bool>());
      EXPECT_EQ(c["cpu_lower_bound"].get<bool>(), !counted);
      EXPECT_EQ(c["detail"], counted ? "" : CPU_SHORT_DETAIL);
    }
    for (const Verdict& v : verdicts(r.out, "10 of 10"))
      EXPECT_EQ(v.detail, counted ? "" : CPU_SHORT_DETAIL);
    // Children that are waited for (here by the grader, once their parent has ended) are all
    // charged: nothing is marked short.
    const RunResult waited =
        grade_as_nobody(with(mode.options, {"--dir", tiny_->path, "-j", "2", "--time-limit", "20", "--report",
                                            report, sol_, "short-children", out.path}));
    ASSERT_EQ(waited.status, 0) << waited.out << waited.err;
    const nlohmann::json waited_report = nlohmann::json::parse(read_file(report));
    for (const auto& c : waited_report["solutions"][0]["cases"])
      EXPECT_FALSE(c["cpu_lower_bound"].get<bool>()) << c["case"];
  }
}

// A grader that holds 5 MiB more than usual (its environment, which the kernel writes to its
// stack): a copy of it forked for a run holds them until the exec. Without the task exit records
// (the test setting, as not root), traced in a namespace, untraced, and in process groups, a
// small program's peak is still its own (VmHWM, which it prints as it ends) and 1 MiB: the
// kernel's peak, which holds the copy's, is left out where it is no larger than the copy.
TEST_F(Grade, WithoutRecordsAPeakLeavesOutTheGradersCopy) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
    const char* setting;
  };
  const Row rows[] = {{"a namespace", {}, "records=off"},
                      {"a namespace, untraced", {}, "records=off,trace=off"},
                      {"process groups", {"--no-namespace"}, "records=off"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string setting = row.setting;
    const auto fat = [setting] {
      setenv("GRADE_CASE_TEST_KERNEL", setting.c_str(), 1);
      const rlimit stack{64 << 20, 64 << 20};  // room for the environment: at most 6 MiB of it
      setrlimit(RLIMIT_STACK, &stack);
      const std::string filler(100 << 10, 'x');
      for (int k = 0; k < 50; ++k)
        setenv(("GRADE_CASE_FILLER_" + std::to_string(k)).c_str(), filler.c_str(), 1);
    };
    TempDir out;
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"--quiet", "--dir", tiny_->path, "--report", report, HONEST_C_EXE, "own-peak"});
    const RunResult r = run_program(grade, args, tiny_->path, fat);
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    EXPECT_NE(j["confinement"]["exit_figures_by"], "task_records");
    for (const auto& c : j["solutions"][0]["cases"]) {
      const long own_kib = std::atol(c["stderr"].get<std::string>().c_str());
      ASSERT_GT(own_kib, 0) << c;
      EXPECT_LE(c["peak_bytes"].get<long long>(), (own_kib + 1024) * 1024) << c["case"];
    }
  }
}

// Traced in a namespace (without task exit records, as not root), a run whose processes stop
// more than 1,000 times for the tracing (2,000 signals handled, 600 children made one after
// another) has its CPU time marked an upper bound, in the report and on its line; 10 signals are
// not; nor is anything in process groups or with the records, where nothing is traced.
TEST_F(Grade, ATracedStormsCpuTimeIsMarkedAnUpperBound) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
    const char* setting;
    std::vector<std::string> program;
    bool bound;
  };
  const Row rows[] = {
      {"signals, traced", {}, "records=off", {"signals", "2000"}, true},
      {"forks, traced", {}, "records=off", {"forks", "600"}, true},
      {"a few signals, traced", {}, "records=off", {"signals", "10"}, false},
      {"signals, process groups", {"--no-namespace"}, "records=off", {"signals", "2000"}, false},
      // As the machine gives: with the task records (root) nothing is traced, so it is not bound;
      // without them (not root) it is traced, and bound.
      {"signals, as the machine gives", {}, "", {"signals", "2000"}, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string setting = row.setting;
    const auto kernel = [setting] { setenv("GRADE_CASE_TEST_KERNEL", setting.c_str(), 1); };
    const std::string by = machine_record(grade, row.options, kernel)["exit_figures_by"];
    if (row.bound && by != "tracing" && !setting.empty()) {  // tracing asked for, and not had
      std::printf("%s: no tracing here (%s)\n", row.name, by.c_str());
      continue;
    }
    const bool bound = by == "tracing" && row.bound;
    TempDir out;
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = with(
        row.options, {"--dir", tiny_->path, "-j", "5", "--time-limit", "20", "--report", report, solution});
    args.insert(args.end(), row.program.begin(), row.program.end());
    const RunResult r = run_program(grade, args, tiny_->path, kernel);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    for (const auto& c : j["solutions"][0]["cases"]) {
      EXPECT_EQ(c["cpu_upper_bound"].get<bool>(), bound) << c["case"];
      EXPECT_FALSE(c["cpu_lower_bound"].get<bool>()) << c["case"];
    }
    for (const Verdict& v : verdicts(r.out, "10 of 10"))
      EXPECT_EQ(v.detail, bound ? CPU_OVER_DETAIL : "");
  }
}

}  // namespace
}  // namespace e2e
