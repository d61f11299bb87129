// Every language of the table end to end: a folder of solutions in each (an honest one, OK on the
// ten real cases, and a wrong one, WA) built and run confined, Python 3 also under PyPy; a
// language whose tools this machine lacks is skipped with why. Then the endings and entry points of the
// package format
// (.C, .py3, a Python folder's __main__.py), and solutions that cannot be built or started here,
// each its own row with why and the fix while the others are graded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "grade_fixture.h"
#include "programs.h"

namespace e2e {
namespace {

const std::string fixtures = LANGUAGES_FIXTURE_DIR;

void put(const std::string& file, const std::string& text, mode_t mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  write_file(file, text);
  chmod(file.c_str(), mode);
}

// A solution's record in the report, by name.
const nlohmann::json* solution_named(const nlohmann::json& report, const std::string& name) {
  for (const nlohmann::json& s : report["solutions"])
    if (s["name"] == name) return &s;
  return nullptr;
}

}  // namespace

class GradeLanguages : public Grade {};

TEST_F(GradeLanguages, AnHonestAndAWrongSolutionInEachLanguage) {
  struct Row {
    const char* folder;    // under fixtures/languages/
    const char* language;  // the package format's name of it
    const char* tools;     // what it needs on the runs' PATH, space-separated
    const char* honest;    // the OK one and the WA one, under the folder
    const char* wrong;
    const char* seconds;                 // the time limit: an interpreter's brute force takes its time
    std::vector<std::string> more = {};  // more options
  };
  const Row rows[] = {
      {"java", "java", "javac java", "accepted/Main.java", "wrong_answer/Main.java", "5"},
      {"rust", "rust", "rustc cc", "accepted/sol.rs", "wrong_answer/sol.rs", "5"},
      {"go", "go", "go", "accepted/sol.go", "wrong_answer/sol.go", "5"},
      {"pascal", "pascal", "fpc", "accepted/sol.pas", "wrong_answer/sol.pas", "5"},
      {"javascript", "javascript", "node", "accepted/sol.js", "wrong_answer/sol.js", "5"},
      {"python", "python3", "python3", "accepted/sol.py", "wrong_answer/sol.py", "15"},
      {"python",
       "python3",
       "pypy3",
       "accepted/sol.py",
       "wrong_answer/sol.py",
       "15",
       {"--compile", "python3=pypy3"}},
      {"kotlin", "kotlin", "kotlinc java", "accepted/sol.kt", "wrong_answer/sol.kt", "5"},
      {"ruby", "ruby", "ruby", "accepted/sol.rb", "wrong_answer/sol.rb", "20"},
      {"lua", "lua", "lua5.4", "accepted/sol.lua", "wrong_answer/sol.lua", "10"},
      {"perl", "perl", "perl", "accepted/sol.pm", "wrong_answer/sol.pm", "20"},
      {"fortran", "fortran", "gfortran", "accepted/sol.f90", "wrong_answer/sol.f90", "5"},
      {"awk", "awk", "awk", "accepted/sol.awk", "wrong_answer/sol.awk", "40"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.folder) + " " + row.tools);
    std::string missing;
    std::istringstream tools(row.tools);
    for (std::string tool, exe; tools >> tool;)
      if (find_program(tool, exe, "/usr/local/bin:/usr/bin:/bin")) missing += " " + tool;
    if (!missing.empty()) {
      std::printf("skipped %s: not on this machine:%s\n", row.folder, missing.c_str());
      continue;
    }
    TempDir cache, out;
    chmod(out.path.c_str(), 0755);
    chmod(cache.path.c_str(), 0755);  // as root the runs' users read Java's classes there
    const std::string report = out.path + "/r.json";
    const RunResult r =
        run_program(grade,
                    with(row.more, {"--solutions", fixtures + "/" + row.folder, "--dir", cases_->path,
                                    "--time-limit", row.seconds, "-j", "8", "--report", report}),
                    out.path, [&] { setenv("GRADE_CASE_CACHE", cache.path.c_str(), 1); });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    for (const char* name : {row.honest, row.wrong}) {
      const nlohmann::json* s = solution_named(j, name);
      ASSERT_NE(s, nullptr) << name << "\n" << r.out;
      EXPECT_EQ((*s)["as_expected"], true) << name << "\n" << r.out;
      EXPECT_EQ((*s)["build"]["language"], row.language) << name;
      EXPECT_EQ((*s)["cases"].size(), 10u) << name;
    }
  }
}

