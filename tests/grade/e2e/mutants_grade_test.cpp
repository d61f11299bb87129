// grade_case --mutants on a small accepted solution (tests/grade/fixtures/mutants/sum.c) and ten tiny
// cases that have a planted weakness (no input holds anything but numbers), in both ways of
// running: the score, the one survivor, the kills per case and the smallest set exactly; the
// equivalent and duplicate mutants not scored; the mutant that loops at the end of its input
// killed by TLE on every case; the one that does not compile counted. Then --min-score, the
// original that is not OK (no report), a source that does not build, an ending signal while
// building and while running, the progress line on a terminal only, standard output that cannot
// be written, and the options as a table. Last, the setter's marks (--equivalent) on a second
// fixture, tests/grade/fixtures/mutants/marked.c: the score without them and with them, the warnings, the
// report's lists and the page; and marks files that stop the grading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bounds.h"
#include "grade_support.h"
#include "page_support.h"

namespace {

const std::string grade = GRADE_CASE_EXE;
const std::string fixture = MUTANTS_FIXTURE_DIR "/sum.c";

// Cases of three kinds: .42 one number, .43 no number at all, the others three numbers.
void make_cases(const std::string& dir) {
  for (int t = 41; t <= 50; ++t) {
    const bool one = t == 42, none = t == 43;
    write_file(dir + "/." + std::to_string(t) + ".in", one ? "4\n" : none ? "" : "1 2 3\n");
    write_file(dir + "/." + std::to_string(t) + ".out", one ? "4 1\n" : none ? "none\n" : "6 3\n");
  }
}

struct Mode {
  const char* name;
  std::vector<std::string> options;
};
const Mode modes[] = {{"namespaces", {}}, {"process_groups", {"--no-namespace"}}};

class GradeMutants : public testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    make_cases(cases.path);
    chmod(out.path.c_str(), 0755);  // as root the builds' own users read the sources there
  }

  RunResult run(std::vector<std::string> args) {
    for (const std::string& o : GetParam().options)
      args.push_back(o);
    const std::string t = tmp.path;
    return run_program(grade, args, cases.path, [t] { setenv("TMPDIR", t.c_str(), 1); });
  }

  TempDir cases, tmp, out;
};

TEST_P(GradeMutants, ScoreSurvivorAndSmallestSet) {
  const std::string report = out.path + "/report.json";
  const RunResult r =
      run({"--mutants", fixture, "--dir", cases.path, "-j", "6", "--time-limit", "1", "--report", report});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string expected =
      "time limit 1 s, as given\n"
      "the ten cases kill 22 of 23 mutants (95.6%), 0 of them by the sanitizer build; 4 equivalent, 1 did "
      "not "
      "compile\n"
      "survivors (1):\n" +
      fixture + ":8:33  > → >=  (reached, same answers: line 8 runs on 10 of 10 cases)\n" +
      "      for (long x; scanf(\"%ld\", &x) > 0;) {\n"  // its source line, indented
      "case  kills  alone\n"
      ".41      17      0\n"
      ".42      17      1\n"
      ".43      10      3\n"
      ".44      17      0\n"
      ".45      17      0\n"
      ".46      17      0\n"
      ".47      17      0\n"
      ".48      17      0\n"
      ".49      17      0\n"
      ".50      17      0\n"
      "fewest cases that kill every killed mutant: .41 .42 .43 (3 of 10, every subset tried)\n"
      "cases that kill nothing the others do not: .41 .44 .45 .46 .47 .48 .49 .50\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress line on a pipe: " << r.err;
  EXPECT_TRUE(list_dir(tmp.path).empty()) << "the builds are removed";

  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["mode"], "mutants");
  const nlohmann::json& m = j["mutants"];
  std::vector<std::string> status;
  for (const auto& rec : m["records"])
    status.push_back(rec["status"]);
  const std::vector<std::string> expected_status = {
      "killed",    "killed",     "equivalent", "killed", "killed", "duplicate", "survived",     "killed",
      "killed",    "killed",     "killed",     "killed", "killed", "killed",    "not compiled", "killed",
      "duplicate", "equivalent", "equivalent", "killed", "killed", "killed",    "duplicate",    "killed",
      "killed",    "duplicate",  "killed",     "killed", "killed", "killed",    "equivalent",   "killed"};
  EXPECT_EQ(status, expected_status);
  // `sum, count` swapped among printf's arguments passes each in the register of its own type
  // as before: the same binary.
  EXPECT_EQ(m["records"][30]["operator"], "swap");
  EXPECT_EQ(m["records"][30]["after"], "count, sum");
  // Duplicates are scored as the first mutant of their binary: `!(c)` and `<=` are one.
  EXPECT_EQ(m["records"][5]["same_as"], 4);
  EXPECT_EQ(m["records"][5]["verdicts"], nullptr);
  // `> 0` made `!= 0` reads on at the end of its input for ever: TLE on every case, within the limit.
  EXPECT_EQ(m["records"][8]["after"], "!=");
  EXPECT_EQ(m["records"][8]["verdicts"], nlohmann::json(std::vector<std::string>(10, "TLE")));
  for (const auto& c : j["solutions"][0]["cases"])
    EXPECT_EQ(c["verdict"], "OK");
  // `%=` on a double does not compile, and the compiler's reason is kept.
  EXPECT_EQ(m["records"][14]["after"], "%=");
  EXPECT_NE(m["records"][14]["message"].get<std::string>().find("error"), std::string::npos);
  EXPECT_EQ(m["score"]["killed"], 22);
  EXPECT_EQ(m["score"]["scored"], 23);
  EXPECT_EQ(m["score"]["duplicates"], 4);
  EXPECT_EQ(m["matrix"]["rows"].size(), 23u);
  EXPECT_EQ(m["matrix"]["rows"][4], 7);  // the survivor's row
  EXPECT_EQ(m["matrix"]["verdicts"][4], nlohmann::json(std::vector<std::string>(10, "OK")));
  EXPECT_EQ(m["minimal_set"], nlohmann::json({".41", ".42", ".43"}));
}

