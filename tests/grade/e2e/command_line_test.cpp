// grade_case's command line and its messages: commands found as a shell finds them, every setup error
// before any case runs, --help and --version, an interpreter and the script it is given.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "grade_fixture.h"

namespace e2e {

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

}  // namespace e2e
