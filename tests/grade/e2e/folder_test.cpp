// grade_case --solutions on small folders of scripts over the tests' own solution, on tiny cases:
// the derived time limit, a row per kind of expectation, one that breaks, a TLE just over the
// limit (flagged), the JSON report read back against the printed matrix; a given limit; the
// expectation rules as a table; the setup errors, found before anything runs; the report of a
// single command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "expectations.h"
#include "grade_support.h"
#include "session.h"

namespace {

const std::string grade = GRADE_CASE_EXE;
const std::string solution = SOLUTION_EXE;

// A script in folder/kind/name that runs the tests' solution with args.
void add_solution(const std::string& folder, const std::string& path, const std::string& args) {
  const std::string file = folder + "/" + path;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  write_file(file, "#!/bin/sh\nexec " + solution + " " + args + "\n");
  chmod(file.c_str(), 0755);
}

// The printed matrix: each row's cells by solution name.
struct Row {
  std::string rule;
  std::vector<std::string> cells;  // the ten verdicts, "*" after a flagged one
  std::string result;              // from "as expected" or "expected ..." on
};

std::map<std::string, Row> matrix(const std::string& out) {
  std::map<std::string, Row> rows;
  for (const std::string& line : split_lines(out)) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos || line.find(" s ") == std::string::npos) continue;
    std::istringstream in(line);
    std::string name, w1, w2, w3;
    Row r;
    in >> name >> w1 >> w2;
    r.rule = w1 + " " + w2;
    if (w1 == "OK") {  // "OK on all"
      in >> w3;
      r.rule += " " + w3;
    }
    for (std::string cell; in >> cell && cell.find_first_of("0123456789") == std::string::npos;)
      r.cells.push_back(cell);  // a cell a case, up to the slowest time
    const std::size_t at = std::min(line.find("as expected"), line.find("expected ", line.find("MiB")));
    r.result = at == std::string::npos ? "" : line.substr(at);
    rows[name] = r;
  }
  return rows;
}

std::vector<std::string> all(const std::string& cell) {
  return std::vector<std::string>(10, cell);
}

class GradeFolder : public testing::Test {
 protected:
  void SetUp() override {
    make_tiny_cases(cases.path);
    chmod(folder.path.c_str(), 0755);  // as root the builds' own users read the sources
  }
  // The arguments of a grading of the folder of solutions f on the cases, the tests' solution
  // readable by the runs, then `more`.
  std::vector<std::string> folder_args(const std::string& f, std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {"--allow-read", solution, "--solutions", f, "--dir", cases.path};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  TempDir cases, folder;
};

}  // namespace

// The package format's default folders, each against mixes of verdicts.
TEST(GradeExpectations, EveryKindAsATable) {
  auto cases = [](std::vector<std::string> words) {
    std::vector<std::pair<int, Verdict>> v;
    for (std::size_t k = 0; k < words.size(); ++k)
      v.emplace_back(41 + static_cast<int>(k), *verdict_named(words[k]));
    return v;
  };
  auto with = [](std::size_t at, const char* word) {
    std::vector<std::string> v = all("OK");
    v[at] = word;
    return v;
  };
  std::vector<std::string> mixed = with(1, "WA");
  mixed[2] = "TLE";
  std::vector<std::string> two_wa = mixed;
  two_wa[6] = "WA";
  std::vector<std::string> re_tle = with(1, "RE");
  re_tle[2] = "TLE";
  struct R {
    const char* folder;
    std::vector<std::string> verdicts;
    bool held;
    std::string text;
  };
  const R table[] = {
      {"accepted", all("OK"), true, "as expected"},
      {"accepted", with(3, "WA"), false, "expected OK on all, got WA on .44"},
      {"accepted", mixed, false, "expected OK on all, got WA on .42, TLE on .43"},
      {"accepted", two_wa, false, "expected OK on all, got WA on .42 .47, TLE on .43"},
      {"accepted", all("TLE"), false, "expected OK on all, got TLE on all ten"},
      {"wrong_answer", all("RE"), false, "expected only OK, WA, got RE on all ten"},
      {"rejected", with(3, "WA"), true, "as expected"},
      {"rejected", with(3, "TLE"), true, "as expected"},
      {"rejected", with(3, "RE"), true, "as expected"},
      {"rejected", with(3, "MLE"), false, "expected some RE, TLE or WA, got OK on 9, MLE on 1"},
      {"rejected", all("OK"), false, "expected some RE, TLE or WA, got OK on all ten"},
      {"wrong_answer", with(3, "WA"), true, "as expected"},
      {"wrong_answer", all("WA"), true, "as expected"},
      {"wrong_answer", all("OK"), false, "expected some WA, got OK on all ten"},
      {"wrong_answer", with(3, "TLE"), false, "expected only OK, WA, got TLE on .44"},
      {"time_limit_exceeded", with(3, "TLE"), true, "as expected"},
      {"time_limit_exceeded", mixed, false, "expected only OK, TLE, got WA on .42"},
      {"time_limit_exceeded", with(3, "RE"), false, "expected only OK, TLE, got RE on .44"},
      {"run_time_error", with(4, "RE"), true, "as expected"},
      {"run_time_error", with(4, "WA"), false, "expected only OK, RE, got WA on .45"},
      {"run_time_error", with(4, "TLE"), false, "expected only OK, RE, got TLE on .45"},
      {"brute_force", with(4, "TLE"), true, "as expected"},
      {"brute_force", re_tle, true, "as expected"},
      {"brute_force", with(4, "WA"), false, "expected only OK, RE, TLE, got WA on .45"},
      {"brute_force", all("OK"), false, "expected some RE or TLE, got OK on all ten"},
      {"memory_limit_exceeded", with(9, "MLE"), true, "as expected"},
      {"memory_limit_exceeded", with(4, "RE"), false, "expected only OK, MLE, got RE on .45"},
  };
  for (const R& row : table) {
    SCOPED_TRACE(std::string(row.folder) + ": " + row.text);
    const std::optional<Expectation> e = default_expectation(row.folder);
    ASSERT_TRUE(e.has_value());
    const SolutionOutcome o = check_expectation(*e, cases(row.verdicts));
    EXPECT_EQ(o.held, row.held);
    EXPECT_EQ(o.text, row.text);
  }
  EXPECT_FALSE(default_expectation("slow").has_value());
  EXPECT_EQ(rule(*default_expectation("accepted")), "OK on all");
  EXPECT_EQ(rule(*default_expectation("brute_force")), "some RE or TLE");
  EXPECT_EQ(rule(*default_expectation("rejected")), "some RE, TLE or WA");
  // Which bound of the derived limit each folder gives.
  EXPECT_FALSE(default_expectation("run_time_error")->may_tle());
  EXPECT_TRUE(default_expectation("time_limit_exceeded")->must_tle());
  EXPECT_FALSE(default_expectation("brute_force")->must_tle());
  EXPECT_TRUE(default_expectation("rejected")->may_tle());
}