// The tiny cases' copying solutions, in the endings and entry points the package format adds.
TEST_F(GradeLanguages, TheFormatsEndingsAndEntryPoints) {
  TempDir root, cache;
  chmod(root.path.c_str(), 0755);
  const std::string subs = root.path + "/submissions", report = root.path + "/r.json";
  put(subs + "/accepted/copy.C",
      "#include <iostream>\nint main() { int x; std::cin >> x; std::cout << x << '\\n'; }\n");
  put(subs + "/accepted/copy.py3", "print(input())\n");
  put(subs + "/accepted/package/__main__.py", "import helper\nhelper.copy()\n");
  put(subs + "/accepted/package/helper.py", "def copy():\n    print(input())\n");
  put(subs + "/accepted/old_style/main.py", "import helper\nhelper.copy()\n");
  put(subs + "/accepted/old_style/helper.py", "def copy():\n    print(input())\n");
  put(subs + "/accepted/copy.sh", "#!/bin/bash\nread -r x; echo \"$x\"\n");
  put(subs + "/accepted/posix.sh", "#!/bin/sh\nread x; echo \"$x\"\n");
  put(subs + "/wrong_answer/off.sh", "read -r x; echo $((x + 1))\n");
  const RunResult r = run_program(grade, {"--solutions", subs, "--dir", tiny_->path, "--report", report},
                                  root.path, [&] { setenv("GRADE_CASE_CACHE", cache.path.c_str(), 1); });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  const std::pair<const char*, const char*> want[] = {
      {"accepted/copy.C", "cpp"},        {"accepted/copy.py3", "python3"}, {"accepted/package", "python3"},
      {"accepted/old_style", "python3"}, {"accepted/copy.sh", "bash"},     {"accepted/posix.sh", "sh"},
      {"wrong_answer/off.sh", "bash"},
  };
  for (const auto& [name, language] : want) {
    const nlohmann::json* s = solution_named(j, name);
    ASSERT_NE(s, nullptr) << name << "\n" << r.out;
    EXPECT_EQ((*s)["as_expected"], true) << name << "\n" << r.out;
    EXPECT_EQ((*s)["build"]["language"], language) << name;
  }
  // The folder program runs its __main__.py, by path, under the interpreter.
  const std::vector<std::string> command = (*solution_named(j, "accepted/package"))["build"]["command"];
  EXPECT_EQ(command.back(), subs + "/accepted/package/__main__.py");
}

// A Java file runs the class that declares main, whatever the file is named and in its package;
// a Kotlin file the class kotlinc names after it, what a class name cannot hold made '_'.
TEST_F(GradeLanguages, TheClassesJavaAndKotlinFilesRunAs) {
  std::string javac, kotlinc;
  if (find_program("javac", javac, "/usr/local/bin:/usr/bin:/bin"))
    GTEST_SKIP() << "no javac on this machine";
  TempDir root, cache;
  chmod(root.path.c_str(), 0755);
  chmod(cache.path.c_str(), 0755);
  const std::string subs = root.path + "/submissions", report = root.path + "/r.json";
  const char* copy =
      "  public static void main(String[] a) { System.out.println(new java.util.Scanner(System.in).next()); "
      "}\n";
  put(subs + "/accepted/test-hello.java", std::string("class Hello {\n") + copy + "}\n");
  put(subs + "/accepted/Sol.java", std::string("package contest;\npublic class Sol {\n") + copy + "}\n");
  const bool kotlin = !find_program("kotlinc", kotlinc, "/usr/local/bin:/usr/bin:/bin");
  if (kotlin) put(subs + "/accepted/test-copy.kt", "fun main() {\n  println(readLine())\n}\n");
  const RunResult r = run_program(grade, {"--solutions", subs, "--dir", tiny_->path, "--report", report},
                                  root.path, [&] { setenv("GRADE_CASE_CACHE", cache.path.c_str(), 1); });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  const std::pair<const char*, const char*> want[] = {{"accepted/test-hello.java", "Hello"},
                                                      {"accepted/Sol.java", "contest.Sol"},
                                                      {"accepted/test-copy.kt", "Test_copyKt"}};
  for (const auto& [name, main] : want) {
    if (!kotlin && std::string(name).find(".kt") != std::string::npos) continue;
    SCOPED_TRACE(name);
    const nlohmann::json* s = solution_named(j, name);
    ASSERT_NE(s, nullptr) << r.out;
    EXPECT_EQ((*s)["as_expected"], true) << main << " is not what ran\n" << r.out;  // another class: RE
  }
}

