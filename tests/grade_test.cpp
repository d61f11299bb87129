// grade_case: the checker's rules as a table of texts; then the real program on a real run's
// cases with a table of small solutions (tests/grade/solution.cpp) and their verdicts, the setup
// errors that stop it before any case runs, and an interrupt in the middle of the grading.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compare.h"
#include "support.h"

namespace {

const std::string grade = GRADE_CASE_EXE;
const std::string solution = SOLUTION_EXE;

// True while a process of that pid runs (a zombie has ended and counts as gone).
bool running(int pid) {
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) != "Z";
}

// Waits up to a second for every pid named by a file in `folder` to end; returns those still running.
std::vector<std::string> left_running(const std::string& folder) {
  std::vector<std::string> left;
  for (int round = 0; round < 100; ++round) {
    left.clear();
    for (const auto& name : list_dir(folder))
      if (running(std::stoi(name))) left.push_back(name);
    if (left.empty()) break;
    usleep(10000);
  }
  return left;
}

// A verdict line: ".41  OK    0.21 s     5.1 MiB", then three spaces and a detail for a failure.
struct Verdict {
  int t = 0;
  std::string word, detail;
};

Verdict parse_verdict(const std::string& line) {
  Verdict v;
  char word[8] = {};
  double seconds = 0, mib = 0;
  int used = 0;
  if (std::sscanf(line.c_str(), ".%2d  %7s %lf s %lf MiB%n", &v.t, word, &seconds, &mib, &used) != 4)
    return {};
  const std::string figures = line.substr(0, static_cast<std::size_t>(used));
  char again[64];
  std::snprintf(again, sizeof again, ".%d  %-3s %6.2f s %7.1f MiB", v.t, word, seconds, mib);
  if (figures != again) return {};  // not the layout the report promises
  v.word = word;
  const std::string rest = line.substr(figures.size());
  if (!rest.empty() && rest.rfind("   ", 0) != 0) return {};
  v.detail = rest.empty() ? "" : rest.substr(3);
  return v;
}

// An open descriptor on a file in memory that holds text.
int memory_file(const std::string& text) {
  const int fd = memfd_create("text", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  return fd;
}

Diff compare_texts(const std::string& output, const std::string& answers) {
  const int a = memory_file(output), b = memory_file(answers);
  const Diff d = compare_files(a, b);
  close(a);
  close(b);
  return d;
}

class Grade : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    cases_ = new TempDir;
    ASSERT_EQ(run_program(TEST_CASE5_EXE, {}, cases_->path).status, 0);
  }
  static void TearDownTestSuite() { delete cases_; }
  static TempDir* cases_;
};
TempDir* Grade::cases_ = nullptr;

}  // namespace

TEST(GradeCompare, TokensLineByLine) {
  struct Row {
    const char* what;
    std::string output, answers;
    std::string diff;  // "" when the output is right
  };
  const Row table[] = {
      {"the same", "3 a b\n1 c\n", "3 a b\n1 c\n", ""},
      {"runs of blanks and tabs", "  3\t a   b \n1\tc\n", "3 a b\n1 c\n", ""},
      {"CR LF", "3 a b\r\n1 c\r\n", "3 a b\n1 c\n", ""},
      {"trailing empty lines", "3 a b\n1 c\n\n \n\t\r\n", "3 a b\n1 c\n", ""},
      {"no final line feed", "3 a b\n1 c", "3 a b\n1 c\n", ""},
      {"a wrong token", "3 a b\n1 d\n", "3 a b\n1 c\n", "line 2: read \"1 d\", expected \"1 c\""},
      {"tokens joined", "3 ab\n1 c\n", "3 a b\n1 c\n", "line 1: read \"3 ab\", expected \"3 a b\""},
      {"a token too many", "3 a b c\n", "3 a b\n", "line 1: read \"3 a b c\", expected \"3 a b\""},
      {"letter case counts", "3 A b\n", "3 a b\n", "line 1: read \"3 A b\", expected \"3 a b\""},
      {"a line too few", "3 a b\n", "3 a b\n1 c\n", "line 2: read end of output, expected \"1 c\""},
      {"a line too many", "3 a b\n1 c\n5 x\n", "3 a b\n1 c\n",
       "line 3: read \"5 x\", expected end of answers"},
      {"an empty line inside", "3 a b\n\n1 c\n", "3 a b\n1 c\n", "line 2: read \"\", expected \"1 c\""},
      {"lines split", "3 a\nb\n", "3 a b\n", "line 1: read \"3 a\", expected \"3 a b\""},
      {"a lone CR inside a line", "3 a\rb\n", "3 a b\n", "line 1: read \"3 a\\rb\", expected \"3 a b\""},
      {"no output", "", "3 a b\n", "line 1: read end of output, expected \"3 a b\""},
      {"a long line is cut", std::string(100, 'x') + "\n", "1 y\n",
       "line 1: read \"" + std::string(60, 'x') + "...\", expected \"1 y\""},
      {"a difference late in a long line is shown", "9" + std::string(99, ' ') + "a b\n",
       "9" + std::string(99, ' ') + "a c\n",
       "line 1: read \"..." + std::string(18, ' ') + "a b\", expected \"..." + std::string(18, ' ') +
           "a c\""},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    const Diff d = compare_texts(row.output, row.answers);
    EXPECT_EQ(d.same, row.diff.empty());
    if (!d.same) {
      EXPECT_EQ(describe(d), row.diff);
    }
  }
}

