// grade_case --problem on the small packages of fixtures/packages/: the layout (sample then
// secret, groups in order, a plain folder in a group, a link inside the package, the validators'
// arguments inherited down the groups), the keys of test groups in submissions.yaml held over the
// cases they name, --cases by label, the types refused, the layout's errors, and the format's
// verdicts (over the memory limit RTE, a flood of output TLE, wall time over the limit TLE).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "grade_support.h"

namespace fs = std::filesystem;

namespace {

const std::string grade = GRADE_CASE_EXE;
const std::string packages = PACKAGES_FIXTURE_DIR;

// grade_case --problem PACKAGE with args, the report read back into `report`.
RunResult grade_package(const std::string& package, const std::vector<std::string>& args,
                        nlohmann::json& report, const TempDir& work) {
  std::vector<std::string> all = {"--problem", package, "--report", work.path + "/report.json"};
  all.insert(all.end(), args.begin(), args.end());
  const std::string cache = work.path + "/cache";
  fs::create_directories(cache);
  const RunResult r =
      run_program(grade, all, work.path, [cache] { setenv("GRADE_CASE_CACHE", cache.c_str(), 1); });
  report = nlohmann::json();
  if (fs::exists(work.path + "/report.json"))
    report = nlohmann::json::parse(read_file(work.path + "/report.json"));
  return r;
}

// A copy of a fixture package in work, links kept as links; work open to the runs' users.
std::string copy_of(const std::string& name, const TempDir& work) {
  const std::string to = work.path + "/" + name;
  fs::permissions(work.path, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  fs::copy(packages + "/" + name, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  return to;
}

const nlohmann::json* solution(const nlohmann::json& report, const std::string& name) {
  for (const nlohmann::json& s : report["solutions"])
    if (s["name"] == name) return &s;
  ADD_FAILURE() << "no solution " << name;
  return nullptr;
}

}  // namespace

// Every case in the format's order, named by its path; each with the arguments its groups give it.
TEST(PackageLayout, GroupsInOrderEachCaseWithItsGroupsSettings) {
  TempDir work;
  nlohmann::json j;
  const RunResult r = grade_package(packages + "/groups", {"-j", "4"}, j, work);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> order = {
      "sample/1",        "secret/group1/01-min", "secret/group1/02-mid",  "secret/group1/10-max",
      "secret/group2/a", "secret/group2/c",      "secret/group2/nested/b"};
  EXPECT_EQ(j["cases"].get<std::vector<std::string>>(), order);
  EXPECT_NE(
      r.out.find("cases: 1 sample/1, 2 secret/group1/01-min, 3 secret/group1/02-mid, 4 secret/group1/10-max, "
                 "5 secret/group2/a, 6 secret/group2/c, 7 secret/group2/nested/b\n"),
      std::string::npos)
      << r.out;
  using W = std::vector<std::string>;
  const std::vector<W> args = {{"space_change_sensitive"},
                               {"case_sensitive"},
                               {"case_sensitive"},
                               {"case_sensitive"},
                               {"case_sensitive", "float_absolute_tolerance", "0.5"},  // its own NAME.yaml
                               {"float_tolerance", "1e-6"},  // a link to a's files, not to its settings
                               {"float_tolerance", "1e-6"}};
  const nlohmann::json& listed = j["package"]["cases"];
  ASSERT_EQ(listed.size(), order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    SCOPED_TRACE(order[k]);
    EXPECT_EQ(listed[k]["case"], order[k]);
    EXPECT_EQ(listed[k]["output_validator_args"].get<W>(), args[k]);
    EXPECT_EQ(j["solutions"][0]["cases"][k]["case"], order[k]);
  }
  EXPECT_EQ(j["package"]["output_validator"], nullptr);
  // problem.yaml's limits, the format's default output limit, its multipliers and resolution.
  const nlohmann::json& lim = j["limits"];
  EXPECT_EQ(lim["memory_bytes"], 512LL << 20);
  EXPECT_EQ(lim["output_bytes"], 8LL << 20);
  EXPECT_EQ(lim["derived_from"]["factor"], 3);
  EXPECT_EQ(lim["derived_from"]["resolution_seconds"], 0.5);
  const double seconds = lim["time_seconds"], cpu = lim["derived_from"]["cpu_seconds"];
  EXPECT_GE(seconds + 1e-9, 3 * cpu);
  EXPECT_NEAR(seconds / 0.5, std::round(seconds / 0.5), 1e-9);
  EXPECT_EQ(lim["wall_seconds"], seconds);  // wall time over the limit is TLE
  for (const nlohmann::json& s : j["solutions"])
    EXPECT_EQ(s["as_expected"], true) << s["name"] << s["result"];
}

// Each key of the test data in submissions.yaml holds over the cases it names, and a broken one
// is not as expected: wrong_answer/group2.py is WA on secret/group2's three cases only.
TEST(PackageLayout, ATestGroupsRequirementHoldsOverItsCasesOnly) {
  struct Row {
    const char* keys;
    bool held;
    const char* result;  // a part of it when not held
  };
  const Row table[] = {
      {"  secret/group1:\n    permitted: [AC]\n  secret/group2:\n    required: [WA]\n", true, ""},
      {"  secret/group2:\n    permitted: [AC]\n", false,
       "expected OK on all under secret/group2, got WA on all 3"},
      {"  secret/group1:\n    required: [WA]\n", false,
       "expected some WA under secret/group1, got OK on all 3"},
      {"  sample:\n    required: [WA]\n", false, "under sample"},
      {"  secret/group2/a:\n    required: [WA]\n  secret/*/nested:\n    required: [WA]\n", true, ""},
      {"  secret/group1/*:\n    required: [WA]\n", false, "under secret/group1/*"},
      {"  secret:\n    required: [WA]\n", true, ""},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.keys);
    TempDir work;
    const std::string p = copy_of("groups", work);
    fs::remove_all(p + "/submissions/rejected");
    write_file(p + "/submissions/submissions.yaml", std::string("wrong_answer/group2.py:\n") + row.keys);
    nlohmann::json j;
    const RunResult r = grade_package(p, {"-j", "4"}, j, work);
    EXPECT_EQ(r.status, row.held ? 0 : 1) << r.out << r.err;
    const nlohmann::json* s = solution(j, "wrong_answer/group2.py");
    if (s == nullptr) continue;
    EXPECT_EQ((*s)["as_expected"], row.held) << (*s)["result"];
    EXPECT_NE((*s)["result"].get<std::string>().find(row.result), std::string::npos) << (*s)["result"];
  }
}

TEST(PackageLayout, CasesAreNamedByLabel) {
  TempDir work;
  nlohmann::json j;
  const RunResult r =
      grade_package(packages + "/groups", {"--cases", "secret/group2/a,sample/1,secret/group2/a"}, j, work);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(j["cases"].get<std::vector<std::string>>(),
            (std::vector<std::string>{"sample/1", "secret/group2/a"}));
  const RunResult bad = grade_package(packages + "/groups", {"--cases", "sample/1,.41"}, j, work);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--cases: '.41' at character 10 is not a case of the package"), std::string::npos)
      << bad.err;
}

// A package that is not pass-fail, or whose layout is broken, is refused with the reason, before
// anything runs.
TEST(PackageLayout, WhatCannotBeGradedIsRefusedWithTheReason) {
  struct Row {
    const char* what;
    std::function<void(const std::string& package)> change;
    const char* error;  // a part of it
  };
  const Row table[] = {
      {"interactive",
       [](const std::string& p) {
         write_file(p + "/problem.yaml", "problem_format_version: 2025-09\ntype: interactive\n");
       },
       "a problem of type interactive: grade_case grades pass-fail problems only"},
      {"scoring, legacy", [](const std::string& p) { write_file(p + "/problem.yaml", "type: scoring\n"); },
       "a problem of type scoring:"},
      {"an input without its answer",
       [](const std::string& p) { fs::remove(p + "/data/secret/group1/02-mid.ans"); },
       "case secret/group1/02-mid has no answer file"},
      {"a link out of the package",
       [](const std::string& p) {
         fs::remove(p + "/data/secret/group2/c.in");
         fs::create_symlink("/etc/hostname", p + "/data/secret/group2/c.in");
       },
       "leads out of the package"},
      {"no case", [](const std::string& p) { fs::remove_all(p + "/data"); }, "no case in "},
      {"problem.yaml a link out of its folder",
       [](const std::string& p) {
         write_file(p + "/../elsewhere.yaml", "type: pass-fail\n");
         fs::remove(p + "/problem.yaml");
         fs::create_symlink("../elsewhere.yaml", p + "/problem.yaml");
       },
       "problem.yaml: a link out of its folder"},
      {"a group's settings a FIFO",
       [](const std::string& p) {
         fs::remove(p + "/data/secret/group1/test_group.yaml");
         mkfifo((p + "/data/secret/group1/test_group.yaml").c_str(), 0644);
       },
       "test_group.yaml"},
      {"no problem.yaml", [](const std::string& p) { fs::remove(p + "/problem.yaml"); }, "problem.yaml"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    TempDir work;
    const std::string p = copy_of("groups", work);
    row.change(p);
    nlohmann::json j;
    const RunResult r = grade_package(p, {}, j, work);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(row.error), std::string::npos) << r.err;
  }
}

// The format's verdicts: a solution over the memory limit in run_time_error/, one that floods its
// output and one that sleeps in time_limit_exceeded/ are as expected, each with the finer verdict
// kept as its detail; a legacy package's limits and time multipliers.
TEST(PackageVerdicts, OverTheMemoryLimitIsRteAndAFloodOfOutputTle) {
  TempDir work;
  nlohmann::json j;
  const RunResult r = grade_package(packages + "/verdicts", {"-j", "4"}, j, work);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(j["limits"]["memory_bytes"], 64LL << 20);
  EXPECT_EQ(j["limits"]["output_bytes"], 1LL << 20);
  EXPECT_EQ(j["limits"]["derived_from"]["factor"], 5);  // legacy's time_multiplier
  EXPECT_EQ(j["limits"]["derived_from"]["resolution_seconds"], 1);
  struct Row {
    const char* name;
    const char* verdict;
    const char* detail;  // its beginning
  };
  const Row table[] = {
      {"accepted/echo.py", "OK", ""},
      {"run_time_error/hog.c", "RE", "MLE, over 64 MiB"},
      {"time_limit_exceeded/flood.c", "TLE", "OLE, over 1 MiB"},
      {"time_limit_exceeded/sleeper.py", "TLE", "CPU "},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    const nlohmann::json* s = solution(j, row.name);
    if (s == nullptr) continue;
    EXPECT_EQ((*s)["as_expected"], true) << (*s)["result"];
    ASSERT_EQ((*s)["cases"].size(), 1u);
    EXPECT_EQ((*s)["cases"][0]["verdict"], row.verdict);
    EXPECT_EQ((*s)["cases"][0]["detail"].get<std::string>().rfind(row.detail, 0), 0u)
        << (*s)["cases"][0]["detail"];
  }
  // A solution that must exceed the limit runs to time_safety_margin (2) x the limit of CPU time,
  // and a second past that of wall time.
  const nlohmann::json* sleeper = solution(j, "time_limit_exceeded/sleeper.py");
  if (sleeper != nullptr) {
    const double limit = j["limits"]["time_seconds"];
    EXPECT_DOUBLE_EQ((*sleeper)["cpu_bound_seconds"].get<double>(), 2 * limit);
    EXPECT_DOUBLE_EQ((*sleeper)["wall_bound_seconds"].get<double>(), 2 * limit + 1);
  }
}

// --problem grades the package's own submissions/ on its own data/: what names others is a usage
// error.
TEST(PackageLayout, WhatGoesWithProblemAndWhatDoesNot) {
  struct Row {
    std::vector<std::string> args;
    const char* error;
  };
  const std::string p = packages + "/groups";
  const Row table[] = {
      {{"--problem", p, "--solutions", p + "/submissions"},
       "--problem grades the package's own submissions/"},
      {{"--problem", p, "--mutants", p + "/x.cpp"}, "--problem grades the package's own submissions/"},
      {{"--problem", p, "--dir", p}, "--problem reads the package's data/: it takes no --dir"},
      {{"--problem", p, "--", "cat"}, "--problem takes no COMMAND ('cat')"},
      {{"--problem", p, "--time-limit", "1", "--time-resolution", "0.5"},
       "--time-resolution is only for a derived"},
      {{"--confinement", "--problem", p}, "--confinement grades nothing"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.args.back());
    TempDir work;
    const RunResult r = run_program(grade, row.args, work.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(row.error), std::string::npos) << r.err;
  }
}