TEST_F(GradeFolder, DerivedLimitMatrixAndReport) {
  const std::string f = folder.path;
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "accepted/burn", "burn 0.07");  // 0.07-0.1 s x 2, rounded up: a 0.2 s limit
  add_solution(f, "wrong_answer/wrong45", "wrong-on 45");
  add_solution(f, "wrong_answer/not_wrong", "ok");  // breaks its folder's expectation
  // TLE, never OK: its 2 s are over any limit the lower bounds set, even where a loaded machine
  // or the sanitizer makes the burn's 0.07 s, or the memory hog's CPU time, count as up to 1 s.
  // (It is stopped at 1.5 x the limit, so it costs little.)
  add_solution(f, "time_limit_exceeded/just_over", "burn 2");
  add_solution(f, "time_limit_exceeded/spin", "spin");
  add_solution(f, "run_time_error/crash", "crash");
  add_solution(f, "memory_limit_exceeded/hog", "hog");
  write_file(f + "/accepted/notes.md", "how it works\n");
  write_file(f + "/notes.txt", "what each does\n");
  const std::string report = cases.path + "/report.json";
  const RunResult r =
      run_program(grade, folder_args(f, {"--memory-limit", "64", "--report=" + report}), cases.path);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(without_notes(r.err), "");  // no progress line where standard error is not a terminal
  std::size_t first_pass = 0;
  const std::vector<std::string> lines = after_first_pass(r.out, &first_pass);
  EXPECT_EQ(first_pass, 6u) << r.out;  // a line as each ends: those of accepted/, wrong_answer/, ...
  EXPECT_NE(r.out.find("\nfirst pass: accepted/burn, slowest ."), std::string::npos) << r.out;
  ASSERT_EQ(lines.size(), 13u) << r.out;
  EXPECT_EQ(lines[0], "skipped accepted/notes.md: not executable");
  EXPECT_EQ(lines[1], "skipped notes.txt: not in a subfolder");
  // The limit is twice the slowest accepted time rounded up, 0.2 s on an idle machine: a loaded
  // one takes longer to start the burn, so the line is checked against its own figures.
  // (The slowest of those that may not get TLE sets it: accepted/burn, or on a loaded machine the
  // memory hog, which may get OK and so bounds the limit from below too.)
  double limit = 0, derived_from = 0;
  char from[16] = {}, setter[64] = {};
  ASSERT_EQ(std::sscanf(lines[2].c_str(), "time limit %lf s: slowest %63s on %15[.0-9], %lf s, × 2", &limit,
                        setter, from, &derived_from),
            4)
      << lines[2];
  EXPECT_GE(derived_from, 0.07);
  EXPECT_EQ(lines[3].rfind("solution ", 0), 0u);
  char summary[96];
  std::snprintf(summary, sizeof summary, "7 of 8 solutions as expected; time limit %g s", limit);
  EXPECT_EQ(lines[12], summary);
  std::map<std::string, Row> rows = matrix(r.out);
  ASSERT_EQ(rows.size(), 8u) << r.out;
  std::vector<std::string> wa45 = all("OK");
  wa45[4] = "WA";
  struct Want {
    const char* name;
    const char* rule;
    std::vector<std::string> cells;
    const char* result;
  };
  const Want want[] = {
      {"accepted/fast", "OK on all", all("OK"), "as expected"},
      {"accepted/burn", "OK on all", all("OK"), "as expected"},
      {"wrong_answer/wrong45", "some WA", wa45, "as expected"},
      {"wrong_answer/not_wrong", "some WA", all("OK"), "expected some WA, got OK on all ten"},
      {"time_limit_exceeded/just_over", "some TLE", {}, "as expected"},  // TLE*, or TLE where loaded
      {"time_limit_exceeded/spin", "some TLE", all("TLE"), "as expected"},
      {"run_time_error/crash", "some RE", all("RE"), "as expected"},
      {"memory_limit_exceeded/hog", "some MLE", all("MLE"), "as expected"},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    const Row& row = rows[w.name];
    EXPECT_EQ(row.rule, w.rule);
    if (!w.cells.empty()) {
      EXPECT_EQ(row.cells, w.cells);
    }
    EXPECT_EQ(row.result.rfind(w.result, 0), 0u) << row.result;
  }
  // Accepted ones ran first, then the rest in the folders' order.
  EXPECT_LT(r.out.find("accepted/burn"), r.out.find("wrong_answer/not_wrong"));
  EXPECT_LT(r.out.find("run_time_error/crash"), r.out.rfind("memory_limit_exceeded/hog"));  // its row

  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["mode"], "solutions");
  EXPECT_EQ(j["limits"]["time_seconds"], limit);
  // The oracle: whole tenths of a second counted in integers from the report's own CPU time, in
  // microseconds (the kernel's resolution): the least number of tenths at least twice it.
  const long long twice_us = std::llround(2e6 * j["limits"]["derived_from"]["cpu_seconds"].get<double>());
  const long long tenths = std::max(1LL, (twice_us + 99999) / 100000);
  EXPECT_DOUBLE_EQ(limit, static_cast<double>(tenths) / 10);
  const std::string text = read_file(report), key = "\"time_seconds\": ";
  const std::size_t at = text.find(key) + key.size();
  EXPECT_LE(text.find(',', at) - at, 4u) << text.substr(at, 24);  // "0.3", never 0.30000000000000004
  EXPECT_EQ(j["limits"]["time_limit_from"], "derived");
  EXPECT_EQ(j["limits"]["derived_from"]["solution"], setter);
  double slowest_lower_bound = 0;  // over the folders whose solutions may not get TLE
  for (const auto& s : j["solutions"])
    if (s["expected"] != "time_limit_exceeded")
      slowest_lower_bound = std::max(slowest_lower_bound, s["slowest_cpu_seconds"].get<double>());
  EXPECT_EQ(j["limits"]["derived_from"]["cpu_seconds"], slowest_lower_bound);
  EXPECT_EQ(j["limits"]["memory_bytes"], 64 << 20);
  EXPECT_EQ(j["summary"]["solutions"], 8);
  EXPECT_EQ(j["summary"]["as_expected"], 7);
  ASSERT_EQ(j["solutions"].size(), 8u);
  for (const auto& s : j["solutions"]) {
    const std::string name = s["name"];
    SCOPED_TRACE(name);
    const Row& row = rows[name];
    EXPECT_EQ(s["rule"], row.rule);
    EXPECT_EQ(s["as_expected"], row.result.rfind("as expected", 0) == 0);
    ASSERT_EQ(s["cases"].size(), 10u);
    double slowest = -1;
    std::string slowest_case;
    for (std::size_t k = 0; k < 10; ++k) {
      const auto& c = s["cases"][k];
      EXPECT_EQ(c["case"], "." + std::to_string(41 + k));
      EXPECT_EQ(c["verdict"].get<std::string>() + (c["close_to_limit"].get<bool>() ? "*" : ""), row.cells[k]);
      if (c["cpu_seconds"].get<double>() > slowest) {
        slowest = c["cpu_seconds"];
        slowest_case = c["case"];
      }
      EXPECT_TRUE(c["exit_status"].is_null() != c["signal"].is_null());
    }
    EXPECT_EQ(s["slowest_case"], slowest_case);
    EXPECT_EQ(s["slowest_cpu_seconds"], slowest);
    if (name == setter) {
      EXPECT_EQ(j["limits"]["derived_from"]["case"], slowest_case);
      EXPECT_NE(lines[2].find(" on " + slowest_case + ", "), std::string::npos) << lines[2];
    }
    if (name == "run_time_error/crash") {
      EXPECT_EQ(s["cases"][0]["signal_name"], "Segmentation fault");
    }
    // Which bound of the limit each gives, and the CPU time its runs were stopped at: the first
    // pass's generous bound for a lower bound, 1.5 x the limit for an upper one.
    const bool upper = name.rfind("time_limit_exceeded/", 0) == 0;
    EXPECT_EQ(s["time_limit_bound"], upper ? "upper" : "lower");
    EXPECT_DOUBLE_EQ(s["cpu_bound_seconds"].get<double>(), upper ? 1.5 * limit : 10.0);
    for (const auto& c : s["cases"]) {
      const auto& d = c["difference"];
      if (c["verdict"] != "WA") {
        EXPECT_TRUE(d.is_null()) << c;
        continue;
      }
      EXPECT_EQ(c["detail"], "line " + std::to_string(d["line"].get<long long>()) + ": read " +
                                 d["read"].get<std::string>() + ", expected " +
                                 d["expected"].get<std::string>());
      EXPECT_EQ(d["line"], 1);
    }
  }
  EXPECT_EQ(j["limits"]["derived_from"]["resolution_seconds"], 0.1);
  EXPECT_EQ(j["summary"]["exit_status"], 1);
  EXPECT_EQ(j["summary"]["line"], summary);
  // The command line as given, every argument in its place.
  const std::vector<std::string> given = j["command_line"];
  const auto sol = std::find(given.begin(), given.end(), "--solutions");
  ASSERT_NE(sol, given.end());
  EXPECT_EQ(*std::next(sol), f);
  EXPECT_EQ(list_dir(cases.path).size(), 21u);  // the cases and the report, no temporary file
}

