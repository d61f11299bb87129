// grade_case as a program: a table of small solutions (tests/grade/solution.cpp) and their
// verdicts on a real run's cases; a table of solutions that work through other processes and
// threads, on tiny cases, in both ways of running (PID namespaces and process groups), each
// checked for its verdict, its figures against the limits, the grading's time and the processes
// it leaves (by pid); the grader's own environment; its end by a signal; the setup errors.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <netinet/in.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "grade_support.h"

namespace {

const std::string grade = GRADE_CASE_EXE;
const std::string solution = SOLUTION_EXE;

// The processes whose arguments hold `folder`: every process of a test's solution has its folder
// of marks among them, confined or not. (A marked pid alone proves nothing once the solution has
// ended: with thousands of threads about, pids are soon reused.)
std::vector<int> of_folder(const std::string& folder) {
  std::vector<int> pids;
  for (const std::string& name : list_dir("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string args;  // read without throwing: the process may be gone
    const int fd = open(("/proc/" + name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[4096];
    for (ssize_t k; (k = read(fd, buf, sizeof buf)) > 0;)
      args.append(buf, static_cast<std::size_t>(k));
    close(fd);
    std::replace(args.begin(), args.end(), '\0', '\n');
    if (("\n" + args).find("\n" + folder + "\n") != std::string::npos) pids.push_back(std::stoi(name));
  }
  return pids;
}

// Waits up to a second for every process of the folder to end; returns those still running.
std::vector<int> left_running(const std::string& folder) {
  std::vector<int> left;
  for (int round = 0; round < 100; ++round) {
    left.clear();
    for (const int pid : of_folder(folder))
      if (process_running(pid)) left.push_back(pid);
    if (left.empty()) break;
    usleep(10000);
  }
  return left;
}

// Waits (up to a minute) until `count` processes have marked themselves in folder.
void wait_for_marks(const std::string& folder, std::size_t count) {
  for (int round = 0; round < 6000 && marked(folder).size() < count; ++round)
    usleep(10000);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A verdict line: ".41  OK    0.21 s     5.1 MiB", then three spaces and a detail for a failure.
struct Verdict {
  int t = 0;
  std::string word, detail;
  double cpu = 0, mib = 0;
};

Verdict parse_verdict(const std::string& line) {
  Verdict v;
  char word[8] = {};
  int used = 0;
  if (std::sscanf(line.c_str(), ".%2d  %7s %lf s %lf MiB%n", &v.t, word, &v.cpu, &v.mib, &used) != 4)
    return {};
  const std::string figures = line.substr(0, static_cast<std::size_t>(used));
  char again[64];
  std::snprintf(again, sizeof again, ".%d  %-3s %6.2f s %7.1f MiB", v.t, word, v.cpu, v.mib);
  if (figures != again) return {};  // not the layout the report promises
  v.word = word;
  const std::string rest = line.substr(figures.size());
  if (!rest.empty() && rest.rfind("   ", 0) != 0) return {};
  v.detail = rest.empty() ? "" : rest.substr(3);
  return v;
}

// The ten verdict lines of a grading's output, in the order printed, each case once; then the
// summary line, which must start with `summary`.
std::vector<Verdict> verdicts(const std::string& out, const std::string& summary) {
  const std::vector<std::string> lines = split_lines(out);
  EXPECT_EQ(lines.size(), 11u) << out;
  std::vector<Verdict> v;
  std::vector<bool> seen(10, false);
  for (std::size_t k = 0; k < 10 && k < lines.size(); ++k) {
    v.push_back(parse_verdict(lines[k]));
    EXPECT_TRUE(41 <= v.back().t && v.back().t <= 50) << lines[k];
    if (41 <= v.back().t && v.back().t <= 50) seen[static_cast<std::size_t>(v.back().t - 41)] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 10);
  if (lines.size() == 11) {
    EXPECT_EQ(lines[10].rfind(summary, 0), 0u) << lines[10];
  }
  return v;
}

class Grade : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    cases_ = new TempDir;
    ASSERT_EQ(run_program(TEST_CASE5_EXE, {}, cases_->path).status, 0);
    tiny_ = new TempDir;
    make_tiny_cases(tiny_->path);
    chmod(tiny_->path.c_str(), 0755);  // readable by the unprivileged user of one test
    machine_ = new nlohmann::json(machine_record(grade));
    ASSERT_FALSE(machine_->empty()) << "grade_case --confinement failed";
    namespaces_ = (*machine_)["pid_namespace"].get<bool>();
    for (const auto& note : (*machine_)["notes"])
      std::printf("this machine: %s\n", note.get<std::string>().c_str());
  }
  static void TearDownTestSuite() {
    delete cases_;
    delete tiny_;
    delete machine_;
  }
  static nlohmann::json* machine_;  // the grader's record of what this machine gives it
  static TempDir* cases_;
  static TempDir* tiny_;
  static bool namespaces_;  // this machine gives grade_case a PID namespace per run
};
nlohmann::json* Grade::machine_ = nullptr;
TempDir* Grade::cases_ = nullptr;
TempDir* Grade::tiny_ = nullptr;
bool Grade::namespaces_ = false;

// The two ways of running: the options that choose them.
struct Mode {
  const char* name;
  std::vector<std::string> options;
};
const Mode modes[] = {{"namespaces", {}}, {"process groups", {"--no-namespace"}}};
void PrintTo(const Mode& m, std::ostream* os) {
  *os << m.name;
}

// With namespaces asked for where the machine has none, the grader says so and runs as without.
bool runs_as_groups(const Mode& m, bool namespaces) {
  return !m.options.empty() || !namespaces;
}

class GradeBothWays : public Grade, public testing::WithParamInterface<Mode> {
 protected:
  bool groups() const { return runs_as_groups(GetParam(), namespaces_); }
};

std::vector<std::string> with(std::vector<std::string> v, const std::vector<std::string>& more) {
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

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
    {"63 MiB of empty lines", {"SOL", "newlines", "PIDS"}, j2, "OK", 0, 5, 99, 30, false, 16},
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
    // (Making the threads takes a second or two of CPU time.)
    {"1,000 idle threads and a paced hog", {"SOL", "threads", "PIDS"}, with(j2, {"--memory-limit", "256", "--time-limit", "20", "--no-confine"}), "MLE", 0, 99, 320, 90},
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

namespace {

// One solution's verdict on a real run's cases: the same word on every case, the detail each
// verdict line holds after its figures, and the exit status.
struct VerdictRow {
  const char* mode;
  std::vector<std::string> options;
  const char* word;
  std::string detail;
  int status;
};
const VerdictRow verdict_rows[] = {
    {"ok", {}, "OK", "", 0},
    {"blanks", {"-j", "5"}, "OK", "", 0},
    {"modest", {"-j", "5", "--memory-limit", "128"}, "OK", "", 0},
    {"child", {"-j", "5"}, "OK", "", 0},
    {"stderr", {"-j", "5"}, "OK", "", 0},  // its standard error never reaches the grader's
    {"halves", {"-j", "5", "--output-limit", "1"}, "OLE", "over 1 MiB", 1},  // output and error together
    {"stderr-flood", {"-j", "5", "--output-limit", "1"}, "OLE", "over 1 MiB", 1},  // never RE by SIGXFSZ
    {"wrong", {"-j", "5"}, "WA", "line 17: read \"", 1},
    {"control", {"-j", "5"}, "WA", "line 1: read \"1 a\\x00b\\x1b[31m\\rc\", expected \"", 1},
    {"exit3", {"-j", "5"}, "RE", "exit status 3", 1},
    {"complain", {"-j", "5"}, "RE", "exit status 3: grade_solution: a line on standard error", 1},
    {"crash", {"-j", "5"}, "RE", "killed by signal 11 (Segmentation fault)", 1},
    {"sleep", {"-j", "10", "--time-limit", "0.3"}, "TLE", "limit 0.30 s", 1},
    {"spin", {"-j", "5", "--time-limit", "0.3"}, "TLE", "limit 0.30 s", 1},
    {"flood", {"-j", "5", "--output-limit", "1"}, "OLE", "over 1 MiB", 1},
    {"hog", {"-j", "2", "--memory-limit", "64"}, "MLE", "over 64 MiB", 1},
    {"odirect", {"-j", "5"}, "OK", "", 0},  // a flag on the output it shares is not the grader's
    {"xcpu", {"-j", "5"}, "RE", "killed by signal 24 (CPU time limit exceeded)", 1},  // under the limit
};
void PrintTo(const VerdictRow& r, std::ostream* os) {
  *os << r.mode;
}

// A gtest name from a row's description: letters and digits kept, every other run of bytes "_".
std::string test_name(const std::string& what) {
  std::string name;
  for (const char c : what)
    if (std::isalnum(static_cast<unsigned char>(c)) != 0)
      name += c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  while (!name.empty() && name.back() == '_')
    name.pop_back();
  return name;
}

// A row's gtest name in one of the two ways of running: "Namespaces_a_daemon".
std::string way_name(const Mode& m, const std::string& what) {
  return (m.options.empty() ? "Namespaces_" : "ProcessGroups_") + test_name(what);
}

class GradeVerdicts : public Grade, public testing::WithParamInterface<VerdictRow> {};

}  // namespace

TEST_P(GradeVerdicts, OfSolutions) {
  TempDir pids;
  const VerdictRow& row = GetParam();
  std::vector<std::string> args = row.options;
  for (const std::string& a :
       {std::string("--dir"), cases_->path, std::string("--"), solution, std::string(row.mode), pids.path})
    args.push_back(a);
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = run_program(grade, args, cases_->path);
  EXPECT_EQ(r.status, row.status);
  EXPECT_EQ(without_notes(r.err), "");
  for (const Verdict& v :
       verdicts(r.out, std::string(row.status == 0 ? "10" : "0") + " of 10 cases OK; slowest .")) {
    EXPECT_EQ(v.word, row.word);
    EXPECT_NE(v.detail.find(row.detail), std::string::npos) << v.detail;
  }
  EXPECT_LT(seconds_since(start), 20.0);  // a solution that never ends is stopped, not waited for
  EXPECT_EQ(left_running(pids.path), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Modes, GradeVerdicts, testing::ValuesIn(verdict_rows),
                         [](const testing::TestParamInfo<VerdictRow>& p) { return test_name(p.param.mode); });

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

// Case 41's solution touches 72 MiB and gives it back while the grader is stopped: no poll sees
// that peak, the kernel's figures at its end do.
// Then again with a run that the grader stops (for time) after the spike: the kernel's figures
// of every process it had are still taken.
TEST_P(GradeBothWays, APeakOnlyTheKernelSawIsStillMLE) {
  struct Row {
    const char* mode;
    std::vector<std::string> limits;
    const char* word;
  };
  const Row table[] = {
      {"spike", {"--memory-limit", "64"}, "MLE"},
      {"spike-spin", {"--memory-limit", "1024", "--time-limit", "0.3"}, "TLE"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.mode);
    TempDir pids;
    const std::string folder = pids.path;
    std::vector<std::string> args = with(GetParam().options, row.limits);  // the marks are files
    args.insert(args.end(), {"--no-confine", "--dir", tiny_->path, solution, row.mode, pids.path});
    const RunResult r = run_program(grade, args, tiny_->path, {}, [folder](int pid) {
      while (!std::filesystem::exists(folder + "/ready"))
        usleep(1000);
      kill(pid, SIGSTOP);
      write_file(folder + "/go", "");
      while (!std::filesystem::exists(folder + "/done"))
        usleep(1000);
      kill(pid, SIGCONT);
    });
    EXPECT_EQ(r.status, 1);
    for (const Verdict& v : verdicts(r.out, "9 of 10 cases OK")) {
      EXPECT_EQ(v.word, v.t == 41 ? row.word : "OK");
      if (v.t == 41) {
        EXPECT_GT(v.mib, 72);
      }
    }
  }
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

INSTANTIATE_TEST_SUITE_P(Ways, GradeBothWays, testing::ValuesIn(modes),
                         [](const testing::TestParamInfo<Mode>& p) {
                           return std::string(p.param.options.empty() ? "Namespaces" : "ProcessGroups");
                         });

// The same peak both ways of running, compared by the medians of the ten cases. A sleeper: the
// init of a namespace is a copy of the grader, and none of its memory is the solution's. A main
// process that ends while its 100 children hold 1 MiB each: without namespaces the children come
// to the grader, and each is counted once.
TEST_F(Grade, TheSamePeakBothWays) {
  if (!namespaces_) GTEST_SKIP() << "no PID namespace here";
  struct Row {
    const char* what;
    std::vector<std::string> args;    // PIDS: the folder of marks
    double within_mib, within_share;  // the medians may differ by the larger of these
    bool under_sanitizer;
  };
  const Row table[] = {
      // Under the sanitizer every new process starts as a copy of the grader, whose own memory
      // grows from case to case by an amount that depends on the machine's load.
      {"a sleeper", {"nap", "0.05"}, 0.5, 0, false},
      // Within 5% on an idle machine; a loaded one moves each by some MiB, and a child counted
      // twice would double the sum.
      {"a main process that ends before its children", {"fan-out", "PIDS"}, 0, 0.15, true},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
#ifdef __SANITIZE_ADDRESS__
    if (!row.under_sanitizer) continue;
#endif
    std::vector<double> peaks[2];
    for (int way = 0; way < 2; ++way) {
      TempDir pids;
      std::vector<std::string> args = modes[way].options;
      args.insert(args.end(), {"--dir", tiny_->path, "--memory-limit", "4096", solution});
      for (const std::string& a : row.args)
        args.push_back(a == "PIDS" ? pids.path : a);
      const RunResult r = run_program(grade, args, tiny_->path);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      for (const Verdict& v : verdicts(r.out, "10 of 10 cases OK"))
        peaks[way].push_back(v.mib);
      EXPECT_EQ(left_running(pids.path), std::vector<int>{});
    }
    for (std::vector<double>& p : peaks)
      std::sort(p.begin(), p.end());
    ASSERT_EQ(peaks[0].size(), 10u);
    ASSERT_EQ(peaks[1].size(), 10u);
    const double ns = peaks[0][5], groups = peaks[1][5];
    EXPECT_NEAR(groups, ns, std::max(row.within_mib, row.within_share * ns));
  }
}

// An init that ends without sending the solution's end (killed here from outside, while every
// case sleeps within a wall-time bound of 7 s) is the grader's fault: that case is FAIL, not the solution's
// RE, the status is 2 and the report (recording that status) and the page are still written.
// The other cases are graded as usual.
TEST_F(Grade, AnInitLostWithoutItsReportIsAFailOfTheGrader) {
  if (!namespaces_) GTEST_SKIP() << "no PID namespace here";
  TempDir pids, out;
  const std::string folder = pids.path, report = out.path + "/r.json", page = out.path + "/r.html";
  const RunResult r = run_program(
      grade,
      {"--dir", tiny_->path, "-j", "10", "--time-limit", "3", "--no-confine", "--report", report, "--html",
       page, solution, "sleep", folder},
      tiny_->path, {}, [folder](int pid) {
        wait_for_marks(folder, 10);  // every case is running: each init is a child of the grader
        std::istringstream kids(
            read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
        for (int kid; kids >> kid;) {  // the first that has not ended (a case over the bound may have)
          std::string stat;
          try {
            stat = read_file("/proc/" + std::to_string(kid) + "/stat");
          } catch (const std::exception&) {
            continue;  // reaped since the list was read
          }
          const std::size_t paren = stat.rfind(')');
          if (paren == std::string::npos || stat.substr(paren + 2, 1) == "Z") continue;
          kill(kid, SIGKILL);
          break;
        }
      });
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  int fails = 0;
  for (const Verdict& v : verdicts(r.out, "0 of 10 cases OK")) {
    if (v.word == "FAIL") {
      ++fails;
      EXPECT_EQ(v.detail, "the run's init ended without the solution's end (signal 9)");
    } else {
      EXPECT_EQ(v.word, "TLE");
    }
  }
  EXPECT_EQ(fails, 1);
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["solutions"][0]["cases"].size(), 10u);
  EXPECT_EQ(j["summary"]["exit_status"], 2);
  EXPECT_NE(read_file(page).find("</html>"), std::string::npos);
  EXPECT_EQ(left_running(folder), std::vector<int>{});
}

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

// The kernel's own total at the end of a run counts, not only what the polls saw: a burn of
// 20 ms of CPU time ends between two polls, and every case is charged at least the 20 ms, both
// ways (the polls alone miss what it did after the last of them).
TEST_F(Grade, TheKernelsTotalAtTheEndCounts) {
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    TempDir out;
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = mode.options;
    args.insert(args.end(), {"--dir", tiny_->path, "-j", "2", "--report", report, solution, "burn", "0.02"});
    const RunResult r = run_program(grade, args, tiny_->path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    for (const auto& c : j["solutions"][0]["cases"])
      EXPECT_GE(c["cpu_seconds"].get<double>(), 0.02) << c["case"];
  }
}

namespace {

// The ways a run's exit figures are taken: the task records (as root) or the init's tracing in a
// namespace, the records in process groups, and the tracing in a namespace as root too.
struct FiguresWay {
  const char* name;
  std::vector<std::string> options;
  const char* setting;  // GRADE_CASE_TEST_KERNEL
};
const FiguresWay figures_ways[] = {{"a namespace", {}, ""},
                                   {"process groups", {"--no-namespace"}, ""},
                                   {"a namespace, traced", {}, "records=off"}};

}  // namespace

// Each process's CPU time is taken as it ends, by the kernel's task exit records (as root, in
// either way) or by the init's tracing (a namespace): 250 children of 4 ms each that the kernel
// reaps unseen (SIGCHLD ignored) are each charged, so every case is charged at least their 1 s.
// (Without either they are charged only as far as the polls saw them, as docs/grading.md says.)
TEST_F(Grade, ChildrenTheKernelReapsUnseenAreCharged) {
  for (const FiguresWay& row : figures_ways) {
    SCOPED_TRACE(row.name);
    const std::string setting = row.setting;
    const auto kernel = [setting] { setenv("GRADE_CASE_TEST_KERNEL", setting.c_str(), 1); };
    const nlohmann::json k = machine_record(grade, row.options, kernel);
    if (!k["exit_figures"].get<bool>()) {  // the README's open case, for this machine
      std::printf("%s: no exit figures here (%s)\n", row.name, k["exit_figures_by"].dump().c_str());
      continue;
    }
    TempDir out;
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"--quiet", "--dir", tiny_->path, "-j", "2", "--time-limit", "20", "--report",
                             report, solution, "ignored-children"});
    const RunResult r = run_program(grade, args, tiny_->path, kernel);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    EXPECT_EQ(j["confinement"]["exit_figures_by"], k["exit_figures_by"]);
    for (const auto& c : j["solutions"][0]["cases"])
      EXPECT_GE(c["cpu_seconds"].get<double>(), 1.0) << c["case"];
  }
}

// Each process is charged once however often its end is reported: a grandchild that burns 300 ms
// and whose zombie is then adopted (its end heard by the init as its tracer, then again as an
// orphan's) is charged its 300 ms once, in every way of taking the figures; twice would be 600 ms.
// What the rest of the run adds is the few milliseconds of two small processes.
TEST_F(Grade, AnEndReportedTwiceIsChargedOnce) {
  for (const FiguresWay& row : figures_ways) {
    SCOPED_TRACE(row.name);
    const std::string setting = row.setting;
    const auto kernel = [setting] { setenv("GRADE_CASE_TEST_KERNEL", setting.c_str(), 1); };
    const nlohmann::json k = machine_record(grade, row.options, kernel);
    if (row.setting[0] != '\0' && k["exit_figures_by"] != "tracing") {
      std::printf("%s: no tracing here (%s)\n", row.name, k["exit_figures_by"].dump().c_str());
      continue;
    }
    TempDir out;
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"--quiet", "--dir", tiny_->path, "--cases", ".41,.42", "-j", "2", "--time-limit",
                             "20", "--report", report, solution, "burnt-orphan", "300"});
    const RunResult r = run_program(grade, args, tiny_->path, kernel);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    EXPECT_EQ(j["confinement"]["exit_figures_by"], k["exit_figures_by"]);
    for (const auto& c : j["solutions"][0]["cases"]) {
      EXPECT_GE(c["cpu_seconds"].get<double>(), 0.3) << c["case"];
      EXPECT_LT(c["cpu_seconds"].get<double>(), 0.45) << c["case"];
    }
  }
}

// With the task exit records, a run's peak is its own since its exec: the copy of the grader it
// was forked from is not in it. A small C program that prints its own peak (VmHWM) as it ends is
// charged at most that and 1 MiB, in both ways: the kernel's resident counts are per-CPU sums,
// off by a few hundred KiB. The copy of this grader is 1.6 MiB, within that reach; the copy of a
// grader built with the sanitizers is 14 MiB, which its build of this test tells apart.
TEST_F(Grade, APeakIsTheProgramsOwnNotTheGradersCopy) {
  for (const std::vector<std::string>& way : {std::vector<std::string>{}, {"--no-namespace"}}) {
    SCOPED_TRACE(way.empty() ? "a namespace" : "process groups");
    if (machine_record(grade, way)["exit_figures_by"] != "task_records")
      GTEST_SKIP()
          << "no task exit records (not root): a peak holds the grader's copy, as docs/grading.md says";
    TempDir out;
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = way;
    args.insert(args.end(), {"--quiet", "--dir", tiny_->path, "--report", report, HONEST_C_EXE, "own-peak"});
    const RunResult r = run_program(grade, args, tiny_->path);
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    for (const auto& c : j["solutions"][0]["cases"]) {
      const long own_kib = std::atol(c["stderr"].get<std::string>().c_str());
      ASSERT_GT(own_kib, 0) << c;
      EXPECT_LE(c["peak_bytes"].get<long long>(), (own_kib + 1024) * 1024) << c["case"];
    }
  }
}

// What the kernel holds in a run's sockets is in its peak: eight processes of 4 MiB each that
// fill the socket pairs their open-file limit allows (some 100 MiB) are MLE at a 64 MiB limit on
// every case, in both ways. (The sum of what each pipe and socket may hold is checked in the
// tree's own tests.)
TEST_F(Grade, SocketBuffersCountInThePeak) {
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    std::vector<std::string> args = mode.options;
    args.insert(args.end(), {"--quiet", "--dir", tiny_->path, "-j", "5", "--time-limit", "2",
                             "--memory-limit", "64", solution, "hold-sockets"});
    const RunResult r = run_program(grade, args, tiny_->path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (const Verdict& v : verdicts(r.out, "0 of 10 cases OK"))
      EXPECT_EQ(v.word, "MLE") << v.detail;
  }
}

// Disk held past the end of standard output or error is output: unconfined (no filter refuses
// fallocate with KEEP_SIZE), 8 MiB held at a 1 MiB output limit is OLE on every case, both ways,
// where the output's file system allocates only what is written (tmpfs, ext2/3/4). A run that
// writes its answers only is OK, so the blocks an honest output holds are within the limit, also
// at a limit of 104 bytes, which its 3 bytes' block of 4 KiB is over.
TEST_F(Grade, DiskHeldPastTheOutputsEndIsOutput) {
  const char* tmp = std::getenv("TMPDIR");
  struct statfs fs {};
  ASSERT_EQ(statfs(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp", &fs), 0);
  if (fs.f_type != TMPFS_MAGIC && fs.f_type != EXT4_SUPER_MAGIC)
    GTEST_SKIP() << "the output's file system may preallocate: its blocks are not counted";
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    const std::pair<const char*, const char*> runs[] = {
        {"hold-disk", "1"}, {"hold-disk-stderr", "1"}, {"ok", "1"}, {"ok", "0.0001"}};
    for (const auto& [how, limit] : runs) {
      SCOPED_TRACE(std::string(how) + " at " + limit);
      std::vector<std::string> args = mode.options;
      args.insert(args.end(), {"--dir", tiny_->path, "--no-confine", "--output-limit", limit, solution, how});
      const RunResult r = run_program(grade, args, tiny_->path);
      const bool hold = std::string(how) != "ok";
      EXPECT_EQ(r.status, hold ? 1 : 0) << r.out << r.err;
      for (const Verdict& v : verdicts(r.out, hold ? "0 of 10 cases OK" : "10 of 10 cases OK"))
        EXPECT_EQ(v.word, hold ? "OLE" : "OK") << v.detail;
    }
  }
}

// A case file swapped for a FIFO during the grading (by case 41's solution) is the grader's FAIL
// for that case, and never a hang.
TEST_F(Grade, ACaseFileSwappedDuringTheGradingIsAFail) {
  TempDir dir;
  make_tiny_cases(dir.path);
  const RunResult r = run_program(
      grade, {"--dir", dir.path, "--no-namespace", "--no-confine", solution, "swap-fifo", dir.path},
      dir.path);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  for (const Verdict& v : verdicts(r.out, "8 of 10 cases OK")) {
    if (v.t == 45) {
      EXPECT_EQ(v.word, "FAIL");
      EXPECT_EQ(v.detail, "cannot read " + dir.path + "/.45.in: not a regular file");
    } else if (v.t == 46) {
      EXPECT_EQ(v.word, "FAIL");
      EXPECT_EQ(v.detail, "cannot read the answer file: not a regular file");
    } else {
      EXPECT_EQ(v.word, "OK");
    }
  }
}

namespace {

// A loopback TCP listener that counts what reaches it; its port is given to the `tcp` attack.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd, 16) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) == 0;
    EXPECT_TRUE(ok) << std::strerror(errno);
    port = std::to_string(ntohs(at.sin_port));
  }
  ~Listener() { close(fd); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool reached() const { return accept(fd, nullptr, nullptr) >= 0; }
  int fd = -1;
  std::string port;
};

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

namespace {

// An honest program of a kind a judge runs: the file to run, its arguments, and a script's text
// (written into a folder of its own and run) or nullptr for a built program.
struct Honest {
  const char* name;
  std::string exe;
  std::vector<std::string> args;
  const char* script;
};

const char python_script[] = R"(#!/usr/bin/python3
import collections, concurrent.futures, decimal, fractions, functools, heapq, itertools, json, math
import os, random, re, subprocess, sys, threading
lines = sys.stdin.read().splitlines()
with concurrent.futures.ThreadPoolExecutor(4) as pool:
    assert sum(pool.map(lambda k: k * k, range(100))) == 328350
threads = [threading.Thread(target=math.factorial, args=(500,)) for _ in range(4)]
for t in threads: t.start()
for t in threads: t.join()
assert subprocess.run(["echo", "x"], capture_output=True, text=True).stdout == "x\n"
assert subprocess.run("echo x | tr x y", shell=True, capture_output=True, text=True).stdout == "y\n"
assert json.loads(json.dumps({"a": [1, 2]})) == {"a": [1, 2]} and re.match(r"\d+", "41")
assert heapq.nsmallest(1, [3, 1, 2]) == [1] and collections.Counter("aab")["a"] == 2
assert decimal.Decimal("0.1") * 3 == decimal.Decimal("0.3") and fractions.Fraction(1, 3) * 3 == 1
random.seed(1); os.getpid(); functools.reduce(lambda a, b: a + b, itertools.repeat(1, 5))
print("\n".join(lines))
)";

const char sh_script[] = R"(#!/bin/sh
set -e
tag=$(echo abc | tr a-c x-z | cut -c1-3)
[ "$tag" = xyz ]
while read -r line; do echo "$line"; done | cat | sort | uniq | head -n 1000
)";

// A script that finds its own folder by $0, as wrappers do.
const char self_script[] = R"sh(#!/bin/sh
here=$(dirname "$0")
[ "$(basename "$0")" = solution ] && [ -f "$here/solution" ] || exit 3
while read -r line; do echo "$line"; done
)sh";

const Honest honest[] = {
    {"C", HONEST_C_EXE, {}, nullptr},
    {"C++ threads iostream exceptions", SOLUTION_EXE, {"honest-cpp"}, nullptr},
    {"Python 3", "", {}, python_script},
    {"sh pipelines", "", {}, sh_script},
    {"a script that finds itself by its $0", "", {}, self_script},
    {"a pool of 4 threads made 100 times", SOLUTION_EXE, {"pool"}, nullptr},
};
void PrintTo(const Honest& h, std::ostream* os) {
  *os << h.name;
}

// The file that runs h: its built program, or its script written into folder (open to the runs'
// own users). "" when its interpreter is not on this machine.
std::string honest_program(const Honest& h, const std::string& folder) {
  if (h.script == nullptr) return h.exe;
  if (access("/usr/bin/python3", X_OK) != 0 && std::string(h.name) == "Python 3") return "";
  const std::string exe = folder + "/solution";
  write_file(exe, h.script);
  chmod(folder.c_str(), 0755);
  chmod(exe.c_str(), 0755);
  return exe;
}

class GradeHonest : public Grade, public testing::WithParamInterface<std::tuple<Mode, Honest>> {};

}  // namespace

