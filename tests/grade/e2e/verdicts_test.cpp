// grade_case on a real run's cases: a table of small solutions (tests/grade/fixtures/solution.cpp) and
// their verdicts, and the cases that are the grader's own failure (FAIL, status 2).
#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "grade_fixture.h"

namespace e2e {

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

}  // namespace e2e