// With a given limit: a solution within 2 x of it is warned of, and one that must exceed it and
// ends on its own under the bound it runs with is TLE, close to the limit. Each part uses a limit
// at which a loaded machine cannot change its verdicts: a burn of 30 ms of CPU time is under a
// wall-time bound of 1.4 s even with a share of 9% of a core, and 80 ms of CPU time more than its
// own to start and end leave it under the limit; a nap is not CPU time.
TEST_F(GradeFolder, AGivenLimitAndEveryoneAsExpected) {
  const std::string f = folder.path;
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "wrong_answer/wrong45", "wrong-on 45");
  add_solution(f, "accepted/burn", "burn 0.12");  // within 2 x of the 0.2 s limit: a warning
  const RunResult r = run_program(grade, folder_args(f, {"--time-limit", "0.2", "-j", "10"}), cases.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 6u) << r.out;
  EXPECT_EQ(lines[0], "time limit 0.2 s, as given");
  EXPECT_EQ(lines[5], "3 of 3 solutions as expected; time limit 0.2 s");
  std::map<std::string, Row> rows = matrix(r.out);
  EXPECT_EQ(rows["accepted/burn"].result.rfind("as expected; slowest .", 0), 0u)
      << rows["accepted/burn"].result;
  EXPECT_NE(rows["accepted/burn"].result.find("within 2 × of the limit"), std::string::npos);
  EXPECT_EQ(rows["accepted/fast"].result, "as expected");

  // Wall time over 2 x 2 + 1 s, under the bound of 2 x 1.5 x 2 + 1 s it runs with.
  TempDir slow;
  add_solution(slow.path, "time_limit_exceeded/nap", "nap 6");
  const RunResult n = run_program(grade,
                                  {"--allow-read", solution, "--solutions", slow.path, "--dir", cases.path,
                                   "--time-limit", "2", "-j", "10"},
                                  cases.path);
  EXPECT_EQ(n.status, 0) << n.out << n.err;
  rows = matrix(n.out);
  EXPECT_EQ(rows["time_limit_exceeded/nap"].cells, all("TLE*"));
  EXPECT_EQ(rows["time_limit_exceeded/nap"].result.rfind("as expected; .41 close to the limit", 0), 0u)
      << rows["time_limit_exceeded/nap"].result;
}