// What cannot be built or started here is that solution's row, its cells CE, its result "not
// graded" with why and the fix beneath; the others are graded, and the status is 1.
TEST_F(GradeLanguages, WhatCannotBeBuiltHereIsItsOwnRow) {
  TempDir root, cache, bin;
  chmod(root.path.c_str(), 0755);
  const std::string subs = root.path + "/submissions", report = root.path + "/r.json";
  put(subs + "/accepted/copy.py", "print(input())\n");
  put(subs + "/accepted/plain", "echo not a script\n", 0755);  // executable, no #! line
  put(subs + "/accepted/sol.hs", "main = getLine >>= putStrLn\n");
  put(subs + "/accepted/sol.rs", "fn main() {}\n");
  put(subs + "/accepted/two/a.java", "class A { public static void main(String[] a) {} }\n");
  put(subs + "/accepted/two/b.java", "class B { public static void main(String[] a) {} }\n");
  // Unconfined, the tools are looked for on PATH alone: one that holds Python 3 and nothing else.
  std::string python;
  ASSERT_FALSE(find_program("python3", python, "/usr/local/bin:/usr/bin:/bin"));
  ASSERT_EQ(symlink(python.c_str(), (bin.path + "/python3").c_str()), 0);
  const RunResult r = run_program(
      grade, {"--no-confine", "--solutions", subs, "--dir", tiny_->path, "--report", report}, root.path, [&] {
        setenv("GRADE_CASE_CACHE", cache.path.c_str(), 1);
        setenv("PATH", bin.path.c_str(), 1);
      });
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("accepted/sol.rs"), std::string::npos) << r.out;
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ((*solution_named(j, "accepted/copy.py"))["as_expected"], true) << r.out;
  const std::pair<const char*, std::string> want[] = {
      {"accepted/plain", "not a program (neither a binary nor a script that starts with #!)"},
      {"accepted/sol.hs", "Haskell (.hs) is not built here: "},
      {"accepted/sol.rs", "no Rust compiler on this machine (rustc is not on PATH); apt-get install rustc"},
      {"accepted/two",
       "the folder " + subs +
           "/accepted/two holds several .java files and more than one declares main, and none is "
           "Main.java (give its entrypoint in submissions.yaml)"},
  };
  for (const auto& [name, why] : want) {
    SCOPED_TRACE(name);
    const nlohmann::json* s = solution_named(j, name);
    ASSERT_NE(s, nullptr) << r.out;
    EXPECT_EQ((*s)["as_expected"], false);
    EXPECT_EQ((*s)["result"], "not graded");
    EXPECT_EQ((*s)["build"]["not_graded"], true);
    EXPECT_EQ((*s)["build"]["errors"].get<std::string>().rfind(why, 0), 0u) << (*s)["build"]["errors"];
    EXPECT_EQ((*s)["cases"].size(), 0u);
    EXPECT_NE(r.out.find("    " + why), std::string::npos) << r.out;  // beneath its row
  }
}

}  // namespace e2e
