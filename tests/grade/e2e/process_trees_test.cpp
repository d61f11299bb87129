// Solutions that work through other processes and threads, in both ways of running: the limits and
// figures are the whole tree's, nothing of it outlives its case, and the process limit is kept exactly.
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "grade_fixture.h"
#include "sandbox.h"

namespace e2e {

namespace {

// A solution that works through other processes and threads, on the tiny cases.
struct TreeRow {
  const char* what;
  std::vector<std::string> command;  // SOL: the tests' solution, PIDS: the folder of marks
  std::vector<std::string> options;
  const char* word;
  double cpu_least, cpu_most;  // seconds, on every case
  double mib_most;             // the peak reported on every case
  double took_most;            // the whole grading, seconds
  bool leaves_group = false;   // survives when runs are process groups (as docs/grading.md says)
  double grader_mib_most = 0;  // the grader's own peak, when checked
};
const std::string wrap = "\"$0\" \"$1\" \"$2\"; true";  // a shell that runs it as a child
// Three 0.4 s burns one after another, each a child the shell waits for: 1.2 s and what starting
// them costs (more on a loaded machine), counted once; counted twice, the shell's reaped burns
// would come to 2 s in the polls.
const std::string burns =
    "\"$0\" burn 0.4 </dev/null >/dev/null; \"$0\" burn 0.4 </dev/null >/dev/null; \"$0\" burn 0.4";
const std::vector<std::string> j2 = {"-j", "2"}, j5 = {"-j", "5"}, j10 = {"-j", "10"};
const auto mem64 = with(j2, {"--memory-limit", "64"}), cpu05 = with(j2, {"--time-limit", "0.5"});
// A spinner is stopped by the polls within 5 ms of 0.5 s on an idle machine; on a loaded one only
// the CPU backstop is sure: 0.5 rounded up, plus a second, and SIGKILL a second after that.
constexpr double SPIN_MOST = 3.1;
// The memory limit a run has when none is given. An OK run's peak is within it (over it the
// verdict is MLE): what the grader guarantees whatever the load or the sanitizer's overhead,
// where the shell and three copies of a sanitized solution come near 100 MiB.
constexpr double DEFAULT_MIB = 256;
// clang-format off
const TreeRow tree_rows[] = {
    // what, command, options, verdict, CPU time from and to, peak, time of the whole grading
    {"a wrapper over a memory hog", {"/bin/sh", "-c", wrap, "SOL", "paced-hog", "PIDS"}, mem64, "MLE", 0, 99, 128, 30},
    {"a wrapper over a spinner", {"/bin/sh", "-c", wrap, "SOL", "spin", "PIDS"}, cpu05, "TLE", 0, SPIN_MOST, 99, 30},
    {"a spinner", {"SOL", "spin", "PIDS"}, cpu05, "TLE", 0, SPIN_MOST, 99, 30},
    {"a hidden child that spins", {"SOL", "hidden-spin", "PIDS"}, cpu05, "TLE", 0, SPIN_MOST, 99, 30},
    {"a hidden child that does the work", {"SOL", "hidden", "PIDS"}, j5, "OK", 0.2, 2, 99, 30},
    {"a main thread that exits while another allocates", {"SOL", "leader-exits", "PIDS"}, mem64, "MLE", 0, 99, 128, 30},
    {"a daemon", {"SOL", "daemon", "PIDS"}, j5, "OK", 0, 2, 99, 30, true},
    {"a double fork", {"SOL", "double-fork", "PIDS"}, j5, "OK", 0, 2, 99, 30},
    {"an orphaned grandchild that ends while the solution works", {"SOL", "orphan-exits", "PIDS"}, j5, "OK", 0, 2, 99, 30},
    {"an escape into the grader's group", {"SOL", "escape", "PIDS"}, with(j10, {"--time-limit", "0.3"}), "TLE", 0, 0.5, 99, 8},
    {"a zombie", {"SOL", "zombie", "PIDS"}, j10, "OK", 0, 2, 99, 8},
    // Its pipe and comparison take wall time a loaded machine stretches (past the 5 s bound of the
    // default limit): a generous one, a bound of 21 s a case, so the row is about the grader's peak.
    {"63 MiB of empty lines", {"SOL", "newlines", "PIDS"}, with(j2, {"--time-limit", "10"}), "OK", 0, 5, 99, 90, false, 16},
    {"5 MiB into another file", {"SOL", "side-file", "PIDS"}, with(j5, {"--output-limit", "1", "--no-confine"}), "OK", 0, 2, 99, 30},
    {"2 MiB at once past a 1 MiB limit", {"SOL", "burst", "PIDS"}, with(j5, {"--output-limit", "1"}), "OLE", 0, 2, 99, 30},
    {"three burns one after another", {"/bin/sh", "-c", burns, "SOL"}, with(j2, {"--time-limit", "10"}), "OK", 1.15, 1.7, DEFAULT_MIB, 90},
    // The wall-time bound at a 2 s limit is 5 s: 1.5 s either side of it, for a loaded machine.
    {"just under the wall-time bound", {"SOL", "nap", "3.5"}, with(j10, {"--time-limit", "2"}), "OK", 0, 0.5, 99, 20},
    {"just over the wall-time bound", {"SOL", "nap", "6.5"}, with(j10, {"--time-limit", "2"}), "TLE", 0, 0.5, 99, 20},
    // Processes that end unreaped, or are killed at the end: every one counted, exactly.
    {"200 short children never waited for", {"SOL", "short-children", "PIDS"}, with(j2, {"--time-limit", "10"}), "OK", 0.95, 3, 999, 90},
    // A poll reads at most a share of the threads' lists, so the hog is measured as often; on
    // a loaded machine a poll may come late, so the peak is bounded by the limit and a quarter.
    // (Making the threads takes a second or two of CPU time. Threads count against the process
    // limit, so it is raised past them.)
    {"1,000 idle threads and a paced hog", {"SOL", "threads", "PIDS"}, with(j2, {"--memory-limit", "256", "--time-limit", "20", "--no-confine", "--process-limit", "1100"}), "MLE", 0, 99, 320, 90},
    // Ten hogs at once, each touching 1 MiB per 10 ms: every one is measured every 5 ms whatever
    // the others do, so none gets far past the limit (it would take 640 ms unmeasured to double it).
    {"ten paced hogs at once", {"SOL", "paced-hog", "PIDS"}, with(j10, {"--memory-limit", "64"}), "MLE", 0, 99, 128, 30},
};
// clang-format on
void PrintTo(const TreeRow& r, std::ostream* os) {
  *os << r.what;
}

class GradeTrees : public Grade, public testing::WithParamInterface<std::tuple<Mode, TreeRow>> {};

}  // namespace

// Solutions that work through other processes and threads: the limits and figures are the whole
// tree's, it is stopped at a limit within a poll or two, and nothing of it outlives its case.
TEST_P(GradeTrees, WholeProcessTrees) {
  const Mode& mode = std::get<0>(GetParam());
  const TreeRow& row = std::get<1>(GetParam());
  TempDir pids;
  chmod(pids.path.c_str(), 0777);
  std::vector<std::string> args = mode.options;
  for (const std::string& a : row.options)
    args.push_back(a);
  args.insert(args.end(), {"--allow-read", solution, "--dir", tiny_->path, "--"});  // for the wrappers
  for (const std::string& a : row.command)
    args.push_back(a == "SOL" ? solution : a == "PIDS" ? pids.path : a);
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = run_program(grade, args, pids.path);
  const double took = seconds_since(start);
  const bool ok = std::string(row.word) == "OK";
  EXPECT_EQ(r.status, ok ? 0 : 1);
  EXPECT_EQ(without_notes(r.err), "");
  for (const Verdict& v : verdicts(r.out, ok ? "10 of 10 cases OK" : "0 of 10 cases OK")) {
    EXPECT_EQ(v.word, row.word) << v.detail;
    EXPECT_GE(v.cpu, row.cpu_least);
    EXPECT_LE(v.cpu, row.cpu_most);
    EXPECT_LE(v.mib, row.mib_most);
  }
  EXPECT_LT(took, row.took_most);
  if (row.grader_mib_most > 0) {
#ifdef __SANITIZE_ADDRESS__
    const double most = 4 * row.grader_mib_most;  // the sanitizer's shadow memory comes on top
#else
    const double most = row.grader_mib_most;
#endif
    EXPECT_LT(static_cast<double>(r.peak_kib) / 1024, most);
  }
  const std::vector<int> left = left_running(pids.path);
  if (row.leaves_group && runs_as_groups(mode, namespaces_)) {
    for (const int pid : left)
      kill(pid, SIGKILL);
  } else {
    EXPECT_EQ(left, std::vector<int>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, GradeTrees,
                         testing::Combine(testing::ValuesIn(modes), testing::ValuesIn(tree_rows)),
                         [](const testing::TestParamInfo<std::tuple<Mode, TreeRow>>& p) {
                           return way_name(std::get<0>(p.param), std::get<1>(p.param).what);
                         });

// How the process limit is kept does not hang on the confinement: with a namespace per run on a
// kernel that gives each namespace its own pid_max (6.14 on), the cap is kept that way with and
// without --no-confine; process groups have the polls alone.
TEST_F(Grade, TheProcessLimitIsKeptTheSameWayWithoutConfinement) {
  const std::string ns_by = (*machine_)["process_limit_by"];  // as this machine gives it
  struct Row {
    std::vector<std::string> options;
    std::string by;
  };
  const Row table[] = {
      {{}, ns_by},
      {{"--no-confine"}, ns_by},
      {{"--no-namespace"}, "polls"},
      {{"--no-namespace", "--no-confine"}, "polls"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.options));
    TempDir out;
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"--dir", tiny_->path, "--report", report, solution, "ok"});
    const RunResult r = run_program(grade, args, tiny_->path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    EXPECT_EQ(j["confinement"]["process_limit_by"], row.by);
    EXPECT_EQ(j["confinement"]["confined"],
              std::find(row.options.begin(), row.options.end(), "--no-confine") == row.options.end());
  }
}

// The way the process limit is kept follows from this machine's kernel: with a namespace per run
// on a release that gives each namespace a pid_max of its own, by pid_max, unless a note says why
// it could not be had; on an older one by the polls, with no such note (nothing was tried).
TEST_F(Grade, ThePidMaxIsUsedWhereTheKernelGivesEachNamespaceItsOwn) {
  if (!namespaces_) GTEST_SKIP() << "no PID namespace here: the polls keep the limit whatever the kernel";
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  const auto notes = (*machine_)["not_had"].get<std::vector<std::string>>();
  const bool noted = std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
    return n.rfind("no pid_max of each run's own (", 0) == 0;
  });
  const bool own = pid_max_per_namespace(u.release);
  EXPECT_EQ((*machine_)["process_limit_by"], own && !noted ? "pid_max" : "polls") << u.release;
  if (!own) {
    EXPECT_FALSE(noted) << u.release;
  }
}