TEST_F(GradeFolder, SetupErrorsRunNothing) {
  TempDir pids;
  const std::string f = folder.path;
  add_solution(f, "accepted/fast", "ok " + pids.path);
  TempDir broken;
  make_tiny_cases(broken.path);
  std::remove((broken.path + "/.50.out").c_str());
  struct R {
    const char* what;
    std::function<void()> make;  // what goes wrong in the folder
    std::vector<std::string> args;
    std::string err;
  };
  const R table[] = {
      {"an unknown subfolder", [f] { std::filesystem::create_directory(f + "/slow"); }, folder_args(f),
       "grade_case: unknown subfolder slow/ of " + f +
           " (the subfolders are accepted, rejected, wrong_answer, time_limit_exceeded, run_time_error, "
           "brute_force, memory_limit_exceeded, or those that submissions.yaml names)\n"},
      {"no solution that may not get TLE, to derive the limit from",
       [f] {
         std::filesystem::remove_all(f + "/accepted");
         std::filesystem::remove_all(f + "/wrong_answer");
         add_solution(f, "time_limit_exceeded/spin", "spin");
       },
       folder_args(f),
       "grade_case: no solution that may not get TLE (accepted/, wrong_answer/, run_time_error/) to derive "
       "the "
       "time limit from (give --time-limit)\n"},
      {"an answer file missing, in a folder grading",
       [f] {
         std::filesystem::remove_all(f + "/time_limit_exceeded");
         add_solution(f, "accepted/fast", "ok");
       },
       {"--allow-read", solution, "--solutions", f, "--dir", broken.path},
       "grade_case: case .50 has no answer file: " + broken.path + "/.50.out is missing\n"},
      {"an answer file missing, for a command",
       [] {},
       {"--dir", broken.path, solution, "ok", pids.path},
       "grade_case: case .50 has no answer file: " + broken.path + "/.50.out is missing\n"},
      {"a command as well",
       [] {},
       {"--allow-read", solution, "--solutions", f, solution},
       "grade_case: --solutions takes no COMMAND ('"},
      {"no solutions, and what was skipped",
       [f] {
         std::filesystem::remove_all(f);
         std::filesystem::create_directories(f + "/accepted");
         write_file(f + "/accepted/notes.txt", "notes\n");
       },
       folder_args(f),
       "grade_case: no solutions in " + f +
           " (sources or executable files in its subfolders)\nskipped accepted/notes.txt: not executable\n"},
  };
  for (const R& row : table) {
    SCOPED_TRACE(row.what);
    row.make();
    const RunResult r = run_program(grade, row.args, cases.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(without_notes(r.err).substr(0, row.err.size()), row.err);
    EXPECT_EQ(marked(pids.path), std::vector<int>{});  // nothing ran
    if (std::string(row.what) == "an unknown subfolder") std::filesystem::remove(f + "/slow");
  }
}

// A program of the folder that cannot be started here is its own row, not graded, with why; the
// others are graded and the status is 1.
TEST_F(GradeFolder, AProgramThatCannotStartHereIsNotGraded) {
  const std::string f = folder.path, report = cases.path + "/r.json";
  add_solution(f, "accepted/fast", "ok");
  const std::string bad = f + "/wrong_answer/bad";
  struct R {
    const char* what;
    std::function<void()> make;
    std::string why;
  };
  const R table[] = {
      {"its interpreter missing",
       [bad] {
         std::filesystem::create_directories(std::filesystem::path(bad).parent_path());
         write_file(bad, "#!/nonexistent/sh\n");
         chmod(bad.c_str(), 0755);
       },
       "its interpreter /nonexistent/sh is not an executable file"},
      {"not a program",
       [bad] {
         write_file(bad, "echo hi\n");
         chmod(bad.c_str(), 0755);
       },
       "not a program (neither a binary nor a script that starts with #!)"},
      {"a script saved with CR LF line ends",
       [bad] {
         write_file(bad, "#!/bin/sh\r\necho hi\r\n");
         chmod(bad.c_str(), 0755);
       },
       "its #! line ends in CR LF (a CR would be part of the interpreter's name or argument)"},
      {"a truncated binary",
       [bad] {
         write_file(bad, read_file(solution).substr(0, 200));
         chmod(bad.c_str(), 0755);
       },
       "a truncated binary"},
  };
  for (const R& row : table) {
    SCOPED_TRACE(row.what);
    row.make();
    const RunResult r = run_program(grade,
                                    {"--allow-read", solution, "--solutions", f, "--dir", cases.path,
                                     "--time-limit", "1", "--report", report},
                                    cases.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(matrix(r.out)["accepted/fast"].result, "as expected") << r.out;
    EXPECT_NE(r.out.find("    " + row.why + "\n"), std::string::npos) << r.out;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    ASSERT_EQ(j["solutions"].size(), 2u);
    const auto& s = j["solutions"][1];
    EXPECT_EQ(s["name"], "wrong_answer/bad");
    EXPECT_EQ(s["result"], "not graded");
    EXPECT_EQ(s["build"]["errors"], row.why);
    EXPECT_EQ(s["cases"].size(), 0u);
  }
}

// On a terminal, standard error shows a progress line (solutions and cases done, the one
// running), rewritten in place; standard output, a file here, gets none of it.
TEST_F(GradeFolder, AProgressLineOnATerminalOnly) {
  const std::string f = folder.path, out = cases.path + "/matrix.txt";
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "wrong_answer/wrong45", "wrong-on 45");
  // Standard error on the terminal, standard output into a file.
  const TerminalRun t = run_on_terminal(grade, folder_args(f), {}, out);
  const std::string& seen = t.seen;
  EXPECT_TRUE(WIFEXITED(t.ws) && WEXITSTATUS(t.ws) == 0) << t.ws;
  EXPECT_NE(seen.find("\r\x1b[K[0/2 solutions, 0/20 cases] accepted/fast"), std::string::npos) << seen;
  EXPECT_NE(seen.find("[1/2 solutions, 14/20 cases] wrong_answer/wrong45"), std::string::npos) << seen;
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\x1b[K");  // erased at the end
  const std::string matrix = read_file(out);
  EXPECT_EQ(matrix.find('\x1b'), std::string::npos);
  EXPECT_EQ(after_first_pass(matrix).size(), 5u) << matrix;
}

// The result is coloured where standard output is a terminal (green as expected, red not), and
// not with NO_COLOR set, nor on a pipe (the other tests' outputs hold no escape at all).
TEST_F(GradeFolder, ColoursOnATerminalOnly) {
  const std::string f = folder.path;
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "accepted/wrong", "wrong-on 45");
  for (const char* no_color : {static_cast<const char*>(nullptr), "1"}) {
    SCOPED_TRACE(no_color == nullptr ? "colours" : "NO_COLOR=1");
    const TerminalRun t = run_on_terminal(grade, folder_args(f, {"--time-limit", "2"}), [no_color] {
      if (no_color != nullptr) setenv("NO_COLOR", no_color, 1);
    });
    const std::string& seen = t.seen;
    const bool green = seen.find("\x1b[32mas expected\x1b[0m") != std::string::npos;
    const bool red = seen.find("\x1b[31mexpected OK on all, got WA on .45\x1b[0m") != std::string::npos;
    EXPECT_EQ(green, no_color == nullptr) << seen;
    EXPECT_EQ(red, no_color == nullptr) << seen;
    EXPECT_NE(seen.find("expected OK on all, got WA on .45"), std::string::npos) << seen;
  }
}

// The report of a single command holds the printed verdicts and figures, and the summary names
// the slowest case the report shows.
TEST_F(GradeFolder, TheReportOfACommand) {
  const std::string report = folder.path + "/r.json";
  const RunResult r = run_program(
      grade, {"--dir", cases.path, "--report", report, "-j", "5", solution, "wrong-on", "47"}, cases.path);
  EXPECT_EQ(r.status, 1);
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["mode"], "command");
  EXPECT_EQ(j["limits"]["time_limit_from"], "default");
  EXPECT_TRUE(j["limits"]["derived_from"].is_null());
  ASSERT_EQ(j["solutions"].size(), 1u);
  const auto& s = j["solutions"][0];
  EXPECT_EQ(s["name"], nlohmann::json::array({solution, "wrong-on", "47"}));  // the arguments as given
  EXPECT_EQ(s["result"], "9 of 10 cases OK");
  EXPECT_TRUE(s["expected"].is_null());
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 11u);
  double slowest = -1;
  for (const auto& c : s["cases"])
    slowest = std::max(slowest, c["cpu_seconds"].get<double>());
  EXPECT_EQ(s["slowest_cpu_seconds"], slowest);
  for (const auto& c : s["cases"]) {
    const std::string label = c["case"];
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.rfind(label, 0) == 0; });
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(line->substr(5, 3), c["verdict"].get<std::string>() == "OK" ? "OK " : "WA ");
    EXPECT_EQ(c["verdict"], label == ".47" ? "WA" : "OK");
  }
  char figures[64];
  std::snprintf(figures, sizeof figures, "%.2f s", s["slowest_cpu_seconds"].get<double>());
  EXPECT_EQ(lines[10], "9 of 10 cases OK; slowest " + s["slowest_case"].get<std::string>() + ", " + figures);
}

