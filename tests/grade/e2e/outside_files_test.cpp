// Files from outside as the whole grader opens them: a case, a source or a marks file that is a
// link out of its folder, a /proc file, a device or a FIFO stops the grading before anything runs,
// with a message naming the file; the honest twin (cases that are links between files of their
// folder) is graded as plain files are.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "grade_fixture.h"

namespace e2e {

TEST_F(Grade, CaseFilesAreFilesOfTheirFolder) {
  TempDir top;
  write_file(top.path + "/secret", "41\n");  // what a link out would give: the right answer
  const std::string dir = top.path + "/cases";
  struct Row {
    const char* name;    // the case file made a link
    std::string target;  // to this
  };
  const Row rows[] = {
      {".41.in", "/proc/self/environ"},  // the grader's own environment, handed to the run
      {".42.out", "/etc/shadow"},        // root's file in a WA line
      {".41.out", "../secret"},
      {".43.in", "/dev/zero"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    make_tiny_cases(dir);
    const std::string path = dir + "/" + r.name;
    std::filesystem::remove(path);
    ASSERT_EQ(symlink(r.target.c_str(), path.c_str()), 0);
    const RunResult g = run_program(grade, {"--dir", dir, solution, "ok"}, top.path);
    EXPECT_EQ(g.status, 2) << g.out;
    EXPECT_EQ(without_notes(g.err),
              "grade_case: cannot read " + path + ": a link out of its folder " + dir + "\n");
    EXPECT_EQ(g.out, "");
  }
  // The honest twin: every case a link to a file in a subfolder of the cases' folder, and one
  // case's input a link to another's file beside it.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/files");
  make_tiny_cases(dir + "/files");
  for (int t = 41; t <= 50; ++t)
    for (const char* half : {".in", ".out"}) {
      const std::string name = "." + std::to_string(t) + half;
      ASSERT_EQ(symlink(("files/" + name).c_str(), (dir + "/" + name).c_str()), 0);
    }
  const RunResult ok = run_program(grade, {"--dir", dir, solution, "ok"}, top.path);
  EXPECT_EQ(ok.status, 0) << ok.err;
  verdicts(ok.out, "10 of 10 cases OK");
}

// A source or a marks file of --mutants given as a link to /proc, or a device, or a FIFO: refused
// by name before anything is built, never read or waited on.
TEST_F(Grade, MutantFilesFromOutsideAreRefusedByName) {
  TempDir dir;
  make_tiny_cases(dir.path);
  write_file(dir.path + "/sol.c",
             "#include <stdio.h>\nint main(void) { int n; if (scanf(\"%d\", &n) == 1) "
             "printf(\"%d\\n\", n > 0 ? n : 0); return 0; }\n");
  chmod(dir.path.c_str(), 0755);
  ASSERT_EQ(symlink("/proc/self/environ", (dir.path + "/env.c").c_str()), 0);
  ASSERT_EQ(mkfifo((dir.path + "/marks").c_str(), 0600), 0);
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const Row rows[] = {
      {{"--mutants", dir.path + "/env.c"},
       "grade_case: cannot read " + dir.path + "/env.c: a link out of its folder " + dir.path + "\n"},
      {{"--mutants", dir.path + "/sol.c", "--equivalent", "/dev/zero"},
       "grade_case: cannot read /dev/zero: not a regular file\n"},
      {{"--mutants", dir.path + "/sol.c", "--equivalent", dir.path + "/marks"},
       "grade_case: cannot read " + dir.path + "/marks: not a regular file\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args.back());
    const RunResult g = run_program(grade, with(r.args, {"--dir", dir.path}), dir.path);
    EXPECT_EQ(g.status, 2) << g.out;
    EXPECT_EQ(without_notes(g.err), r.err);
  }
}

}  // namespace e2e

namespace e2e {

// The report written where a link was planted at its name: the link is replaced by the report,
// and the file it pointed to keeps its bytes; a folder open to all (not sticky) is refused before
// anything runs.
TEST_F(Grade, TheReportIsNeverWrittenThroughALink) {
  TempDir dir;
  make_tiny_cases(dir.path);
  write_file(dir.path + "/victim", "keep\n");
  const std::string report = dir.path + "/r.json";
  ASSERT_EQ(symlink((dir.path + "/victim").c_str(), report.c_str()), 0);
  const RunResult g = run_program(grade, {"--dir", dir.path, "--report", report, solution, "ok"}, dir.path);
  EXPECT_EQ(g.status, 0) << g.err;
  EXPECT_EQ(read_file(dir.path + "/victim"), "keep\n");
  struct stat st {};
  ASSERT_EQ(lstat(report.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(nlohmann::json::parse(read_file(report))["summary"]["exit_status"], 0);

  const std::string open = dir.path + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  const RunResult o =
      run_program(grade, {"--dir", dir.path, "--report", open + "/r.json", solution, "ok"}, dir.path);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(without_notes(o.err),
            "grade_case: cannot write the report " + open + "/r.json: its folder " + open +
                " is not safe to write in (writable by others (mode 0777, not sticky))\n");
  EXPECT_EQ(o.out, "");
}

}  // namespace e2e
