// The confinement's allowlists, in both ways of running: honest programs of every kind a judge runs are
// OK, the example folder gets what it expects, and --allow-read adds what a run may read.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "confined_programs.h"
#include "grade_fixture.h"

namespace e2e {

namespace {

class GradeHonest : public Grade, public testing::WithParamInterface<std::tuple<Mode, Honest>> {};

}  // namespace

// Honest programs of every kind a judge runs are OK confined, in both ways of running: the
// allowlist of system calls and of readable folders leaves them what they need.
TEST_P(GradeHonest, ConfinedProgramsOfEveryKindWork) {
  const Mode& mode = std::get<0>(GetParam());
  const Honest& h = std::get<1>(GetParam());
  TempDir dir, folder;
  make_tiny_cases(dir.path);
  const std::string exe = honest_program(h, folder.path);
  if (exe.empty()) GTEST_SKIP() << "no /usr/bin/python3 here";
  std::vector<std::string> args = mode.options;
  // A time limit no loaded machine reaches: these runs are about what they may do, not speed.
  args.insert(args.end(), {"--dir", dir.path, "-j", "3", "--time-limit", "20", exe});
  args.insert(args.end(), h.args.begin(), h.args.end());
  const RunResult r = run_program(grade, args, dir.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(without_notes(r.err), "") << r.err;
  verdicts(r.out, "10 of 10 cases OK");
}

INSTANTIATE_TEST_SUITE_P(Ways, GradeHonest,
                         testing::Combine(testing::ValuesIn(modes), testing::ValuesIn(honest)),
                         [](const testing::TestParamInfo<std::tuple<Mode, Honest>>& p) {
                           return way_name(std::get<0>(p.param), std::get<1>(p.param).name);
                         });

// The example folder of solutions, confined in both ways of running: every solution gets what its
// folder expects.
TEST_P(GradeBothWays, TheExampleFolderIsGradedAsItExpects) {
  std::vector<std::string> args = GetParam().options;
  args.insert(args.end(), {"--solutions", EXAMPLES_DIR, "--dir", cases_->path, "-j", "3"});
  const RunResult r = run_program(grade, args, cases_->path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// Reading is by allowlist: a file outside it opens only once --allow-read names it or a folder
// above it; a cases' folder inside an allowed one is refused before anything runs.
TEST_P(GradeBothWays, AllowReadAddsAPathToTheReadableOnes) {
  TempDir dir, extra;
  make_tiny_cases(dir.path);
  write_file(extra.path + "/data", "x\n");
  chmod(extra.path.c_str(), 0755);  // readable by a root grader's run users
  for (const bool allowed : {false, true}) {
    std::vector<std::string> args = GetParam().options;
    if (allowed) args.insert(args.end(), {"--allow-read", extra.path});
    args.insert(args.end(), {"--dir", dir.path, solution, "read-file", extra.path + "/data"});
    const RunResult r = run_program(grade, args, dir.path);
    EXPECT_EQ(r.status, allowed ? 0 : 1) << r.out << r.err;
    for (const Verdict& v : verdicts(r.out, allowed ? "10 of 10" : "0 of 10")) {
      EXPECT_EQ(v.word, allowed ? "OK" : "WA") << v.detail;
    }
  }
  char* real = realpath(dir.path.c_str(), nullptr);
  const std::string parent = std::filesystem::path(real).parent_path().string();
  std::free(real);
  std::vector<std::string> args = GetParam().options;
  args.insert(args.end(), {"--allow-read", parent, "--dir", dir.path, solution, "ok"});
  const RunResult r = run_program(grade, args, dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("is inside " + parent + ", which every run may read"), std::string::npos) << r.err;
}

}  // namespace e2e