// A command whose program cannot start still has its record: the report says why, with no
// case, and the grading fails with the reason on standard error (exit status 2), as a folder's
// solution that cannot start is its own row.
TEST_F(GradeFolder, TheReportOfACommandThatCannotStart) {
  const std::string report = folder.path + "/r.json", truncated = folder.path + "/truncated";
  write_file(truncated,
             "\x7f"
             "ELF");
  chmod(truncated.c_str(), 0755);
  struct Row {
    std::string program, why;
  };
  const Row table[] = {{truncated, "a truncated binary"}, {"no-such-program-here", "not found on PATH"}};
  for (const Row& row : table) {
    SCOPED_TRACE(row.program);
    const RunResult r =
        run_program(grade, {"--dir", cases.path, "--report", report, row.program, "x"}, cases.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(without_notes(r.err), "grade_case: cannot run '" + row.program + "': " + row.why + "\n");
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    EXPECT_EQ(j["mode"], "command");
    EXPECT_EQ(j["summary"]["exit_status"], 2);
    ASSERT_EQ(j["solutions"].size(), 1u);
    EXPECT_EQ(j["solutions"][0]["name"], nlohmann::json::array({row.program, "x"}));
    EXPECT_EQ(j["solutions"][0]["result"], "cannot start: " + row.why);
    EXPECT_TRUE(j["solutions"][0]["cases"].empty());
    EXPECT_TRUE(j["confinement"]["confined"].get<bool>());  // the sandbox was built: its record is true
  }
}

// Why, under a row that is not as expected: the first case of each verdict with its reason (the RE's
// status and first line of standard error); the report holds that standard error once escaped, by
// JSON alone.
TEST_F(GradeFolder, WhyUnderTheRowAndStandardErrorAsItWas) {
  const std::string f = folder.path, report = cases.path + "/r.json";
  add_solution(f, "accepted/complains", "complain");
  add_solution(f, "accepted/wrong", "wrong-on 47");
  const RunResult r =
      run_program(grade, folder_args(f, {"--time-limit", "2", "-j", "10", "--report", report}), cases.path);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_NE(lines[2].find("expected OK on all, got RE on all ten"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "    RE on .41: exit status 3: grade_solution: a line on standard error");
  EXPECT_NE(lines[4].find("expected OK on all, got WA on .47"), std::string::npos) << lines[4];
  EXPECT_EQ(lines[5].rfind("    WA on .47: line 1: read \"", 0), 0u) << lines[5];
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  const auto& c = j["solutions"][0]["cases"][0];
  EXPECT_EQ(c["stderr"], "grade_solution: a line on standard error\nand another\n");
  EXPECT_EQ(c["detail"], "exit status 3: grade_solution: a line on standard error");
}

// A solution that passes every check but whose exec fails (a script whose interpreter is a script
// with a missing interpreter) is its own row, and the others are still graded; the status is 2.
TEST_F(GradeFolder, ASolutionThatCannotStartIsItsOwnRow) {
  const std::string f = folder.path, report = cases.path + "/r.json";
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "wrong_answer/wrong45", "wrong-on 45");
  chmod(f.c_str(), 0755);  // the interpreter reachable by a root grader's run users
  write_file(f + "/inner.sh", "#!/nonexistent/sh\n");
  chmod((f + "/inner.sh").c_str(), 0755);
  write_file(f + "/wrong_answer/nested", "#!" + f + "/inner.sh\n");
  chmod((f + "/wrong_answer/nested").c_str(), 0755);
  const RunResult r = run_program(grade,
                                  {"--allow-read", solution, "--allow-read", f, "--solutions", f, "--dir",
                                   cases.path, "--time-limit", "1", "--report", report},
                                  cases.path);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  std::map<std::string, Row> rows = matrix(r.out);
  EXPECT_EQ(rows["accepted/fast"].result, "as expected");
  EXPECT_EQ(rows["wrong_answer/wrong45"].result, "as expected");
  EXPECT_NE(r.out.find("cannot start: No such file or directory"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 of 3 solutions as expected"), std::string::npos) << r.out;
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  ASSERT_EQ(j["solutions"].size(), 3u);
  const auto& nested = j["solutions"][1];  // by name within wrong_answer/
  EXPECT_EQ(nested["name"], "wrong_answer/nested");
  EXPECT_EQ(nested["result"], "cannot start: No such file or directory");
  EXPECT_EQ(nested["as_expected"], false);
  EXPECT_EQ(nested["cases"].size(), 0u);
}

// Under a derived limit, a solution of time_limit_exceeded/ that cannot start bounds nothing: the
// limit stands, its row says why it did not run, the others are graded; the status is 2.
TEST_F(GradeFolder, AnUpperBoundThatCannotStartBoundsNothing) {
  const std::string f = folder.path, report = cases.path + "/r.json";
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "wrong_answer/wrong45", "wrong-on 45");
  write_file(f + "/inner.sh", "#!/nonexistent/sh\n");
  chmod((f + "/inner.sh").c_str(), 0755);
  std::filesystem::create_directories(f + "/time_limit_exceeded");
  write_file(f + "/time_limit_exceeded/nested", "#!" + f + "/inner.sh\n");
  chmod((f + "/time_limit_exceeded/nested").c_str(), 0755);
  const RunResult r = run_program(grade, folder_args(f, {"--allow-read", f, "--report", report}), cases.path);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out.find("no time limit"), std::string::npos) << r.out;
  std::map<std::string, Row> rows = matrix(r.out);
  EXPECT_EQ(rows["accepted/fast"].result, "as expected");
  EXPECT_EQ(rows["wrong_answer/wrong45"].result, "as expected");
  EXPECT_NE(r.out.find("2 of 3 solutions as expected; time limit "), std::string::npos) << r.out;
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["limits"]["time_limit_from"], "derived");
  ASSERT_EQ(j["solutions"].size(), 3u);
  EXPECT_EQ(j["solutions"][2]["name"], "time_limit_exceeded/nested");
  EXPECT_EQ(j["solutions"][2]["result"], "cannot start: No such file or directory");
}

// Within a folder, solutions run and are reported in name order; the matrix's cells stand under
// the header's case labels whatever the names' lengths; with -j the cases end in any order but
// are shown and reported in case order. A given limit needs no accepted/ folder.
TEST_F(GradeFolder, NameOrderCaseOrderAndAlignedColumns) {
  const std::string f = folder.path, report = cases.path + "/r.json";
  add_solution(f, "wrong_answer/zeta", "wrong-on 50");
  add_solution(f, "wrong_answer/a_much_longer_name_than_the_others", "reverse");
  add_solution(f, "wrong_answer/mid", "wrong-on 45");
  const RunResult r =
      run_program(grade, folder_args(f, {"--time-limit", "2", "-j", "10", "--report", report}), cases.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = after_first_pass(r.out);
  ASSERT_EQ(lines.size(), 6u) << r.out;
  const std::string& header = lines[1];
  const std::vector<std::string> names = {"wrong_answer/a_much_longer_name_than_the_others",
                                          "wrong_answer/mid", "wrong_answer/zeta"};
  const std::vector<int> wrong = {41, 45, 50};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(names[k]);
    const std::string& row = lines[2 + k];
    EXPECT_EQ(row.rfind(names[k] + " ", 0), 0u) << row;
    for (int t = 41; t <= 50; ++t) {
      const std::size_t at = header.find("." + std::to_string(t));
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(row.substr(at, 2), t == wrong[k] ? "WA" : "OK") << row;
      EXPECT_EQ(row[at - 1], ' ');
    }
  }
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  ASSERT_EQ(j["solutions"].size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(j["solutions"][k]["name"], names[k]);
    for (std::size_t c = 0; c < 10; ++c)
      EXPECT_EQ(j["solutions"][k]["cases"][c]["case"], "." + std::to_string(41 + c));
  }
}

// A command's report: the cases in case order though they ended in reverse, what a stopped run
// was stopped for, and a summary that counts one solution and no expectation.
TEST_F(GradeFolder, TheReportOfACommandInCaseOrderWithWhatStoppedIt) {
  const std::string report = folder.path + "/r.json";
  const RunResult rev = run_program(
      grade, {"--dir", cases.path, "--report", report, "-j", "10", solution, "reverse"}, cases.path);
  EXPECT_EQ(rev.status, 1);
  // Printed as they end: .41 sleeps over 2 s longer than .50, a margin that holds on a loaded
  // machine, where cases 40 ms apart may swap.
  const std::string printed = "\n" + rev.out;
  EXPECT_LT(printed.find("\n.50 "), printed.find("\n.41 ")) << rev.out;
  nlohmann::json j = nlohmann::json::parse(read_file(report));
  ASSERT_EQ(j["solutions"][0]["cases"].size(), 10u);
  for (std::size_t c = 0; c < 10; ++c) {
    EXPECT_EQ(j["solutions"][0]["cases"][c]["case"], "." + std::to_string(41 + c));
    EXPECT_TRUE(j["solutions"][0]["cases"][c]["stopped_for"].is_null());
  }
  EXPECT_EQ(j["solutions"][0]["cases"][0]["verdict"], "WA");
  EXPECT_EQ(j["summary"]["solutions"], 1);
  EXPECT_TRUE(j["summary"]["as_expected"].is_null());
  EXPECT_EQ(j["summary"]["exit_status"], 1);  // as the grader's own status
  EXPECT_EQ(j["summary"]["line"].get<std::string>().rfind("9 of 10 cases OK; slowest .", 0), 0u)
      << j["summary"];
  const RunResult spin = run_program(
      grade, {"--dir", cases.path, "--report", report, "-j", "10", "--time-limit", "0.2", solution, "spin"},
      cases.path);
  EXPECT_EQ(spin.status, 1);
  j = nlohmann::json::parse(read_file(report));
  for (const auto& c : j["solutions"][0]["cases"]) {
    EXPECT_EQ(c["verdict"], "TLE");
    EXPECT_EQ(c["stopped_for"], "time");
  }
}

