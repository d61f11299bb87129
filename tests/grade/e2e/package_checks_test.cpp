// grade_case --problem checks each case as its package says: the format's default validator
// (case-insensitive, any whitespace a separator) unless the groups' flags say otherwise, float
// tolerances from validator_flags, the package's own output validator given each case's
// arguments, and with --validate the package's input validators. Each package is written here,
// small, so that a row shows the one rule it is about.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "grade_support.h"

namespace fs = std::filesystem;

namespace {

const std::string grade = GRADE_CASE_EXE;

// A package in work/p: problem.yaml, data/secret's cases (name → input, answer), and files at
// their paths under the package (solutions, validators, test_group.yaml).
std::string write_package(const TempDir& work, const std::string& problem_yaml,
                          const std::map<std::string, std::pair<std::string, std::string>>& cases,
                          const std::map<std::string, std::string>& files) {
  const std::string p = work.path + "/p";
  fs::permissions(work.path, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  fs::create_directories(p + "/data/secret");
  write_file(p + "/problem.yaml", problem_yaml);
  for (const auto& [name, files_of] : cases) {
    write_file(p + "/data/secret/" + name + ".in", files_of.first);
    write_file(p + "/data/secret/" + name + ".ans", files_of.second);
  }
  for (const auto& [path, text] : files) {
    fs::create_directories(fs::path(p + "/" + path).parent_path());
    write_file(p + "/" + path, text);
  }
  // Readable by the runs' users; only folders searchable, so a file is no program by its mode.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(p))
    fs::permissions(
        e.path(), e.is_directory() ? fs::perms::others_read | fs::perms::others_exec : fs::perms::others_read,
        fs::perm_options::add);
  return p;
}

RunResult grade_package(const std::string& package, const std::vector<std::string>& args,
                        nlohmann::json& report, const TempDir& work) {
  std::vector<std::string> all = {"--problem", package, "--report", work.path + "/report.json", "-j", "2"};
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

// A Python solution that prints `text` whatever its input.
std::string prints(const std::string& text) {
  return "import sys\nsys.stdout.write(" + nlohmann::json(text).dump() + ")\n";
}

// The verdicts of solution `name` on the cases, in order.
std::vector<std::string> verdicts_of(const nlohmann::json& report, const std::string& name) {
  std::vector<std::string> v;
  for (const nlohmann::json& s : report["solutions"])
    if (s["name"] == name)
      for (const nlohmann::json& c : s["cases"])
        v.push_back(c["verdict"]);
  return v;
}

}  // namespace

// The default validator and its flags, as a package's problem.yaml and groups set them.
TEST(PackageChecks, TheDefaultValidatorWithTheFlagsTheCaseInherits) {
  struct Row {
    const char* what;
    std::string yaml;     // problem.yaml
    std::string group;    // data/secret/test_group.yaml, or ""
    std::string answer;   // of the one case
    std::string printed;  // by the solution
    std::string verdict;  // expected
  };
  const std::string legacy = "problem_format_version: legacy\nname: t\n";
  const std::string modern = "problem_format_version: 2023-07-draft\nname: t\ntype: pass-fail\n";
  const std::vector<Row> rows = {
      {"the default ignores a letter's case", legacy, "", "Yes\n", "YES\n", "OK"},
      {"and any whitespace", legacy, "", "1 2\n3\n", "\n1\n\n2 \t3", "OK"},
      {"case_sensitive from validator_flags", legacy + "validator_flags: case_sensitive\n", "", "Yes\n",
       "YES\n", "WA"},
      {"space_change_sensitive from a group", modern, "output_validator_args: space_change_sensitive\n",
       "1 2\n", "1  2\n", "WA"},
      {"a float within its tolerance", legacy + "validator_flags: float_tolerance 1e-6\n", "", "0.5\n",
       "0.5000001\n", "OK"},
      {"a float outside it", legacy + "validator_flags: float_tolerance 1e-6\n", "", "0.5\n", "0.50001\n",
       "WA"},
      {"no tolerance: floats compare as words", legacy, "", "0.5\n", "0.50\n", "WA"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir work;
    std::map<std::string, std::string> files = {{"submissions/accepted/s.py", prints(row.printed)}};
    if (!row.group.empty()) files["data/secret/test_group.yaml"] = row.group;
    const std::string p = write_package(work, row.yaml, {{"1", {"x\n", row.answer}}}, files);
    nlohmann::json j;
    const RunResult r = grade_package(p, {"--time-limit", "5"}, j, work);
    ASSERT_NE(r.status, 2) << r.err;
    EXPECT_EQ(verdicts_of(j, "accepted/s.py"), std::vector<std::string>{row.verdict}) << r.out << r.err;
  }
}

// A package's own output validator judges every case, given the case's arguments; what it says
// is the verdict, and a validator that fails is the grader's fault for that case, never WA.
TEST(PackageChecks, ThePackagesOutputValidatorWithEachCasesArguments) {
  // Accepts when the output's number is the answer's times the argument after "times".
  const std::string validator =
      "import sys\n"
      "inp, ans, feedback = sys.argv[1:4]\n"
      "k = int(sys.argv[sys.argv.index('times') + 1]) if 'times' in sys.argv else 1\n"
      "got = int(sys.stdin.read())\n"
      "want = int(open(ans).read())\n"
      "if got == want * k: sys.exit(42)\n"
      "open(feedback + '/judgemessage.txt', 'w').write('got %d, want %d' % (got, want * k))\n"
      "sys.exit(43)\n";
  TempDir work;
  const std::string p =
      write_package(work, "problem_format_version: legacy\nname: t\nvalidation: custom\n",
                    {{"a", {"x\n", "3\n"}}, {"b", {"x\n", "2\n"}}},
                    {{"output_validators/times/validate.py", validator},
                     {"data/secret/b.yaml", "output_validator_args: times 3\n"},
                     {"submissions/accepted/six.py", prints("6\n")},  // 2 × 3 on b; but a wants 3
                     {"submissions/wrong_answer/three.py", prints("3\n")}});
  nlohmann::json j;
  // Named from the folder it is in: the validator, run in its own folder, still finds the cases.
  const RunResult r = grade_package("p", {"--time-limit", "5"}, j, work);
  ASSERT_NE(r.status, 2) << r.err;
  EXPECT_EQ(verdicts_of(j, "accepted/six.py"), (std::vector<std::string>{"WA", "OK"})) << r.out;
  EXPECT_EQ(verdicts_of(j, "wrong_answer/three.py"), (std::vector<std::string>{"OK", "WA"})) << r.out;
  EXPECT_NE(r.out.find("got 6, want 3"), std::string::npos) << r.out;

  // The same package with a validator that exits 0: no case is WA, each the grader's failure.
  write_file(p + "/output_validators/times/validate.py", "import sys\nsys.exit(0)\n");
  const RunResult broken = grade_package(p, {"--time-limit", "5"}, j, work);
  EXPECT_EQ(verdicts_of(j, "wrong_answer/three.py"), (std::vector<std::string>{"FAIL", "FAIL"}))
      << broken.out;
}

// With --validate, the package's input validators run on every case first: exit 42 is valid, and
// an invalid case is named and nothing is graded.
TEST(PackageChecks, ThePackagesInputValidatorsWithValidate) {
  const std::string validator =
      "import sys\nn = int(sys.stdin.read())\nsys.exit(42 if 1 <= n <= 9 else 43)\n";
  for (const bool valid : {true, false}) {
    SCOPED_TRACE(valid ? "every case valid" : "one case out of range");
    TempDir work;
    const std::string p =
        write_package(work, "problem_format_version: legacy\nname: t\n",
                      {{"a", {"5\n", "5\n"}}, {"b", {valid ? "7\n" : "70\n", "7\n"}}},
                      {{"input_validators/range.py", validator},
                       {"input_validators/README", "not a validator\n"},
                       {"submissions/accepted/cat.py", "import sys\nsys.stdout.write(sys.stdin.read())\n"},
                       {"submissions/accepted/cat.c",
                        "#include <stdio.h>\nint main(void) {\n  int c;\n"
                        "  while ((c = getchar()) != EOF) putchar(c);\n  return 0;\n}\n"}});
    nlohmann::json j;
    const RunResult r = grade_package(p, {"--validate", "--time-limit", "5"}, j, work);
    EXPECT_NE(r.err.find("README skipped"), std::string::npos) << r.err;
    if (valid) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    } else {
      EXPECT_EQ(r.status, 2) << r.out << r.err;
      EXPECT_NE(r.err.find("case secret/b is not valid input"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("case secret/a is not valid"), std::string::npos) << r.err;
    }
  }
}

// A case that is a link to another folder of the package (a generator's way of reusing a sample)
// is graded on the file it names, as is a submission linked to another of submissions/; a link
// out of the package is refused, naming it.
TEST(PackageChecks, ALinkToAnotherFolderOfThePackageIsItsFile) {
  TempDir work;
  const std::string p =
      write_package(work, "problem_format_version: legacy\nname: t\n", {{"own", {"1\n", "1\n"}}},
                    {{"data/sample/1.in", "2\n"},
                     {"data/sample/1.ans", "2\n"},
                     {"submissions/accepted/cat.py", "import sys\nsys.stdout.write(sys.stdin.read())\n"},
                     {"submissions/accepted/cat.c",
                      "#include <stdio.h>\nint main(void) {\n  int c;\n"
                      "  while ((c = getchar()) != EOF) putchar(c);\n  return 0;\n}\n"}});
  fs::create_directories(p + "/data/secret/group");
  fs::create_directories(p + "/submissions/wrong_answer");
  // A submission linked through another folder of submissions/ to one of accepted/.
  fs::create_symlink("../wrong_answer/../accepted/cat.c", p + "/submissions/accepted/again.c");
  fs::create_symlink("../../sample/1.in", p + "/data/secret/group/reused.in");
  fs::create_symlink("../../sample/1.ans", p + "/data/secret/group/reused.ans");
  nlohmann::json j;
  const RunResult r = grade_package(p, {"--time-limit", "5"}, j, work);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(verdicts_of(j, "accepted/cat.py"), (std::vector<std::string>{"OK", "OK", "OK"}))
      << r.out << r.err;
  EXPECT_EQ(verdicts_of(j, "accepted/again.c"), (std::vector<std::string>{"OK", "OK", "OK"}))
      << r.out << r.err;

  write_file(work.path + "/outside.in", "3\n");
  fs::create_symlink(work.path + "/outside.in", p + "/data/secret/group/out.in");
  fs::create_symlink("../../sample/1.ans", p + "/data/secret/group/out.ans");
  const RunResult out = grade_package(p, {"--time-limit", "5"}, j, work);
  EXPECT_EQ(out.status, 2) << out.out << out.err;
  EXPECT_NE(out.err.find("out.in leads out of the package"), std::string::npos) << out.err;
}