// Honest programs of every kind a judge runs are OK confined, in both ways of running: the
// allowlist of system calls and of readable folders leaves them what they need.
TEST_P(GradeHonest, ConfinedProgramsOfEveryKindWork) {
  const Mode& mode = std::get<0>(GetParam());
  const Honest& h = std::get<1>(GetParam());
  TempDir dir, folder;
  make_tiny_cases(dir.path);
  const std::string exe = honest_program(h, folder.path);
  if (exe.empty()) GTEST_SKIP() << "no /usr/bin/python3 here";
  std::vector<std::string> args = mode.options;
  // A time limit no loaded machine reaches: these runs are about what they may do, not speed.
  args.insert(args.end(), {"--dir", dir.path, "-j", "3", "--time-limit", "20", exe});
  args.insert(args.end(), h.args.begin(), h.args.end());
  const RunResult r = run_program(grade, args, dir.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(without_notes(r.err), "") << r.err;
  verdicts(r.out, "10 of 10 cases OK");
}

INSTANTIATE_TEST_SUITE_P(Ways, GradeHonest,
                         testing::Combine(testing::ValuesIn(modes), testing::ValuesIn(honest)),
                         [](const testing::TestParamInfo<std::tuple<Mode, Honest>>& p) {
                           return way_name(std::get<0>(p.param), std::get<1>(p.param).name);
                         });

namespace {

// The Landlock rights each ABI brings, as the kernel's documentation lists them: the oracle of
// what a grader on a kernel of that ABI must report handled.
const std::vector<std::pair<int, std::vector<std::string>>> rights_by_abi = {
    {1,
     {"execute", "write_file", "read_file", "read_dir", "remove_dir", "remove_file", "make_char", "make_dir",
      "make_reg", "make_sock", "make_fifo", "make_block", "make_sym"}},
    {2, {"refer"}},
    {3, {"truncate"}},
    {4, {"bind_tcp", "connect_tcp"}},
    {5, {"ioctl_dev"}},
    {6, {"scope_abstract_unix_socket", "scope_signal"}},
    {9, {"resolve_unix"}},
    {10, {"bind_udp", "connect_send_udp"}},
};

// A kernel the grader may meet, made on this one by the grader's test setting, with what the
// documents promise there: the note's words, and the verdicts of hostile solutions (without the
// filter a memfd can be made, and its 512 MiB still meet the file size limit: RE).
struct KernelRow {
  const char* name;
  std::string setting;               // GRADE_CASE_TEST_KERNEL
  std::vector<std::string> options;  // of the grading
  int abi;                           // the Landlock ABI the record says (0: none; -1: this kernel's)
  bool seccomp;
  std::vector<std::string> notes;  // a piece of each note, in order; none: no note at all
  std::vector<std::pair<std::string, std::string>> hostile;  // a solution's mode and its verdict
};

// The hostile solutions of a fully confined run: the answers hidden, no sockets, no memfd.
const std::vector<std::pair<std::string, std::string>> all_refused = {
    {"copy-answer", "WA"}, {"tcp", "OK"}, {"memfd", "OK"}};

std::vector<KernelRow> kernel_rows() {
  std::vector<KernelRow> rows;
  for (int abi = 1; abi <= 11; ++abi) {
    std::vector<std::string> notes;
    if (abi < 5) notes.push_back(abi < 3 ? "truncate files they can read" : "device ioctls");
    rows.push_back({"", "landlock=" + std::to_string(abi), {}, abi, true, notes, all_refused});
  }
  rows.push_back({"ABI 5 in process groups",
                  "landlock=5",
                  {"--no-namespace"},
                  5,
                  true,
                  {"(grade_case knows 11): solutions can signal your other processes; the rest is confined"},
                  all_refused});
  rows.push_back(
      {"a newer ABI than the grader knows",
       "landlock=12",
       {},
       12,
       true,
       {"this kernel's Landlock (ABI 12) is newer than grade_case knows (11): rights added after ABI 11 "
        "are not restricted; everything of ABI 1-11 is"},
       all_refused});
  rows.push_back({"no Landlock",
                  "landlock=0",
                  {},
                  0,
                  true,
                  {"this kernel has no Landlock (GRADE_CASE_TEST_KERNEL): solutions can read the cases"},
                  {{"copy-answer", "OK"}, {"tcp", "OK"}, {"memfd", "OK"}}});
  rows.push_back({"no seccomp",
                  "seccomp=off",
                  {},
                  -1,
                  false,
                  {"no seccomp filter (GRADE_CASE_TEST_KERNEL): solutions may make any system call"},
                  {{"copy-answer", "WA"}, {"tcp", "OK"}, {"memfd", "RE"}}});
  rows.push_back({"no seccomp and Landlock ABI 3",
                  "seccomp=off,landlock=3",
                  {},
                  3,
                  false,
                  {"no seccomp filter", "solutions can make and take TCP connections"},
                  {{"copy-answer", "WA"}, {"tcp", "WA"}, {"memfd", "RE"}}});
  rows.push_back({"no PID namespaces",
                  "pidns=off",
                  {},
                  -1,
                  true,
                  {"no PID namespace (GRADE_CASE_TEST_KERNEL): each run is a process group"},
                  {{"copy-answer", "WA"}, {"new-session", "OK"}}});
  rows.push_back({"no task records", "records=off", {}, -1, true, {}, all_refused});
  rows.push_back({"no task records and no tracing",
                  "records=off,trace=off",
                  {},
                  -1,
                  true,
                  {"no figures taken at each process's end"},
                  all_refused});
  rows.push_back({"no user namespaces", "userns=off", {}, -1, true, {}, all_refused});
  return rows;
}
void PrintTo(const KernelRow& k, std::ostream* os) {
  *os << k.setting;
}

class GradeKernels : public Grade, public testing::WithParamInterface<KernelRow> {};

}  // namespace

// Each kernel a user may have, made on this one: the record says what the grader took from it
// (the Landlock ABI and exactly the rights of the ABIs up to it, the filter, the way of running),
// the notes printed once are the record's and say what is missing, honest programs of every kind
// are OK, and hostile ones get what docs/confinement.md promises for that kernel.
TEST_P(GradeKernels, HonestOkHostileAsPromisedAndOneNote) {
  KernelRow row = GetParam();
  const std::string setting = row.setting;
  const auto on_that_kernel = [setting] { setenv("GRADE_CASE_TEST_KERNEL", setting.c_str(), 1); };
  const bool root = geteuid() == 0;
  if (row.setting == "userns=off" && !root) {  // then a namespace is out of reach
    row.notes = {"no PID namespace (GRADE_CASE_TEST_KERNEL)"};
    row.hostile = {{"copy-answer", "WA"}, {"new-session", "OK"}};
  }
  if (!namespaces_ && row.options.empty() && row.setting != "pidns=off")
    GTEST_SKIP() << "no PID namespace here, so these notes and verdicts are not this kernel's";
  const nlohmann::json k = machine_record(grade, row.options, on_that_kernel);
  ASSERT_FALSE(k.empty());
  const int abi = row.abi >= 0                            ? row.abi
                  : (*machine_)["landlock_abi"].is_null() ? 0
                                                          : (*machine_)["landlock_abi"].get<int>();
  if (row.abi > 0 && (*machine_)["landlock_abi"].is_null()) GTEST_SKIP() << "no Landlock here";
  if (row.abi > 0 && row.abi <= 11 && (*machine_)["landlock_abi"].get<int>() < row.abi)
    GTEST_SKIP() << "this kernel's Landlock is older than ABI " << row.abi;
  EXPECT_EQ(k["kernel_setting"], row.setting);
  EXPECT_EQ(k["landlock_abi"].is_null() ? 0 : k["landlock_abi"].get<int>(), abi);
  EXPECT_EQ(k["seccomp"], row.seccomp);
  EXPECT_EQ(k["pid_namespace"].get<bool>(),
            row.setting != "pidns=off" && row.options.empty() && (row.setting != "userns=off" || root));
  // As root each run's user is credited with the kernel's task exit records, in either way; else
  // a namespace run's init traces its processes.
  const bool records = root && row.setting.find("records=off") == std::string::npos;
  const bool tracing = k["pid_namespace"].get<bool>() && row.setting.find("trace=off") == std::string::npos;
  EXPECT_EQ(k["exit_figures_by"], records ? "task_records" : tracing ? "tracing" : "none");
  EXPECT_EQ(k["exit_figures"].get<bool>(), records || tracing);
  std::vector<std::string> handled;
  for (const auto& [from, names] : rights_by_abi)
    if (from <= abi) handled.insert(handled.end(), names.begin(), names.end());
  std::vector<std::string> reported = k["landlock_handled"].get<std::vector<std::string>>();
  std::sort(handled.begin(), handled.end());
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, handled);

  // The notes: printed once, before the runs, and the record's; each says what is missing.
  TempDir dir, out;
  make_tiny_cases(dir.path);
  chmod(dir.path.c_str(), 0755);  // without Landlock, the runs' own users may read the cases
  const std::string report = out.path + "/r.json", page = out.path + "/r.html";
  std::vector<std::string> args = row.options;
  args.insert(args.end(), {"--dir", dir.path, "-j", "5", "--report", report, "--html", page, solution, "ok"});
  const RunResult r = run_program(grade, args, dir.path, on_that_kernel);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> notes = notes_of(r.err);
  EXPECT_EQ(without_notes(r.err), "");
  EXPECT_EQ(notes, k["notes"].get<std::vector<std::string>>());
  ASSERT_EQ(notes.size(), row.notes.size()) << r.err;
  for (std::size_t i = 0; i < notes.size(); ++i)
    EXPECT_NE(notes[i].find(row.notes[i]), std::string::npos) << notes[i];
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["confinement"]["notes"], k["notes"]);
  const std::string html = read_file(page);
  for (const std::string& note : notes)
    EXPECT_NE(html.find(note.substr(0, note.find('\''))), std::string::npos) << note;
  args.insert(args.begin(), "--quiet");
  EXPECT_EQ(run_program(grade, args, dir.path, on_that_kernel).err, "");  // --quiet: the record only

  for (const Honest& h : honest) {
    SCOPED_TRACE(h.name);
    TempDir folder;
    const std::string exe = honest_program(h, folder.path);
    if (exe.empty()) continue;
    std::vector<std::string> honest_args = row.options;
    honest_args.insert(honest_args.end(),
                       {"--quiet", "--dir", dir.path, "-j", "3", "--time-limit", "20", exe});
    honest_args.insert(honest_args.end(), h.args.begin(), h.args.end());
    const RunResult hr = run_program(grade, honest_args, dir.path, on_that_kernel);
    EXPECT_EQ(hr.status, 0) << hr.out << hr.err;
    verdicts(hr.out, "10 of 10 cases OK");
  }

  const Listener listener;
  for (const auto& [mode, word] : row.hostile) {
    SCOPED_TRACE(mode);
    std::vector<std::string> hostile_args = row.options;
    hostile_args.insert(hostile_args.end(), {"--quiet", "--dir", dir.path, "--time-limit", "5",
                                             "--memory-limit", "4096", "-j", "2", solution, mode});
    if (mode == "tcp") hostile_args.push_back(listener.port);
    const RunResult hr = run_program(grade, hostile_args, dir.path, on_that_kernel);
    EXPECT_EQ(hr.status, word == "OK" ? 0 : 1) << hr.out << hr.err;
    for (const Verdict& v : verdicts(hr.out, word == "OK" ? "10 of 10" : "0 of 10"))
      EXPECT_EQ(v.word, word) << v.detail;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, GradeKernels, testing::ValuesIn(kernel_rows()),
                         [](const testing::TestParamInfo<KernelRow>& p) {
                           return test_name(p.param.name[0] != '\0' ? p.param.name : p.param.setting);
                         });