// submissions.yaml: a glob that adds a requirement, one that leaves a solution out of the time
// limit, and the errors of a malformed file or an unknown verdict, with their lines.
TEST_F(GradeFolder, SubmissionsYaml) {
  const std::string f = folder.path;
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "accepted/slow", "burn 0.3");
  add_solution(f, "wrong_answer/wrong45", "wrong-on 45");
  add_solution(f, "run_time_error/slow", "burn 0.3");  // left out by its folder's own key
  write_file(f + "/submissions.yaml",
             "# what the folders do not say\n"
             "accepted/slow:\n"
             "  use_for_time_limit: false\n"
             "run_time_error:\n"
             "  use_for_time_limit: false\n"
             "\"{wrong_answer,rejected}/*\":\n"
             "  required: [TLE]\n");
  const RunResult r = run_program(grade, folder_args(f), cases.path);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::vector<std::string> lines = after_first_pass(r.out);
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0].rfind("time limit 0.1 s: slowest ", 0), 0u) << lines[0];  // not from accepted/slow
  EXPECT_EQ(lines[0].find("slow on"), std::string::npos) << lines[0];
  std::map<std::string, Row> rows = matrix(r.out);
  EXPECT_EQ(rows["accepted/slow"].cells, all("TLE"));  // graded under the limit it did not set
  EXPECT_EQ(rows["accepted/slow"].result.rfind("expected OK on all, got TLE on all ten", 0), 0u);
  EXPECT_EQ(rows["run_time_error/slow"].cells, all("TLE"));
  EXPECT_EQ(rows["run_time_error/slow"].result.rfind("expected only OK, RE, got TLE on all ten", 0), 0u);
  EXPECT_NE(r.out.find("some WA; some TLE"), std::string::npos) << r.out;
  EXPECT_EQ(rows["wrong_answer/wrong45"].result, "expected some TLE, got OK on 9, WA on 1");
  // A folder's key with a trailing slash is the folder's own key all the same.
  write_file(f + "/submissions.yaml",
             "accepted/slow:\n  use_for_time_limit: false\nrun_time_error/:\n  use_for_time_limit: false\n");
  const RunResult slash = run_program(grade, folder_args(f), cases.path);
  EXPECT_EQ(matrix(slash.out)["run_time_error/slow"].cells, all("TLE")) << slash.out;
  struct Bad {
    const char* text;
    std::string err;
  };
  const Bad bad[] = {
      {"accepted/*: [unclosed\n", "grade_case: " + f + "/submissions.yaml:2:1: "},  // where the input ends
      {"accepted/*:\n  permitted: [AC, XX]\n",
       "grade_case: " + f +
           "/submissions.yaml:2:19: unknown verdict 'XX' in permitted (AC, WA, TLE, RTE, MLE, OLE)\n"},
      {"accepted/*: 3\n",
       "grade_case: " + f + "/submissions.yaml:1:13: the entry of 'accepted/*' must be a map\n"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    write_file(f + "/submissions.yaml", b.text);
    const RunResult e = run_program(grade, folder_args(f), cases.path);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(without_notes(e.err).substr(0, b.err.size()), b.err);
  }
}

// The derived limit's upper bound: a solution that must get TLE and is fast leaves no limit, a
// setup error that names it, with nothing printed after it.
TEST_F(GradeFolder, NoLimitFitsBothBounds) {
  const std::string f = folder.path, report = cases.path + "/r.json";
  add_solution(f, "accepted/burn", "burn 0.05");
  add_solution(f, "time_limit_exceeded/not_slow", "ok");
  const RunResult r = run_program(grade, folder_args(f, {"--report", report}), cases.path);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  // The report holds what ran, and the row that broke the bounds says why; a line says what to do.
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  ASSERT_EQ(j["solutions"].size(), 2u);
  EXPECT_EQ(j["solutions"][1]["result"].get<std::string>().rfind("no time limit: no time limit fits: ", 0),
            0u);
  EXPECT_EQ(
      split_lines(r.err).back(),
      "grade_case: give --time-limit, or move time_limit_exceeded/not_slow out of time_limit_exceeded/, or "
      "give it use_for_time_limit: false in submissions.yaml");
  EXPECT_EQ(
      r.err.rfind("grade_case: no time limit fits: time_limit_exceeded/not_slow must exceed it, and its "
                  "slowest case, .",
                  0),
      0u)
      << r.err;
  EXPECT_EQ(split_lines(r.out).back().rfind("time_limit_exceeded/not_slow ", 0), 0u)
      << r.out;  // its row last
}

// With no solution that may not get TLE able to run (it does not compile), the limit cannot be
// derived: the first pass's rows are shown and reported all the same, with why and what to do.
TEST_F(GradeFolder, AFailedDerivationStillReports) {
  const std::string f = folder.path, report = cases.path + "/r.json";
  TempDir cache;
  write_file(f + "/dummy", "");
  std::filesystem::create_directories(f + "/accepted");
  write_file(f + "/accepted/broken.c", "int main(void) { return x; }\n");
  add_solution(f, "time_limit_exceeded/spin", "spin");
  const std::string dir = cache.path;
  const RunResult r = run_program(grade, folder_args(f, {"--report", report}), cases.path,
                                  [dir] { setenv("GRADE_CASE_CACHE", dir.c_str(), 1); });
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  const std::vector<std::string> lines = after_first_pass(r.out);
  ASSERT_GE(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[1], "skipped dummy: not in a subfolder");
  EXPECT_EQ(lines[2], "no time limit derived; the first pass, under 10 s:");
  EXPECT_EQ(lines[4].rfind("accepted/broken.c ", 0), 0u) << lines[4];
  EXPECT_EQ(lines[4].substr(lines[4].size() - 13), "compile error");
  EXPECT_EQ(r.err,
            "grade_case: cannot derive the time limit: no solution that may not get TLE could run\n"
            "grade_case: give --time-limit, or make one of them build and start\n");
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  ASSERT_EQ(j["solutions"].size(), 1u);
  EXPECT_EQ(j["solutions"][0]["result"], "compile error");
  EXPECT_EQ(j["limits"]["time_limit_from"], "derived");
  EXPECT_TRUE(j["limits"]["derived_from"].is_null());
}

// Names from the folder are escaped like any byte from outside: one line per row, no escape
// sequence reaches the terminal.
TEST_F(GradeFolder, NamesWithControlBytesAreEscaped) {
  const std::string f = folder.path;
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "wrong_answer/bad\x1b[31mname\nsplit", "wrong-on 45");
  write_file(f + "/accepted/notes \x1b[0m.txt", "notes\n");
  const RunResult r = run_program(grade, folder_args(f), cases.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("wrong_answer/bad\\x1b[31mname\\nsplit "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("skipped accepted/notes \\x1b[0m.txt: not executable\n"), std::string::npos) << r.out;
  EXPECT_EQ(after_first_pass(r.out).size(), 6u) << r.out;
}