// A derived limit of the mutants is a multiple of --time-resolution, from the original's slowest
// case, and the report says which.
TEST_P(GradeMutants, TheResolutionOfTheDerivedLimit) {
  const std::string report = out.path + "/resolution.json";
  const RunResult r = run(
      {"--mutants", fixture, "--dir", cases.path, "-j", "6", "--time-resolution", "0.5", "--report", report});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["limits"]["time_limit_from"], "derived");
  EXPECT_EQ(j["limits"]["derived_from"]["resolution_seconds"], 0.5);
  const double limit = j["limits"]["time_seconds"].get<double>();
  EXPECT_DOUBLE_EQ(limit, 0.5 * std::round(limit / 0.5)) << limit;
  // It comes from the original's slowest case: the least multiple at least twice that case's time.
  const nlohmann::json& original = j["solutions"][0];
  double slowest = 0;
  for (const auto& c : original["cases"])
    slowest = std::max(slowest, c["cpu_seconds"].get<double>());
  const nlohmann::json& from = j["limits"]["derived_from"];
  EXPECT_EQ(from["cpu_seconds"], slowest);
  EXPECT_EQ(from["cpu_seconds"], original["slowest_cpu_seconds"]);
  EXPECT_EQ(from["case"], original["slowest_case"]);
  const long long twice_us = std::llround(2e6 * slowest), step_us = 500000;
  EXPECT_EQ(std::llround(limit * 1e6), std::max(1LL, (twice_us + step_us - 1) / step_us) * step_us);
}

TEST_P(GradeMutants, MinScore) {
  const std::vector<std::string> args = {"--mutants", fixture, "--dir",        cases.path,
                                         "-j",        "6",     "--time-limit", "0.5"};
  std::vector<std::string> above = args, below = args;
  above.insert(above.end(), {"--min-score", "95.6"});
  below.insert(below.end(), {"--min-score", "95.7"});
  EXPECT_EQ(run(above).status, 0);
  EXPECT_EQ(run(below).status, 1);
}

