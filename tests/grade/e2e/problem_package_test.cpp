// This problem as a package (cmake/problem_package.cmake, which the package preset runs): its
// layout, graded by grade_case --problem as its folders expect, case-sensitive (a wrong answer
// that differs from the right one by the case of one letter is WA), and its input validator
// (exit 42 on a case test_case5 writes, 43 on a broken one).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "grade_support.h"

namespace fs = std::filesystem;

namespace {

const std::string grade = GRADE_CASE_EXE;

// The package written once into a folder of the test's own.
class ProblemPackage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = new TempDir;
    fs::permissions(work->path, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    package = work->path + "/package";
    const RunResult r = run_program(CMAKE_EXE,
                                    {"-DTEST_CASE5=" TEST_CASE5_EXE, "-DSOURCE_DIR=" PROJECT_SOURCE,
                                     "-DOUT=" + package, "-P", PROJECT_SOURCE "/cmake/problem_package.cmake"},
                                    work->path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  static void TearDownTestSuite() {
    delete work;
    work = nullptr;
  }

  // grade_case --problem on p with args; the report read back.
  static RunResult graded(const std::string& p, const std::vector<std::string>& args,
                          nlohmann::json& report) {
    const std::string out = work->path + "/report.json", cache = work->path + "/cache";
    fs::create_directories(cache);
    std::vector<std::string> all = {"--problem", p, "--report", out, "-j", "4"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r =
        run_program(grade, all, work->path, [cache] { setenv("GRADE_CASE_CACHE", cache.c_str(), 1); });
    report = fs::exists(out) ? nlohmann::json::parse(read_file(out)) : nlohmann::json();
    fs::remove(out);
    return r;
  }

  static TempDir* work;
  static std::string package;
};

TempDir* ProblemPackage::work = nullptr;
std::string ProblemPackage::package;

}  // namespace

TEST_F(ProblemPackage, HoldsTheTenCasesTheSolutionsAndTheValidator) {
  const std::string yaml = read_file(package + "/problem.yaml");
  EXPECT_NE(yaml.find("\nvalidator_flags: case_sensitive\n"), std::string::npos) << yaml;
  EXPECT_NE(yaml.find("\n  memory: 256\n"), std::string::npos) << yaml;
  TempDir cases;
  ASSERT_EQ(run_program(TEST_CASE5_EXE, {}, cases.path).status, 0);
  for (int t = 41; t <= 50; ++t) {
    SCOPED_TRACE(t);
    const std::string n = std::to_string(t);
    EXPECT_EQ(read_file(package + "/data/secret/" + n + ".in"), read_file(cases.path + "/." + n + ".in"));
    EXPECT_EQ(read_file(package + "/data/secret/" + n + ".ans"), read_file(cases.path + "/." + n + ".out"));
  }
  for (const char* s : {"accepted/direct", "wrong_answer/ties_unsorted", "time_limit_exceeded/recount",
                        "run_time_error/short_buffer", "run_time_error/prefix_counts"}) {
    SCOPED_TRACE(s);
    const std::string dir = package + "/submissions/" + s;
    EXPECT_TRUE(fs::exists(dir + "/case_input.h"));
    const std::string source = read_file(dir + "/" + fs::path(s).filename().string() + ".cpp");
    EXPECT_NE(source.find("#include \"case_input.h\""), std::string::npos);
  }
  for (const char* f : {"validate_input.cpp", "reader.cpp", "reader.h", "check_case.cpp", "check_case.h"})
    EXPECT_TRUE(fs::exists(package + "/input_validators/verify_case/" + f)) << f;
}

TEST_F(ProblemPackage, IsGradedAsItsFoldersExpect) {
  nlohmann::json j;
  const RunResult r = graded(package, {}, j);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> labels;
  for (int t = 41; t <= 50; ++t)
    labels.push_back("secret/" + std::to_string(t));
  EXPECT_EQ(j["cases"].get<std::vector<std::string>>(), labels);
  EXPECT_EQ(j["package"]["validator_flags"].get<std::vector<std::string>>(),
            std::vector<std::string>{"case_sensitive"});
  for (const nlohmann::json& c : j["package"]["cases"])
    EXPECT_EQ(c["output_validator_args"].get<std::vector<std::string>>(),
              std::vector<std::string>{"case_sensitive"});
  EXPECT_EQ(j["solutions"].size(), 5u);
  for (const nlohmann::json& s : j["solutions"])
    EXPECT_EQ(s["as_expected"], true) << s["name"] << s["result"];
}

// The accepted solution with the first letter of each case's first word flipped in case.
TEST_F(ProblemPackage, AnAnswerWrongOnlyByALettersCaseIsWa) {
  const std::string p = work->path + "/flipped";
  fs::remove_all(p);
  fs::copy(package, p, fs::copy_options::recursive);
  for (const char* s : {"wrong_answer", "time_limit_exceeded", "run_time_error"})
    fs::remove_all(p + "/submissions/" + s);
  const std::string flipped = p + "/submissions/wrong_answer/case_flipped";
  fs::create_directories(flipped);
  fs::copy(p + "/submissions/accepted/direct/direct.cpp", flipped + "/case_flipped.cpp");
  std::string header = read_file(p + "/submissions/accepted/direct/case_input.h");
  const std::string print = "std::printf(\" %s\", c.words[static_cast<std::size_t>(w)].c_str());";
  const std::size_t at = header.find(print);
  ASSERT_NE(at, std::string::npos) << header;
  header.replace(at, print.size(),
                 "{ static bool flipped = false; std::string s = c.words[static_cast<std::size_t>(w)];"
                 " if (!flipped) s[0] ^= 0x20; flipped = true; std::printf(\" %s\", s.c_str()); }");
  write_file(flipped + "/case_input.h", header);
  nlohmann::json j;
  const RunResult r = graded(p, {}, j);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(j["solutions"].size(), 2u);
  const nlohmann::json& wrong = j["solutions"][1];
  EXPECT_EQ(wrong["name"], "wrong_answer/case_flipped");
  for (const nlohmann::json& c : wrong["cases"])
    EXPECT_EQ(c["verdict"], "WA") << c["case"] << c["detail"];
}

TEST_F(ProblemPackage, ItsInputValidatorSaysValidOrNot) {
  TempDir cases;
  ASSERT_EQ(run_program(TEST_CASE5_EXE, {}, cases.path).status, 0);
  const std::string input = read_file(cases.path + "/.41.in");
  struct Row {
    const char* what;
    std::string text;
    int status;
  };
  const Row table[] = {
      {"a case test_case5 writes", input, 42},
      {"cut short", input.substr(0, 1000), 43},
      {"an id over m", "2 1 1\n1 2\nab\n1 2\n", 43},
      {"a small valid case", "2 1 1\n1 1\nab\n1 2\n", 42},
      {"empty", "", 43},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    write_file(cases.path + "/in", row.text);
    const RunResult r = run_program(PACKAGE_INPUT_VALIDATOR_EXE, {}, cases.path, [path = cases.path] {
      if (freopen((path + "/in").c_str(), "r", stdin) == nullptr) _exit(127);
    });
    EXPECT_EQ(r.status, row.status) << r.err;
  }
}