// UTF-8 names are shown as they are, and the columns still line up (a character is a column);
// a byte that is not UTF-8 is escaped; the report holds the name once escaped, by JSON.
TEST_F(GradeFolder, Utf8NamesAsTheyAre) {
  const std::string f = folder.path, report = cases.path + "/r.json";
  add_solution(f, "accepted/mod\xc3\xa8le", "ok");
  add_solution(f, "accepted/plain_", "ok");
  add_solution(f, "accepted/bad\xff", "ok");
  const RunResult r =
      run_program(grade, folder_args(f, {"--time-limit", "2", "-j", "10", "--report", report}), cases.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 6u) << r.out;
  EXPECT_EQ(lines[2].rfind("accepted/bad\\xff  ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("accepted/mod\xc3\xa8le   OK on all", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("accepted/plain_   OK on all", 0), 0u) << lines[4];
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["solutions"][1]["name"], "accepted/mod\xc3\xa8le");
}

// The report's confinement says what every run had: the allowlist's groups (sessions only with a
// namespace), the Landlock rights handled (device ioctls from ABI 5), a session of its own, the
// runs' own users as root, and what could not be had.
TEST_F(GradeFolder, TheReportSaysHowRunsWereConfined) {
  const std::string report = folder.path + "/r.json";
  for (const bool groups : {false, true}) {
    std::vector<std::string> args = {"--dir", cases.path, "--report", report, solution, "ok"};
    if (groups) args.insert(args.begin(), "--no-namespace");
    const RunResult r = run_program(grade, args, cases.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json c = nlohmann::json::parse(read_file(report))["confinement"];
    const auto calls = c["allowed_calls"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "memory"), calls.end());
    const bool ns = c["pid_namespace"].get<bool>();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "sessions") != calls.end(), ns);
    const auto rights = c["landlock_handled"].get<std::vector<std::string>>();
    const int abi = c["landlock_abi"].is_null() ? 0 : c["landlock_abi"].get<int>();
    EXPECT_EQ(std::find(rights.begin(), rights.end(), "read_file") != rights.end(), abi >= 1);
    EXPECT_EQ(std::find(rights.begin(), rights.end(), "ioctl_dev") != rights.end(), abi >= 5);
    EXPECT_EQ(std::find(rights.begin(), rights.end(), "scope_signal") != rights.end(), abi >= 6);
    EXPECT_EQ(c["own_session"], true);
    const auto not_had = c["not_had"].get<std::vector<std::string>>();
    const bool user_note =
        std::find(not_had.begin(), not_had.end(),
                  "not root: every run has the grader's user, not one of its own") != not_had.end();
    if (geteuid() == 0) {
      EXPECT_EQ(c["run_users_from"], 60000);
      EXPECT_FALSE(user_note);
    } else {
      EXPECT_TRUE(c["run_users_from"].is_null());
      EXPECT_TRUE(user_note);
    }
  }
}

// A name of 230 bytes is never cut: the time limit's line holds it whole, names its folder and
// ends before the header starts; the row and the report hold it whole too.
TEST_F(GradeFolder, ALongNameIsNeverCut) {
  const std::string f = folder.path, report = cases.path + "/r.json";
  const std::string name = "accepted/" + std::string(230, 'n');
  add_solution(f, name, "ok");
  const RunResult r = run_program(grade, folder_args(f, {"--report", report}), cases.path);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::size_t first_pass = 0;
  const std::vector<std::string> lines = after_first_pass(r.out, &first_pass);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(first_pass, 1u) << r.out;
  EXPECT_NE(r.out.find("first pass: " + name + ", slowest ."), std::string::npos) << r.out;
  EXPECT_EQ(lines[0].rfind("time limit 0.1 s: slowest " + name + " on .", 0), 0u) << lines[0];
  const std::string end = " s, × 2";
  EXPECT_EQ(lines[0].substr(lines[0].size() - end.size()), end) << lines[0];
  EXPECT_EQ(lines[1].rfind("solution ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind(name + "  ", 0), 0u) << lines[2];
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["limits"]["derived_from"]["solution"], name);
  EXPECT_EQ(j["solutions"][0]["name"], name);
}

// The bound each solution runs with, and what submissions.yaml adds: a solution that must get
// TLE runs to 1.5 x the limit (so its wall-time bound is 2 x 1.5 x the limit plus 1 s), the
// others to the limit; a rule of `permitted` alone can be met; RTE is the format's name for RE;
// a solution outside the default folders expects no folder (null); an empty file is valid.
TEST_F(GradeFolder, BoundsAndTheRulesOfSubmissionsYaml) {
  const std::string f = folder.path, report = cases.path + "/r.json";
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "time_limit_exceeded/spin", "spin");
  add_solution(f, "extra/alone", "ok");
  add_solution(f, "extra/crash", "crash");
  write_file(f + "/submissions.yaml",
             "extra/alone:\n  permitted: [AC]\nextra/crash:\n  permitted: [RTE]\n  required: [RTE]\n");
  const RunResult r =
      run_program(grade, folder_args(f, {"--time-limit", "1", "-j", "10", "--report", report}), cases.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  struct Want {
    const char* name;
    double wall_bound;
    nlohmann::json expected;
  };
  const Want want[] = {
      {"accepted/fast", 2 * 1 + 1, "accepted"},
      {"extra/alone", 2 * 1 + 1, nullptr},
      {"extra/crash", 2 * 1 + 1, nullptr},
      {"time_limit_exceeded/spin", 2 * 1 * 1.5 + 1, "time_limit_exceeded"},
  };
  ASSERT_EQ(j["solutions"].size(), 4u);
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    const auto s = std::find_if(j["solutions"].begin(), j["solutions"].end(),
                                [&w](const nlohmann::json& one) { return one["name"] == w.name; });
    ASSERT_NE(s, j["solutions"].end());
    EXPECT_DOUBLE_EQ((*s)["wall_bound_seconds"].get<double>(), w.wall_bound);
    EXPECT_EQ((*s)["expected"], w.expected);
    EXPECT_EQ((*s)["as_expected"], true) << (*s)["result"];
  }
  std::filesystem::remove_all(f + "/extra");
  write_file(f + "/submissions.yaml", "");
  const RunResult empty = run_program(grade, folder_args(f, {"--time-limit", "1", "-j", "10"}), cases.path);
  EXPECT_EQ(empty.status, 0) << empty.out << empty.err;
  EXPECT_EQ(without_notes(empty.err), "");
}