TEST_P(GradeMutants, OriginalNotOkIsASetupError) {
  write_file(cases.path + "/.45.out", "6 4\n");
  const std::string report = out.path + "/report.json";
  const RunResult r = run({"--mutants", fixture, "--dir", cases.path, "-j", "6", "--report", report});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(without_notes(r.err),
            "grade_case: the original is not OK on .45: WA line 1: read \"6 3\", expected \"6 4\"\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(list_dir(tmp.path).empty());
  EXPECT_TRUE(list_dir(out.path).empty());  // a grading that stops writes no report
}

TEST_P(GradeMutants, SourceThatDoesNotBuild) {
  write_file(out.path + "/bad.c", "int main(void) { return missing; }\n");
  const RunResult r = run({"--mutants", out.path + "/bad.c", "--dir", cases.path});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(without_notes(r.err).rfind("grade_case: the original " + out.path + "/bad.c does not build: ", 0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
  EXPECT_TRUE(list_dir(tmp.path).empty());
}

// The processes whose working folder (with `runs`: whose first argument) lies under folder: the
// compilers work in the build folders, and the runs are started as a built binary's path.
std::vector<int> under(const std::string& folder, bool runs = false) {
  std::vector<int> pids;
  for (const std::string& name : list_dir("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    char cwd[4096] = {};
    const ssize_t n = readlink(("/proc/" + name + "/cwd").c_str(), cwd, sizeof cwd - 1);
    std::string arg0;
    const int fd = open(("/proc/" + name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buf[4096];
      const ssize_t k = read(fd, buf, sizeof buf - 1);
      if (k > 0) arg0.assign(buf, strnlen(buf, static_cast<std::size_t>(k)));
      close(fd);
    }
    const bool works_there =
        n > 0 && std::string(cwd, static_cast<std::size_t>(n)).rfind(folder + "/", 0) == 0;
    const bool started_there = arg0.rfind(folder + "/", 0) == 0;
    if ((started_there || (!runs && works_there)) && process_running(std::stoi(name)))
      pids.push_back(std::stoi(name));
  }
  return pids;
}

// An ending signal while the mutants are built, and while they run: the grader ends by it, with
// no compiler and no run left and its build folder removed.
TEST_P(GradeMutants, EndingSignalStopsEverything) {
  for (const bool building : {true, false}) {
    SCOPED_TRACE(building ? "building" : "running");
    TempDir fresh;  // the builds' folder is made in it, and the compilers must leave nothing there
    chmod(fresh.path.c_str(), 0755);  // as root the builds' own users enter it
    const std::string t = fresh.path;
    std::vector<std::string> args = {"--mutants", fixture, "--dir",        cases.path,
                                     "-j",        "2",     "--time-limit", "1"};
    for (const std::string& o : GetParam().options)
      args.push_back(o);
    bool seen = false;
    const RunResult r = run_program(
        grade, args, cases.path, [t] { setenv("TMPDIR", t.c_str(), 1); },
        [&](int pid) {
          const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
          while (!seen && std::chrono::steady_clock::now() < end) {
            std::vector<std::string> f = list_dir(t);
            f.erase(
                std::remove_if(f.begin(), f.end(),
                               [](const std::string& n) { return n.rfind("grade_case-mutants-", 0) != 0; }),
                f.end());
            if (!f.empty()) {
              const std::string builds = t + "/" + f[0];
              seen = building ? !list_dir(builds).empty() : !under(builds, true).empty();
            }
            if (!seen) usleep(1000);
          }
          kill(pid, SIGTERM);
        });
    EXPECT_TRUE(seen);
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_TRUE(list_dir(t).empty());
    std::vector<int> left = under(t);  // killed, but a loaded machine can take a moment to end them
    for (int round = 0; round < 1000 && !left.empty(); ++round) {
      usleep(10000);
      left = under(t);
    }
    EXPECT_EQ(left, std::vector<int>{});
  }
}

// Twelve cases (.51 two numbers, .52 none) are the ten and the two graded apart: each scored
// mutant's row of verdicts over the twelve is its row over the ten, then over the two; the kill
// analysis and the score line take all twelve.
TEST_P(GradeMutants, TwelveCasesAreTheTenAndTheTwoGradedApart) {
  write_file(cases.path + "/.51.in", "5 5\n");
  write_file(cases.path + "/.51.out", "10 2\n");
  write_file(cases.path + "/.52.in", "");
  write_file(cases.path + "/.52.out", "none\n");
  const std::string report = out.path + "/report.json";
  // The original's row counts the cases it ran on.
  auto graded = [&](std::vector<std::string> more, const std::string& original_row) {
    std::vector<std::string> args = {"--mutants", fixture,        "--dir", cases.path, "-j",
                                     "6",         "--time-limit", "1",     "--report", report};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const nlohmann::json whole = nlohmann::json::parse(read_file(report));
    EXPECT_EQ(whole["solutions"][0]["result"], original_row);
    return std::make_pair(whole["mutants"], r.out);
  };
  const auto [all, out_all] = graded({}, "12 of 12 cases OK");
  const auto ten = graded({"--cases", ".41,.42,.43,.44,.45,.46,.47,.48,.49,.50"}, "10 of 10 cases OK").first;
  const auto two = graded({"--cases", ".51,.52"}, "2 of 2 cases OK").first;
  ASSERT_EQ(all["cases"].size(), 12U);
  EXPECT_EQ(all["cases"][11], ".52");
  ASSERT_EQ(all["matrix"]["rows"], ten["matrix"]["rows"]);
  ASSERT_EQ(all["matrix"]["rows"], two["matrix"]["rows"]);
  for (std::size_t k = 0; k < all["matrix"]["rows"].size(); ++k) {
    nlohmann::json joined = ten["matrix"]["verdicts"][k];
    for (const auto& v : two["matrix"]["verdicts"][k])
      joined.push_back(v);
    EXPECT_EQ(all["matrix"]["verdicts"][k], joined) << "row " << k;
  }
  EXPECT_EQ(all["minimal_set_by"], "every subset");
  EXPECT_NE(out_all.find("the 12 cases kill "), std::string::npos) << out_all;
  EXPECT_NE(out_all.find(" of 12, every subset tried)"), std::string::npos) << out_all;
}

INSTANTIATE_TEST_SUITE_P(Ways, GradeMutants, testing::ValuesIn(modes),
                         [](const testing::TestParamInfo<Mode>& i) { return std::string(i.param.name); });

TEST(GradeMutantsProgress, OnATerminalOnly) {
  TempDir cases, tmp;
  make_cases(cases.path);
  const std::string out = tmp.path + "/out.txt";
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // standard error on the terminal, standard output into a file
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0 || setenv("TMPDIR", tmp.path.c_str(), 1) != 0) _exit(126);
    execl(grade.c_str(), grade.c_str(), "--mutants", fixture.c_str(), "--dir", cases.path.c_str(), "-j", "6",
          "--time-limit", "0.5", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  char buf[4096];
  for (ssize_t k; (k = read(terminal, buf, sizeof buf)) > 0;)  // EIO once the grader has ended
    seen.append(buf, static_cast<std::size_t>(k));
  close(terminal);
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
  for (const char* step : {"\r\x1b[K[built 1/33]", "\r\x1b[K[built 33/33]", "\r\x1b[K[the original]",
                           "\r\x1b[K[ran 0/23 mutants, 0 killed]", "\r\x1b[K[ran 22/23 mutants, 21 killed]"})
    EXPECT_NE(seen.find(step), std::string::npos) << step << " in " << seen;
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\x1b[K");  // erased at the end
  const std::string printed = read_file(out);
  EXPECT_EQ(printed.find('\x1b'), std::string::npos);
  EXPECT_NE(printed.find("the ten cases kill 22 of 23 mutants"), std::string::npos) << printed;
}

// Standard output that cannot be written: the grading still ends, its report is still written,
// and the status says the grader failed.
TEST(GradeMutantsOutput, StandardOutputClosed) {
  TempDir cases, tmp, out;
  make_cases(cases.path);
  const std::string report = out.path + "/report.json";
  const std::string t = tmp.path;
  const RunResult r = run_program(
      grade,
      {"--mutants", fixture, "--dir", cases.path, "-j", "6", "--time-limit", "0.5", "--report", report},
      cases.path, [t] {
        setenv("TMPDIR", t.c_str(), 1);
        close(1);
      });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(without_notes(r.err), "grade_case: cannot write standard output: Bad file descriptor\n");
  EXPECT_EQ(nlohmann::json::parse(read_file(report))["mutants"]["score"]["killed"], 22);
  EXPECT_TRUE(list_dir(tmp.path).empty());
}

// What the hunt's reader of bounds says of a text: the usage error quotes it.
std::string bounds_error(const std::string& text) {
  hunt::HuntBounds b;
  return hunt::parse_bounds(text, b).value_or("(no fault)");
}

TEST(GradeMutantsOptions, UsageErrors) {
  TempDir cases;
  make_cases(cases.path);
  const struct {
    std::vector<std::string> args;
    std::string err;  // the first line
  } rows[] = {
      {{"--mutants", fixture, "true"}, "grade_case: --mutants takes no COMMAND ('true')"},
      {{"--mutants", fixture, "--solutions", cases.path},
       "grade_case: --mutants and --solutions do not go together"},
      {{"--mutants", cases.path + "/.41.in"},
       "grade_case: --mutants takes a C or C++ source (C: .c; C++: .cpp .cc .cxx .c++ .C), not " +
           cases.path + "/.41.in"},
      {{"--mutants", cases.path + "/a.py"},
       "grade_case: --mutants takes a C or C++ source (C: .c; C++: .cpp .cc .cxx .c++ .C), not " +
           cases.path + "/a.py"},
      {{"--mutants", cases.path + "/gone.c"},
       "grade_case: cannot read " + cases.path + "/gone.c: No such file or directory"},
      {{"--mutants", fixture, "--compile", "c++=g++ -o {binary} {source}"},
       "grade_case: bad --compile 'c++=g++ -o {binary} {source}' (LANG=COMMAND, LANG one of c, cpp, "
       "python3, java, rust, go, pascal, javascript, bash, sh, kotlin, ruby, lua, perl, fortran, prolog, "
       "awk)"},
      {{"--mutants", fixture, "--compile", "go=go build"},
       "grade_case: bad --compile 'go=go build': name the sources ({files} or {main}) and the program "
       "({binary})"},
      {{"--mutants", fixture, "--compile", "haskell=ghc"},
       "grade_case: bad --compile 'haskell=ghc' (LANG=COMMAND, LANG one of c, cpp, python3, java, rust, "
       "go, pascal, javascript, bash, sh, kotlin, ruby, lua, perl, fortran, prolog, awk)"},
      {{"--mutants", fixture, "--compile", "c=no-such-cc -O2"},
       "grade_case: no-such-cc is not on PATH (needed to build C, for " + fixture + ")"},
      {{"--mutants", fixture, "--min-score", "101"},
       "grade_case: bad --min-score '101' (percent, above 0 to 100)"},
      {{"--equivalent", cases.path + "/.41.in", "true"},
       "grade_case: --equivalent marks mutants: it goes with --mutants only"},
      {{"--mutants", fixture, "--equivalent", ""}, "grade_case: empty marks file name ''"},
      {{"--hunt", "true"},
       "grade_case: --hunt looks for cases that kill mutants: it goes with --mutants only"},
      {{"--mutants", fixture, "--hunt-seconds", "5"},
       "grade_case: --hunt-inputs, --hunt-seconds, --hunt-seed, --hunt-bounds and --hunt-into go with "
       "--hunt"},
      {{"--mutants", fixture, "--hunt-inputs", "5"},
       "grade_case: --hunt-inputs, --hunt-seconds, --hunt-seed, --hunt-bounds and --hunt-into go with "
       "--hunt"},
      {{"--mutants", fixture, "--hunt", "--hunt-inputs", "0"},
       "grade_case: bad --hunt-inputs '0' (1 to 1000000)"},
      {{"--mutants", fixture, "--hunt", "--hunt-inputs", "2.5"},
       "grade_case: bad --hunt-inputs '2.5' (1 to 1000000)"},
      {{"--mutants", fixture, "--hunt", "--hunt-bounds", "n=0"},
       "grade_case: bad --hunt-bounds 'n=0': " + bounds_error("n=0")},
      {{"--mutants", fixture, "--hunt", "--hunt-bounds", "n=10,k=3"},
       "grade_case: bad --hunt-bounds 'n=10,k=3': " + bounds_error("n=10,k=3")},
      {{"--mutants", fixture, "--hunt", "--hunt-seconds", "0"},
       "grade_case: bad --hunt-seconds '0' (seconds, 0.1 to 86400)"},
      {{"--mutants", fixture, "--hunt", "--hunt-seed", "-1"},
       "grade_case: bad --hunt-seed '-1' (a whole number, 0 to 999999999999999999)"},
      {{"--mutants", fixture, "--dir", cases.path, "--hunt", "--hunt-into", cases.path + "/.41.in"},
       "grade_case: cannot write the hunt's cases into " + cases.path + "/.41.in: not a folder"},
      {{"--mutants", fixture, "--dir", cases.path, "--hunt", "--hunt-into", cases.path + "/.41.in/new"},
       "grade_case: cannot write the hunt's cases into " + cases.path + "/.41.in/new: Not a directory"},
  };
  for (const auto& row : rows) {
    const RunResult r = run_program(grade, row.args, cases.path);
    EXPECT_EQ(r.status, 2) << row.err;
    EXPECT_EQ(split_lines(r.err).at(0), row.err);
  }
}

// A tiny accepted solution of the cases below, which print nothing: its mutants `ZERO + 1` and
// `ZERO - 1` are killed (RE), the other four (`/ 1`, `% 1`, `* 2`, `* 0`) are equivalent.
const char tiny_score[] = "the ten cases kill 2 of 2 mutants (100.0%); 4 equivalent, 0 did not compile\n";

struct Tiny {
  TempDir cases, src, tmp;
  Tiny() {
    chmod(src.path.c_str(), 0755);    // as root the builds' own users read the sources (some rows
    chmod(cases.path.c_str(), 0755);  // keep them among the cases: Landlock still hides those)
    for (int t = 41; t <= 50; ++t) {
      write_file(cases.path + "/." + std::to_string(t) + ".in", "");
      write_file(cases.path + "/." + std::to_string(t) + ".out", "");
    }
  }
  RunResult grade_it(const std::string& source, std::vector<std::string> more) const {
    std::vector<std::string> args = {"--mutants", source, "--dir",        cases.path,
                                     "-j",        "6",    "--time-limit", "1"};
    args.insert(args.end(), more.begin(), more.end());
    const std::string t = tmp.path;
    return run_program(grade, args, cases.path, [t] { setenv("TMPDIR", t.c_str(), 1); });
  }
};

// The original and its mutants are built confined as every build is: the headers of the source's
// folder of solutions are read (its own, or the one above accepted/ unless the cases are there),
// a header elsewhere (above a folder of another name, in a folder of no one's, among the cases)
// is not, unless with --no-confine.
TEST(GradeMutantsBuild, ConfinedAsEveryBuild) {
  Tiny t;
  TempDir elsewhere;
  chmod(elsewhere.path.c_str(), 0755);
  const struct {
    const char* what;
    std::string root;  // the source's folder is root/folder
    std::string folder;
    std::string header;   // the folder of h.h
    std::string include;  // how the source names it
    std::vector<std::string> more;
    bool builds;
  } rows[] = {
      {"its own folder", t.src.path, "accepted", t.src.path + "/accepted", "h.h", {}, true},
      {"the folder above a default subfolder", t.src.path, "accepted", t.src.path, "../h.h", {}, true},
      {"the folder above another folder", t.src.path, "mine", t.src.path, "../h.h", {}, false},
      {"another folder", t.src.path, "accepted", elsewhere.path, elsewhere.path + "/h.h", {}, false},
      {"another folder, not confined",
       t.src.path,
       "accepted",
       elsewhere.path,
       elsewhere.path + "/h.h",
       {"--no-confine"},
       true},
      {"the cases' folder", t.src.path, "accepted", t.cases.path, t.cases.path + "/h.h", {}, false},
      {"its own folder, below the cases'",
       t.cases.path,
       "accepted",
       t.cases.path + "/accepted",
       "h.h",
       {},
       true},
      {"the folder above, the cases'", t.cases.path, "accepted", t.cases.path, "../h.h", {}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::create_directories(row.root + "/" + row.folder);
    write_file(row.header + "/h.h", "#define ZERO 0\n");
    const std::string source = row.root + "/" + row.folder + "/tiny.c";
    write_file(source, "#include \"" + row.include + "\"\nint main(void) { return ZERO * 1; }\n");
    const RunResult r = t.grade_it(source, row.more);
    if (row.builds) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find(tiny_score), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.status, 2) << r.out;
      EXPECT_EQ(without_notes(r.err).rfind("grade_case: the original " + source + " does not build: ", 0), 0u)
          << r.err;
      EXPECT_NE(r.err.find("h.h"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(list_dir(t.tmp.path).empty());
    unlink((row.header + "/h.h").c_str());
  }
}

// --compile cpp=... is the command of the original and of every mutant, in both of its forms; the
// report holds the command every text was built by.
TEST(GradeMutantsBuild, CompileCommandAppliesToTheMutants) {
  Tiny t;
  TempDir out;
  const std::string source = t.src.path + "/tiny.cpp", report = out.path + "/report.json";
  write_file(source, "int main() { return ZERO * 1; }\n");
  const RunResult none = t.grade_it(source, {});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(without_notes(none.err).rfind("grade_case: the original " + source + " does not build: ", 0), 0u)
      << none.err;
  for (const char* command : {"cpp=g++ -DZERO=0", "cpp=g++ -DZERO=0 {files} -o {binary}"}) {
    SCOPED_TRACE(command);
    const RunResult r = t.grade_it(source, {"--compile", command, "--report", report});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(tiny_score), std::string::npos) << r.out;
    const nlohmann::json m = nlohmann::json::parse(read_file(report))["mutants"];
    unlink(report.c_str());
    EXPECT_EQ(m["language"], "cpp");
    std::vector<std::string> argv = m["compile"];
    ASSERT_EQ(argv.size(), 7u);
    EXPECT_EQ(argv[0].substr(argv[0].rfind('/') + 1), "g++");
    argv.erase(argv.begin());
    EXPECT_EQ(argv, (std::vector<std::string>{"-iquote", std::filesystem::canonical(t.src.path).string(),
                                              "-DZERO=0", "tiny.cpp", "-o", "{binary}"}));
  }
}

}  // namespace

// --equivalent: the setter's marks on tests/grade/fixtures/mutants/marked.c, graded on empty cases where
// four of its nine mutants survive. Three marks name survivors (one by the source's name as given,
// one with -> and no reason) and come out of the score; one names a duplicate of a killed mutant,
// which stays killed and scored and is warned of; two match nothing (a line that moved, another
// file) and are warned of. The report lists each marked mutant with its reason, the unmatched and
// the wrongly marked; the page shows the marked among the survivors.
TEST(GradeMutantsMarks, MarkedSurvivorsLeaveTheScore) {
  Tiny t;
  TempDir out;
  const std::string source = MUTANTS_FIXTURE_DIR "/marked.c";
  const std::string marks = out.path + "/marks.txt", report = out.path + "/report.json",
                    page = out.path + "/page.html";
  write_file(marks,
             "# marks of marked.c\n"
             "marked.c:7:9  > → >=  # c is EOF here, never above 'a'\n"
             "\n" +
                 source +
                 ":7:9 > -> ==\n"
                 "marked.c:7:23  1 → 2  # any status but 0 is RE alike\n"
                 "marked.c:7:9  > → <=  # wrong: the same program as a killed one\n"
                 "marked.c:6:9  > → >=  # a line that moved\n"
                 "other.c:7:9  > → ==\n");
  const RunResult plain = t.grade_it(source, {"--min-score", "50"});  // a score equal to it is not below it
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("the ten cases kill 4 of 8 mutants (50.0%), 0 of them by the sanitizer build; 0 "
                           "equivalent, 0 did not compile\n"
                           "survivors (4):\n"),
            std::string::npos)
      << plain.out;

  const RunResult r =
      t.grade_it(source, {"--equivalent", marks, "--report", report, "--html", page, "--min-score", "80"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("the ten cases kill 4 of 5 mutants (80.0%), 0 of them by the sanitizer build; 0 "
                       "equivalent, 0 did not compile\n"
                       "3 marked equivalent by " +
                       marks +
                       ", not scored; 2 marks match no mutant; 1 marked mutant is killed\n"
                       "survivors (1):\n" +
                       source + ":7:23  1 → 0  (reached, same answers: line 7 runs on 10 of 10 cases)\n"),
            std::string::npos)
      << r.out;
  const std::vector<std::string> warnings = {
      marks + ":7: no mutant of " + source + " matches this mark (marked.c:6:9  > → >=)",
      marks + ":8: no mutant of " + source + " matches this mark (other.c:7:9  > → ==)",
      marks + ":6: mutant 3 (" + source +
          ":7:9  > → <=) is marked equivalent, but .41 .42 .43 .44 .45 .46 .47 .48 .49 .50 kill it (as "
          "mutant "
          "1, the same program): it stays in the score"};
  std::string expected_err;
  for (const std::string& w : warnings)
    expected_err += "grade_case: warning: " + w + "\n";
  EXPECT_EQ(without_notes(r.err), expected_err);

  const nlohmann::json m = nlohmann::json::parse(read_file(report))["mutants"];
  EXPECT_EQ(m["score"]["killed"], 4);
  EXPECT_EQ(m["score"]["scored"], 5);
  EXPECT_EQ(m["score"]["marked"], 3);
  EXPECT_EQ(m["score"]["percent"], 80.0);
  std::vector<std::string> status;
  for (const auto& rec : m["records"])
    status.push_back(rec["status"]);
  EXPECT_EQ(status, (std::vector<std::string>{"killed", "killed", "duplicate", "marked", "marked", "killed",
                                              "marked", "survived", "killed"}));
  const nlohmann::json& rec = m["records"];
  EXPECT_EQ(rec[3]["mark"],
            (nlohmann::json{{"line", 2}, {"reason", "c is EOF here, never above 'a'"}, {"via", nullptr}}));
  EXPECT_EQ(rec[4]["mark"], (nlohmann::json{{"line", 4}, {"reason", nullptr}, {"via", nullptr}}));
  EXPECT_EQ(rec[6]["mark"]["line"], 5);
  EXPECT_EQ(rec[2]["mark"]["line"], 6);  // the duplicate's own mark
  EXPECT_EQ(rec[0]["mark"]["via"], 3);   // and the mutant graded in its place took it
  EXPECT_EQ(rec[3]["verdicts"], nlohmann::json(std::vector<std::string>(10, "OK")));  // the marked ran
  EXPECT_EQ(rec[7]["mark"], nullptr);
  EXPECT_EQ(m["matrix"]["rows"], nlohmann::json({1, 2, 6, 8, 9}));
  EXPECT_EQ(m["marks"]["file"], marks);
  EXPECT_EQ(m["marks"]["unmatched"], (nlohmann::json{{{"line", 7}, {"mark", "marked.c:6:9  > → >="}},
                                                     {{"line", 8}, {"mark", "other.c:7:9  > → =="}}}));
  EXPECT_EQ(m["marks"]["marked_but_killed"],
            (nlohmann::json{
                {{"line", 6},
                 {"id", 3},
                 {"same_as", 1},
                 {"killed_by", {".41", ".42", ".43", ".44", ".45", ".46", ".47", ".48", ".49", ".50"}}}}));
  EXPECT_EQ(m["marks"]["warnings"], nlohmann::json(warnings));

  const std::string html = read_file(page);
  EXPECT_EQ(page::count_of(html, "<li class=\"survivor\">"), 1u);
  EXPECT_EQ(page::count_of(html, "<li class=\"survivor marked\">"), 3u);
  EXPECT_NE(html.find("<b class=\"mark\">marked equivalent</b>: c is EOF here, never above &#39;a&#39;"),
            std::string::npos);
  EXPECT_NE(html.find("; 3 marked equivalent by <code>"), std::string::npos);
}

// A marks file that is not one stops the grading before anything is built: the first line that is
// not a mark, where and why (with how many more there are), or why the file cannot be read.
TEST(GradeMutantsMarks, BadMarksFile) {
  Tiny t;
  TempDir out;
  const std::string source = MUTANTS_FIXTURE_DIR "/marked.c";
  const std::string one = out.path + "/one.txt", two = out.path + "/two.txt";
  write_file(one, "# fine\nmarked.c:7:9  > → >=\nmarked.c:x:9  > → >=\n");
  write_file(two, "marked.c:7  > → >=\nmarked.c:7:9  > >=\nmarked.c:7:9  → >=\n");
  const struct {
    std::string file, err;
  } rows[] = {
      {one, "grade_case: " + one + ":3:10: bad line 'x' (a whole number from 1)\n"},
      {two, "grade_case: " + two +
                ":1:11: no column after the line (FILE:LINE:COL) (and 2 more lines that are not marks)\n"},
      {out.path + "/gone.txt",
       "grade_case: cannot read " + out.path + "/gone.txt: No such file or directory\n"},
      {out.path, "grade_case: cannot read " + out.path + ": Is a directory\n"},
  };
  for (const auto& row : rows) {
    const RunResult r = t.grade_it(source, {"--equivalent", row.file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(list_dir(t.tmp.path).empty());
  }
}