// Where each namespace has a pid_max of its own, a run's is 300 (the pids the kernel skips once
// they wrap) plus the process limit plus 2 (one over the limit, and the moment before a poll sees
// it), whatever the limit: the run reads it in its own namespace and answers only if it is so.
TEST_F(Grade, ANamespacesPidMaxLeavesRoomAboveTheSkippedPids) {
  if ((*machine_)["process_limit_by"] != "pid_max") GTEST_SKIP() << "no pid_max of each namespace's own here";
  for (const int limit : {5, 100, 256}) {
    SCOPED_TRACE(limit);
    const std::string check =
        "read n; [ \"$(cat /proc/sys/kernel/pid_max)\" = " + std::to_string(300 + limit + 2) +
        " ] && echo $n";
    const RunResult r = run_program(
        grade, {"--dir", tiny_->path, "--process-limit", std::to_string(limit), "--", "/bin/sh", "-c", check},
        tiny_->path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
}

// Processes at once, both ways: exactly --process-limit is allowed and one more is not. A shell
// with a sleep in the background and one in the foreground is three processes for half a second
// (a namespace's init is not one of them).
TEST_F(Grade, ExactlyTheProcessLimitAndNotOneMore) {
  const std::string three = "read n; echo $n; sleep 0.5 & sleep 0.5; wait";
  struct Row {
    const char* limit;
    const char* word;
    std::string detail;
  };
  const Row table[] = {{"3", "OK", ""}, {"2", "RE", "more than 2 processes at once"}};
  for (const Mode& mode : modes)
    for (const Row& row : table) {
      SCOPED_TRACE(std::string(mode.name) + ", limit " + row.limit);
      std::vector<std::string> args = mode.options;
      args.insert(args.end(), {"--dir", tiny_->path, "-j", "10", "--process-limit", row.limit, "--",
                               "/bin/sh", "-c", three});
      const RunResult r = run_program(grade, args, tiny_->path);
      EXPECT_EQ(r.status, std::string(row.word) == "OK" ? 0 : 1) << r.out << r.err;
      for (const Verdict& v : verdicts(r.out, std::string(row.word) == "OK" ? "10 of 10" : "0 of 10")) {
        EXPECT_EQ(v.word, row.word);
        EXPECT_EQ(v.detail, row.detail);
      }
    }
}

// One process for a third of a second under a limit of one: the namespace's init is not counted.
TEST_F(Grade, TheInitIsNotOneOfTheRunsProcesses) {
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    std::vector<std::string> args = mode.options;
    args.insert(args.end(),
                {"--dir", tiny_->path, "-j", "10", "--process-limit", "1", solution, "nap", "0.3"});
    const RunResult r = run_program(grade, args, tiny_->path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
}

}  // namespace e2e