TEST_F(Grade, VerdictsOfSolutions) {
  TempDir pids;
  struct Row {
    const char* mode;
    std::vector<std::string> options;
    const char* word;
    std::string detail;  // what every verdict line holds after its figures
    int status;
  };
  const Row table[] = {
      {"ok", {}, "OK", "", 0},
      {"blanks", {"-j", "5"}, "OK", "", 0},
      {"modest", {"-j", "5", "--memory-limit", "128"}, "OK", "", 0},
      {"child", {"-j", "5"}, "OK", "", 0},
      {"wrong", {"-j", "5"}, "WA", "line 17: read \"", 1},
      {"exit3", {"-j", "5"}, "RE", "exit status 3", 1},
      {"crash", {"-j", "5"}, "RE", "killed by signal 11 (Segmentation fault)", 1},
      {"sleep", {"-j", "10", "--time-limit", "0.3"}, "TLE", "limit 0.30 s", 1},
      {"spin", {"-j", "5", "--time-limit", "0.3"}, "TLE", "limit 0.30 s", 1},
      {"flood", {"-j", "5", "--output-limit", "1"}, "OLE", "over 1 MiB", 1},
      {"hog", {"-j", "2", "--memory-limit", "64"}, "MLE", "over 64 MiB", 1},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.mode);
    std::vector<std::string> args = row.options;
    for (const std::string& a :
         {std::string("--dir"), cases_->path, std::string("--"), solution, std::string(row.mode), pids.path})
      args.push_back(a);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = run_program(grade, args, cases_->path);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 11u) << r.out;
    std::vector<bool> seen(10, false);
    for (std::size_t k = 0; k < 10; ++k) {
      const Verdict v = parse_verdict(lines[k]);
      ASSERT_TRUE(41 <= v.t && v.t <= 50) << lines[k];
      seen[static_cast<std::size_t>(v.t - 41)] = true;
      EXPECT_EQ(v.word, row.word) << lines[k];
      EXPECT_NE(v.detail.find(row.detail), std::string::npos) << lines[k];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 10);
    EXPECT_EQ(lines[10].rfind(std::string(row.status == 0 ? "10" : "0") + " of 10 cases OK; slowest .", 0),
              0u)
        << lines[10];
    EXPECT_LT(took, 20.0);  // a solution that never ends is stopped, not waited for
    EXPECT_EQ(left_running(pids.path), std::vector<std::string>{});
  }
}

TEST_F(Grade, SetupErrorsStopBeforeAnyCaseRuns) {
  TempDir dir;
  write_file(dir.path + "/plain", "not a program\n");
  write_file(dir.path + "/bad.sh", "#!/nonexistent/interpreter\n");
  chmod((dir.path + "/bad.sh").c_str(), 0755);
  std::filesystem::create_directory(dir.path + "/empty");
  const std::string cases = cases_->path;
  struct Row {
    std::vector<std::string> args;
    std::string err_starts;
  };
  const Row table[] = {
      {{}, "grade_case: expected a COMMAND to grade\nUsage: grade_case"},
      {{"--dir", cases}, "grade_case: expected a COMMAND to grade\n"},
      {{"--bogus", solution}, "grade_case: unknown option '--bogus'\n"},
      {{"-j", "0", solution}, "grade_case: bad number of jobs '0' (1 to 64)\n"},
      {{"-j", "2.5", solution}, "grade_case: bad number of jobs '2.5' (1 to 64)\n"},
      {{"--time-limit", "abc", solution}, "grade_case: bad time limit 'abc' (seconds, up to 3600)\n"},
      {{"--memory-limit", "-5", solution}, "grade_case: bad limit '-5' for --memory-limit (MiB)\n"},
      {{"--time-limit"}, "grade_case: --time-limit needs a value\n"},
      {{"--dir", "", solution}, "grade_case: empty folder name ''\n"},
      {{"--dir", "empty", solution}, "grade_case: cannot read empty/.41.in: No such file or directory\n"},
      {{"--dir", cases, "no-such-program-here"},
       "grade_case: cannot run 'no-such-program-here': not found on PATH\n"},
      {{"--dir", cases, "./plain"}, "grade_case: cannot run './plain': not an executable file\n"},
      {{"--dir", cases, "./empty"}, "grade_case: cannot run './empty': not an executable file\n"},
      {{"--dir", cases, "./bad.sh"}, "grade_case: cannot run './bad.sh': No such file or directory\n"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const RunResult r = run_program(grade, row.args, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, row.err_starts.size()), row.err_starts);
  }
  write_file(dir.path + "/empty/.41.in", "");
  chmod((dir.path + "/empty/.41.in").c_str(), 0);
  if (geteuid() != 0) {  // root reads any file
    const RunResult r = run_program(grade, {"--dir", "empty", solution}, dir.path);
    EXPECT_EQ(r.err, "grade_case: cannot read empty/.41.in: Permission denied\n");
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
}

TEST_F(Grade, AnInterruptEndsTheRunsAndRemovesTheTemporaryFolder) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir pids, tmp;
    const std::string tmpdir = tmp.path;
    const RunResult r = run_program(
        grade, {"--dir", cases_->path, "-j", "3", solution, "sleep", pids.path}, cases_->path,
        [tmpdir] { setenv("TMPDIR", tmpdir.c_str(), 1); },
        [sig](int pid) {
          usleep(300000);
          kill(pid, sig);
        });
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(list_dir(pids.path).size(), 3u);  // three solutions were running
    EXPECT_EQ(left_running(pids.path), std::vector<std::string>{});
    EXPECT_EQ(list_dir(tmp.path), std::vector<std::string>{});
  }
}
