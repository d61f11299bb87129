// Two gradings at once, each in a PID namespace of its own (as in two containers: both graders have
// the same pid there), sharing one build cache and one folder of reports: every name either makes
// is its own, so each grading builds or finds its own program and gets its own verdicts, round
// after round. A right and a wrong source of the same name, in two folders.
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "grade_fixture.h"

namespace e2e {

namespace {

const char unshare_exe[] = "/usr/bin/unshare";

// The output without the build's line ("built 1 source: ...").
std::string verdicts_only(const std::string& out) {
  std::string rest;
  for (const std::string& line : split_lines(out))
    if (line.rfind("built ", 0) != 0) rest += line + "\n";
  return rest;
}

}  // namespace

TEST_F(Grade, TwoGradingsInTwoNamespacesShareACache) {
  if (geteuid() != 0)
    GTEST_SKIP()
        << "a PID namespace of the test's own (unshare --pid --mount-proc) needs root here; in a user "
           "namespace grade_case would take its mapped root for root";
  if (access(unshare_exe, X_OK) != 0) GTEST_SKIP() << "no " << unshare_exe << " to make the namespaces";
  if (run_program(unshare_exe, {"--pid", "--fork", "--mount-proc", "true"}, "/").status != 0)
    GTEST_SKIP() << "this machine gives no PID namespace to the test (a container's seccomp filter?)";
  TempDir top;
  chmod(top.path.c_str(), 0755);  // the builds' users read the sources
  const std::string cache = top.path + "/cache", reports = top.path + "/reports";
  ASSERT_EQ(mkdir(reports.c_str(), 0755), 0);
  struct Side {
    const char* folder;
    const char* print;  // what the source prints for n
    int status;
    const char* summary;
  };
  const Side sides[] = {{"right", "n", 0, "10 of 10 cases OK"}, {"wrong", "n + 1", 1, "0 of 10 cases OK"}};
  for (const Side& s : sides)
    ASSERT_EQ(mkdir((top.path + "/" + s.folder).c_str(), 0755), 0);
  // Confined, as root the builds work in folders of their users' own; not (--no-confine), in the
  // cache itself, under a name of the grading's for the whole build. Each round builds anew.
  for (int round = 1; round <= 4; ++round) {
    const bool confined = round % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(round) + (confined ? "" : ", --no-confine"));
    std::vector<std::future<RunResult>> runs;
    for (const Side& s : sides) {
      const std::string dir = top.path + "/" + s.folder, report = reports + "/" + s.folder + ".json";
      // A text of the round's, so that each round builds (the first built in the two at once).
      write_file(dir + "/sol.c",
                 "/* round " + std::to_string(round) +
                     " */\n#include <stdio.h>\nint main(void) { int n; if (scanf(\"%d\", &n) != 1) "
                     "return 1; printf(\"%d\\n\", " +
                     s.print + "); return 0; }\n");
      // sh is the namespace's first process and the grader its second: pid 2 in both.
      std::vector<std::string> args = {"--pid",           "--fork",   "--mount-proc", "sh",      "-c",
                                       "\"$@\"; exit $?", "sh",       grade,          "--quiet", "--dir",
                                       tiny_->path,       "--report", report,         "sol.c"};
      if (!confined) args.insert(args.end() - 1, "--no-confine");
      runs.push_back(std::async(std::launch::async, [args, dir, cache] {
        return run_program(unshare_exe, args, dir, [cache] { setenv("GRADE_CASE_CACHE", cache.c_str(), 1); });
      }));
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
      SCOPED_TRACE(sides[k].folder);
      const RunResult r = runs[k].get();
      EXPECT_EQ(r.status, sides[k].status) << r.out << r.err;
      for (const Verdict& v : verdicts(verdicts_only(r.out), sides[k].summary))
        EXPECT_EQ(v.word, sides[k].status == 0 ? "OK" : "WA") << v.detail;
      const nlohmann::json j = nlohmann::json::parse(read_file(reports + "/" + sides[k].folder + ".json"));
      EXPECT_EQ(j["summary"]["exit_status"], sides[k].status);
    }
  }
  EXPECT_EQ(list_dir(reports), (std::vector<std::string>{"right.json", "wrong.json"}));
}

}  // namespace e2e