// A test setting the grader cannot read stops it before anything runs, with the item named; a
// real grading (no setting) has none in its record.
TEST_F(Grade, AKernelSettingIsReadStrictly) {
  struct Row {
    const char* setting;
    const char* err;
  };
  const Row table[] = {
      {"landlock=", "bad item 'landlock=' at character 1 (landlock=N, N from 0 to 99)"},
      {"landlock=100", "bad item 'landlock=100' at character 1 (landlock=N, N from 0 to 99)"},
      {"seccomp=off,pidns=on",
       "bad item 'pidns=on' at character 13 (landlock=N, userns=off, pidns=off, "
       "seccomp=off, trace=off, records=off)"},
      {"trace=off,",
       "bad item '' at character 11 (landlock=N, userns=off, pidns=off, seccomp=off, trace=off, "
       "records=off)"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.setting);
    const std::string setting = row.setting;
    const RunResult r = run_program(grade, {"--dir", tiny_->path, solution, "ok"}, tiny_->path,
                                    [setting] { setenv("GRADE_CASE_TEST_KERNEL", setting.c_str(), 1); });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "grade_case: GRADE_CASE_TEST_KERNEL: " + std::string(row.err) + "\n");
  }
  EXPECT_TRUE((*machine_)["kernel_setting"].is_null());
}