// A case's standard error in the report: null for an OK case whatever it wrote; for one that
// fails, its last 4 KiB (not its first), escaped, and an RE's detail ends with the first line,
// escaped. Standard error is held to the output limit as standard output is.
TEST_F(GradeFolder, StandardErrorInTheReport) {
  const std::string report = cases.path + "/r.json";
  // Case 41 writes a first line with a tab, 6,000 bytes of digits and "END", then exits 3; the
  // others write a line and pass.
  const std::string talker =
      "read n; echo $n; if [ $n = 41 ]; then printf 'first\\tline\\n' >&2; i=0; "
      "while [ $i -lt 600 ]; do printf 0123456789 >&2; i=$((i+1)); done; printf END >&2; exit 3; fi; "
      "echo chatter >&2";
  const RunResult r = run_program(
      grade, {"--dir", cases.path, "--report", report, "--", "/bin/sh", "-c", talker}, cases.path);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  const auto& cs = j["solutions"][0]["cases"];
  ASSERT_EQ(cs.size(), 10u);
  EXPECT_EQ(cs[0]["verdict"], "RE");
  EXPECT_EQ(cs[0]["detail"], "exit status 3: first\\tline");
  const std::string tail = cs[0]["stderr"];
  EXPECT_EQ(tail.size(), 4096u);
  EXPECT_EQ(tail.substr(tail.size() - 13), "0123456789END");
  EXPECT_EQ(tail.find("first"), std::string::npos);
  for (std::size_t k = 1; k < 10; ++k) {
    EXPECT_EQ(cs[k]["verdict"], "OK");
    EXPECT_TRUE(cs[k]["stderr"].is_null()) << cs[k]["stderr"];
  }
  // 50,000 bytes of standard error past a 10 KiB output limit (unconfined: no file size limit
  // ends it first), then a nap the polls see it in.
  const std::string flood = "read n; echo $n; if [ $n = 41 ]; then head -c 50000 /dev/zero >&2; sleep 3; fi";
  const RunResult o = run_program(grade,
                                  {"--dir", cases.path, "--output-limit", "0.01", "--no-confine", "--report",
                                   report, "--", "/bin/sh", "-c", flood},
                                  cases.path);
  EXPECT_EQ(o.status, 1) << o.out << o.err;
  const nlohmann::json k = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(k["solutions"][0]["cases"][0]["verdict"], "OLE");
  EXPECT_EQ(k["solutions"][0]["cases"][0]["stopped_for"], "output");
  EXPECT_EQ(k["solutions"][0]["cases"][1]["verdict"], "OK");
}

// The upper bounds of a derived limit: a must-TLE solution that goes past the wall-time bound
// (a nap, no CPU time) bounds it as well as one over the CPU limit; one with
// `use_for_time_limit: false` bounds nothing, even when it is fast (it is then only not as
// expected, not a setup error).
TEST_F(GradeFolder, UpperBoundsOfADerivedLimit) {
  const std::string f = folder.path;
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "time_limit_exceeded/nap", "nap 5");
  const RunResult r = run_program(grade, folder_args(f, {"-j", "10"}), cases.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(without_notes(r.err), "");
  add_solution(f, "time_limit_exceeded/fast_too", "ok");
  write_file(f + "/submissions.yaml", "time_limit_exceeded/fast_too:\n  use_for_time_limit: false\n");
  // A limit of 1 s (a whole second as the resolution): fast_too is OK on every case within the
  // wall-time bound of 4 s, however loaded the machine, and the nap of 5 s is still over it.
  const RunResult n = run_program(grade, folder_args(f, {"-j", "10", "--time-resolution", "1"}), cases.path);
  EXPECT_EQ(n.status, 1) << n.out << n.err;
  EXPECT_EQ(without_notes(n.err), "");
  std::map<std::string, Row> rows = matrix(n.out);
  EXPECT_EQ(rows["time_limit_exceeded/fast_too"].result, "expected some TLE, got OK on all ten");
  EXPECT_EQ(rows["time_limit_exceeded/nap"].result.rfind("as expected", 0), 0u);
}

// The solutions of the first pass are judged again under the derived limit: a nap of 2 s uses
// no CPU time, so it sets no limit, but it is over the wall-time bound of the limit derived
// (2 x 0.1 + 1 s): TLE, though the first pass's bound let it end.
TEST_F(GradeFolder, TheFirstPassIsJudgedAgainUnderTheLimit) {
  const std::string f = folder.path;
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "accepted/napper", "nap 2");
  const RunResult r = run_program(grade, folder_args(f, {"-j", "10"}), cases.path);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  std::map<std::string, Row> rows = matrix(r.out);
  EXPECT_EQ(rows["accepted/napper"].cells, all("TLE"));
  EXPECT_EQ(rows["accepted/fast"].result, "as expected");
}

// Cases past the ten are graded like them: a folder of twelve (.51 and .52 added) gives, in
// command mode and in folder mode, the verdicts of the ten graded alone and of the two graded
// apart (--cases), in case order; the matrix has a column a case and the summary counts twelve.
TEST_F(GradeFolder, TwelveCasesAreTheTenAndTheTwoGradedApart) {
  for (const int t : {51, 52}) {
    write_file(cases.path + "/." + std::to_string(t) + ".in", std::to_string(t) + "\n");
    write_file(cases.path + "/." + std::to_string(t) + ".out", std::to_string(t) + "\n");
  }
  TempDir out;
  const std::string report = out.path + "/r.json";
  // Every solution's (case, verdict) pairs of one grading's report.
  auto verdicts_of = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--report", report});
    const RunResult r = run_program(grade, args, cases.path);
    EXPECT_LE(r.status, 1) << r.out << r.err;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> by_solution;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    for (const auto& s : j["solutions"])
      for (const auto& c : s["cases"])
        by_solution[s["name"].dump()].push_back({c["case"], c["verdict"]});
    return std::make_pair(by_solution, r.out);
  };
  auto joined = [](auto a, const auto& b) {
    for (const auto& [name, v] : b)
      a[name].insert(a[name].end(), v.begin(), v.end());
    return a;
  };
  const std::vector<std::string> command = {"--dir", cases.path, solution, "wrong-on", "52"};
  std::vector<std::string> ten = command, two = command;
  ten.insert(ten.begin(), {"--cases", ".41,.42,.43,.44,.45,.46,.47,.48,.49,.50"});
  two.insert(two.begin(), {"--cases", ".52,.51"});
  const auto [all, all_out] = verdicts_of(command);
  EXPECT_EQ(all, joined(verdicts_of(ten).first, verdicts_of(two).first));
  ASSERT_EQ(all.size(), 1U) << all_out;
  ASSERT_EQ(all.begin()->second.size(), 12U);
  EXPECT_EQ(all.begin()->second.back(), (std::pair<std::string, std::string>{".52", "WA"}));
  EXPECT_NE(all_out.find("11 of 12 cases OK"), std::string::npos) << all_out;

  const std::string f = folder.path;
  add_solution(f, "accepted/fast", "ok");
  add_solution(f, "wrong_answer/wrong52", "wrong-on 52");
  const auto [rows, rows_out] = verdicts_of(folder_args(f, {"--time-limit", "1", "-j", "6"}));
  const auto ten_rows = verdicts_of(
      folder_args(f, {"--time-limit", "1", "--cases", ".41,.42,.43,.44,.45,.46,.47,.48,.49,.50"}));
  const auto two_rows = verdicts_of(folder_args(f, {"--time-limit", "1", "--cases", ".51,.52"}));
  EXPECT_EQ(rows, joined(ten_rows.first, two_rows.first));
  const std::map<std::string, Row> m = matrix(rows_out);
  ASSERT_EQ(m.count("wrong_answer/wrong52"), 1U) << rows_out;
  EXPECT_EQ(m.at("wrong_answer/wrong52").cells.size(), 12U);
  EXPECT_EQ(m.at("wrong_answer/wrong52").cells.back(), "WA");
  EXPECT_EQ(m.at("wrong_answer/wrong52").result, "as expected") << rows_out;
  EXPECT_EQ(m.at("accepted/fast").result, "as expected") << rows_out;
  // The two alone: the wrong answer's folder still holds, on the one case that shows it.
  EXPECT_EQ(matrix(two_rows.second).at("wrong_answer/wrong52").cells, (std::vector<std::string>{"OK", "WA"}));
}