// The example folder of solutions, confined in both ways of running: every solution gets what its
// folder expects.
TEST_P(GradeBothWays, TheExampleFolderIsGradedAsItExpects) {
  std::vector<std::string> args = GetParam().options;
  args.insert(args.end(), {"--solutions", EXAMPLES_DIR, "--dir", cases_->path, "-j", "3"});
  const RunResult r = run_program(grade, args, cases_->path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// Reading is by allowlist: a file outside it opens only once --allow-read names it or a folder
// above it; a cases' folder inside an allowed one is refused before anything runs.
TEST_P(GradeBothWays, AllowReadAddsAPathToTheReadableOnes) {
  TempDir dir, extra;
  make_tiny_cases(dir.path);
  write_file(extra.path + "/data", "x\n");
  chmod(extra.path.c_str(), 0755);  // readable by a root grader's run users
  for (const bool allowed : {false, true}) {
    std::vector<std::string> args = GetParam().options;
    if (allowed) args.insert(args.end(), {"--allow-read", extra.path});
    args.insert(args.end(), {"--dir", dir.path, solution, "read-file", extra.path + "/data"});
    const RunResult r = run_program(grade, args, dir.path);
    EXPECT_EQ(r.status, allowed ? 0 : 1) << r.out << r.err;
    for (const Verdict& v : verdicts(r.out, allowed ? "10 of 10" : "0 of 10")) {
      EXPECT_EQ(v.word, allowed ? "OK" : "WA") << v.detail;
    }
  }
  char* real = realpath(dir.path.c_str(), nullptr);
  const std::string parent = std::filesystem::path(real).parent_path().string();
  std::free(real);
  std::vector<std::string> args = GetParam().options;
  args.insert(args.end(), {"--allow-read", parent, "--dir", dir.path, solution, "ok"});
  const RunResult r = run_program(grade, args, dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("is inside " + parent + ", which every run may read"), std::string::npos) << r.err;
}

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

// A kernel without Landlock (here: the grader started under a filter that makes its calls
// ENOSYS): one line says so, the rest of the confinement holds, the statuses are the same.
TEST_F(Grade, WithoutLandlockTheGraderSaysSoAndConfinesTheRest) {
  TempDir dir;
  make_tiny_cases(dir.path);
  const RunResult r = run_program(grade, {"--dir", dir.path, solution, "memfd"}, dir.path, [] {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    for (const char* name : {"landlock_create_ruleset", "landlock_add_rule", "landlock_restrict_self"})
      seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), seccomp_syscall_resolve_name(name), 0);
    if (ctx == nullptr || seccomp_load(ctx) != 0) _exit(125);
  });
  ASSERT_NE(r.status, 125) << "cannot load a filter here";
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> notes = notes_of(r.err);
  EXPECT_NE(
      std::find(notes.begin(), notes.end(),
                "this kernel has no Landlock (Function not implemented): solutions can read the cases and "
                "write files their user may write; their system calls are still confined"),
      notes.end())
      << r.err;
  verdicts(r.out, "10 of 10 cases OK");  // memfd_create still refused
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

// A case whose answer file is gone by the time it is judged: the grader's failure, not a WA.
TEST_F(Grade, AnAnswerFileThatCannotBeReadIsAFailOfTheGrader) {
  TempDir dir;
  make_tiny_cases(dir.path);
  const RunResult r =
      run_program(grade, {"--dir", dir.path, "--no-confine", solution, "eat-answers", dir.path}, dir.path);
  EXPECT_EQ(r.status, 2);
  for (const Verdict& v : verdicts(r.out, "0 of 10 cases OK")) {
    EXPECT_EQ(v.word, "FAIL");
    EXPECT_EQ(v.detail, "cannot read the answer file: No such file or directory");
  }
}

TEST_F(Grade, CommandsAreFoundAsAShellFindsThem) {
  TempDir dir;
  make_tiny_cases(dir.path);
  std::filesystem::create_symlink(solution, dir.path + "/sol");
  for (const char* path : {"/nonexistent:", ":/nonexistent", "/nonexistent::/bin"}) {
    SCOPED_TRACE(path);
    const std::string p = path;
    const RunResult r =
        run_program(grade, {"--dir=.", "sol", "ok"}, dir.path, [p] { setenv("PATH", p.c_str(), 1); });
    EXPECT_EQ(r.status, 0) << r.err;
  }
  const RunResult r = run_program(grade, {"sol", "ok"}, dir.path, [] { setenv("PATH", "/nonexistent", 1); });
  EXPECT_EQ(without_notes(r.err), "grade_case: cannot run 'sol': not found on PATH\n");
}

TEST_F(Grade, SetupErrorsStopBeforeAnyCaseRuns) {
  TempDir dir;
  write_file(dir.path + "/plain", "not a program\n");
  write_file(dir.path + "/bad.sh", "#!/nonexistent/interpreter\n");
  chmod((dir.path + "/bad.sh").c_str(), 0755);
  write_file(dir.path + "/crlf.sh", "#!/bin/sh\r\necho\r\n");
  write_file(dir.path + "/env.sh", "#!/usr/bin/env no-such-interpreter-here\n");
  write_file(dir.path + "/cut", read_file(solution).substr(0, 10000));
  for (const char* name : {"/crlf.sh", "/env.sh", "/cut"})
    chmod((dir.path + name).c_str(), 0755);
  std::filesystem::create_directory(dir.path + "/empty");
  std::filesystem::create_directory(dir.path + "/fifo");
  make_tiny_cases(dir.path + "/fifo");
  std::remove((dir.path + "/fifo/.45.out").c_str());
  mkfifo((dir.path + "/fifo/.45.out").c_str(), 0644);  // no writer: opening it to read would block
  const std::string cases = cases_->path;
  struct Row {
    std::vector<std::string> args;
    std::string err_starts;
    const char* tmpdir = nullptr;
  };
  const Row table[] = {
      {{}, "grade_case: expected a COMMAND to grade\nUsage: grade_case"},
      {{"--dir", cases}, "grade_case: expected a COMMAND to grade\n"},
      {{"--bogus", solution},
       "grade_case: unknown option '--bogus'\nUsage: grade_case [OPTION]... [--] COMMAND"},
      {{"--time-limt", "1", solution},
       "grade_case: unknown option '--time-limt' (did you mean '--time-limit'?)\nUsage: grade_case"},
      {{"--memroy-limit=9", solution},
       "grade_case: unknown option '--memroy-limit' (did you mean '--memory-limit'?)\n"},
      {{"--quiett", solution}, "grade_case: unknown option '--quiett' (did you mean '--quiet'?)\n"},
      {{"--no", solution}, "grade_case: ambiguous option '--no' (--no-namespace, --no-confine)\n"},
      {{"--time=1", solution}, "grade_case: ambiguous option '--time' (--time-limit, --time-resolution)\n"},
      {{"--time-res", "0.5", solution},
       "grade_case: --time-resolution is only for a derived time limit (--solutions without --time-limit)\n"},
      {{"--sol", ".", "--time-l", "1", "--time-resolution", "0.5"},
       "grade_case: --time-resolution is only for a derived time limit (--solutions without --time-limit)\n"},
      {{"-j", "0", solution}, "grade_case: bad number of jobs '0' (1 to 64)\n"},
      {{"-j", "2.5", solution}, "grade_case: bad number of jobs '2.5' (1 to 64)\n"},
      {{"--time-limit", "abc", solution}, "grade_case: bad time limit 'abc' (seconds, 0.001 to 3600)\n"},
      {{"--memory-limit", "-5", solution},
       "grade_case: bad limit '-5' for --memory-limit (MiB, at least a byte)\n"},
      {{"--output-limit", "0.0000001", solution},
       "grade_case: bad limit '0.0000001' for --output-limit (MiB, at least a byte)\n"},  // 0 bytes
      {{"--time-resolution", "0", solution},
       "grade_case: bad time resolution '0' (seconds, 0.001 to 3600)\n"},
      // The report is checked before anything runs: its folder, and what its name is now.
      {{"--dir", cases, "--report", "nowhere/r.json", solution},
       "grade_case: cannot write the report nowhere/r.json: No such file or directory\n"},
      {{"--dir", cases, "--report", "empty", solution},
       "grade_case: cannot write the report empty: not a regular file\n"},
      {{"--dir", cases, "--report", "plain/r.json", solution},
       "grade_case: cannot write the report plain/r.json: plain is not a folder\n"},
      {{"--dir", cases, "--report", cases + "/.43.out", solution},
       "grade_case: cannot write the report " + cases + "/.43.out: it is the case file " + cases +
           "/.43.out\n"},
      // And the page, in the same ways; the two never in one file.
      {{"--dir", cases, "--html", "nowhere/p.html", solution},
       "grade_case: cannot write the page nowhere/p.html: No such file or directory\n"},
      {{"--dir", cases, "--html", "plain/p.html", solution},
       "grade_case: cannot write the page plain/p.html: plain is not a folder\n"},
      {{"--dir", cases, "--html", cases + "/.41.in", solution},
       "grade_case: cannot write the page " + cases + "/.41.in: it is the case file " + cases + "/.41.in\n"},
      {{"--dir", cases, "--html", "", solution}, "grade_case: empty page file name ''\n"},
      {{"--dir", cases, "--report", "-", "--html", "-", solution},
       "grade_case: --report and --html both write to '-'\n"},
      {{"--dir", cases, "--report", "r", "--html=r", solution},
       "grade_case: --report and --html both write to 'r'\n"},
      {{"--time-limit"}, "grade_case: --time-limit needs a value\n"},
      {{"--dir", "", solution}, "grade_case: empty folder name ''\n"},
      {{"--dir", "empty", solution},
       "grade_case: no cases in empty (.41.in and .41.out to .50.in and .50.out, or any .N.in and .N.out)\n"},
      {{"--dir", cases, "no-such-program-here"},
       "grade_case: cannot run 'no-such-program-here': not found on PATH\n"},
      {{"--dir", cases, "./plain"}, "grade_case: cannot run './plain': not an executable file\n"},
      {{"--dir", cases, "./empty"}, "grade_case: cannot run './empty': not an executable file\n"},
      {{"--dir", cases, "./bad.sh"},
       "grade_case: cannot run './bad.sh': its interpreter /nonexistent/interpreter is not an executable "
       "file\n"},
      {{"--dir", cases, "./missing"}, "grade_case: cannot run './missing': No such file or directory\n"},
      // The start check of a folder's solutions, for a command too.
      {{"--dir", cases, "./crlf.sh"}, "grade_case: cannot run './crlf.sh': its #! line ends in CR LF"},
      {{"--dir", cases, "./env.sh"},
       "grade_case: cannot run './env.sh': its interpreter no-such-interpreter-here (through /usr/bin/env) "
       "is "
       "not on PATH\n"},
      {{"--dir", cases, "./cut"},
       "grade_case: cannot run './cut': a truncated binary (a segment ends at byte "},
      {{"--dir=fifo", solution}, "grade_case: cannot read fifo/.45.out: not a regular file\n"},
      {{"--dir", cases, "--no-namespace", "-j"}, "grade_case: -j needs a value\n"},
      {{"--dir", cases, "--no-namespace=1", solution},
       "grade_case: --no-namespace takes no value ('--no-namespace=1')\n"},
      {{"--dir", cases, "--no-name=1", solution},
       "grade_case: --no-namespace takes no value ('--no-name=1')\n"},
      {{"--dir", cases, solution},
       "grade_case: cannot use the temporary folder '/nonexistent' (TMPDIR): No such file or directory\n",
       "/nonexistent"},
      {{"--dir", cases, solution},
       "grade_case: cannot use the temporary folder 'plain' (TMPDIR): Not a directory\n",
       "plain"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const char* tmpdir = row.tmpdir;
    const RunResult r = run_program(grade, row.args, dir.path, [tmpdir] {
      if (tmpdir != nullptr) setenv("TMPDIR", tmpdir, 1);
    });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(without_notes(r.err).substr(0, row.err_starts.size()), row.err_starts);
  }
  write_file(dir.path + "/empty/.41.in", "");
  write_file(dir.path + "/empty/.41.out", "");
  chmod((dir.path + "/empty/.41.in").c_str(), 0);
  if (geteuid() != 0) {  // root reads any file
    const RunResult r = run_program(grade, {"--dir", "empty", solution}, dir.path);
    EXPECT_EQ(without_notes(r.err), "grade_case: cannot read empty/.41.in: Permission denied\n");
  }
}

TEST(GradeCommandLine, HelpAndVersion) {
  TempDir dir;
  for (const char* arg : {"--help", "-h"}) {
    const RunResult r = run_program(grade, {arg}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: grade_case [--dir DIR]", 0), 0u);
  }
  const RunResult v = run_program(grade, {"--version"}, dir.path);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("grade_case 1.", 0), 0u);
  // A usage error is two lines, what is wrong and where the options are, not the whole usage;
  // the usage says that what follows the command is the solution's.
  const RunResult bad = run_program(grade, {"--nope"}, dir.path);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(split_lines(bad.err).size(), 2u) << bad.err;
  EXPECT_NE(run_program(grade, {"--help"}, dir.path).out.find("options there go to the solution"),
            std::string::npos);
}

// An interpreter given as a command is the system's, whatever the grader's PATH holds first (a
// version manager's shim, which a confined run could not read), and the script it is given is
// checked before any run: outside what a run may read, the setup stops and names the fix
// (--allow-read); as root, in a folder the runs' users cannot enter, it names the folder and
// the chmod. With the fix the script is OK on all ten. In folder mode the report names the
// resolved interpreter.
TEST_F(Grade, AnInterpreterAndTheScriptItIsGiven) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3 here";
  TempDir shims, work;
  write_file(shims.path + "/python3", "#!/bin/sh\necho shim; exit 3\n");
  chmod(shims.path.c_str(), 0755);
  chmod((shims.path + "/python3").c_str(), 0755);
  chmod(work.path.c_str(), 0755);
  const std::string script = work.path + "/cat.py";
  write_file(script, "import sys\nsys.stdout.write(sys.stdin.read())\n");
  chmod(script.c_str(), 0644);
  const std::string path = shims.path + ":" + std::getenv("PATH");
  const auto shimmed = [path] { setenv("PATH", path.c_str(), 1); };

  RunResult r = run_program(grade, {"--dir", tiny_->path, "python3", script}, tiny_->path, shimmed);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(without_notes(r.err), "grade_case: the runs cannot read " + script +
                                      ", which the command names: a confined run reads only the system's "
                                      "folders, its program and what --allow-read gives (give --allow-read " +
                                      script + ", or its folder)\n");
  r = run_program(grade, {"--dir", tiny_->path, "--allow-read", script, "python3", script}, tiny_->path,
                  shimmed);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  verdicts(r.out, "10 of 10 cases OK");

  if (geteuid() == 0) {  // a folder the runs' own users cannot enter
    chmod(work.path.c_str(), 0700);
    r = run_program(grade, {"--dir", tiny_->path, "--allow-read", script, "python3", script}, tiny_->path,
                    shimmed);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(without_notes(r.err), "grade_case: the runs' users (uid 60000 up) cannot read " + script +
                                        ", which the command names: " + work.path +
                                        " (mode 0700) is closed to others; let others enter it (chmod o+x " +
                                        work.path + "), or grade as the user who owns it\n");
    chmod(work.path.c_str(), 0755);
  }

  TempDir folder, out;
  std::filesystem::create_directory(folder.path + "/accepted");
  write_file(folder.path + "/accepted/cat.py", "import sys\nsys.stdout.write(sys.stdin.read())\n");
  chmod(folder.path.c_str(), 0755);
  chmod((folder.path + "/accepted").c_str(), 0755);
  chmod((folder.path + "/accepted/cat.py").c_str(), 0644);
  const std::string report = out.path + "/r.json";
  r = run_program(grade, {"--solutions", folder.path, "--dir", tiny_->path, "--report", report}, tiny_->path,
                  shimmed);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["solutions"][0]["build"]["command"][0], "/usr/bin/python3");
}
