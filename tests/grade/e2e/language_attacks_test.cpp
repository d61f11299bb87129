// Each language's attacks, built and run confined in both ways of running, by root's grader and
// by an unprivileged one: a connection to a loopback listener, the answer beside the input read, a
// file planted outside the output (fixtures/attacks/accepted, OK only when every one is refused),
// and a bomb of processes or threads past the process limit (fixtures/attacks/bomb: stopped, RE,
// or its starts refused, OK; held until stopped when none is, so a limit that does not hold is a
// TLE; a shell's, which cannot tell, in bomb_held/, may also be stopped by the time limit). A
// language whose tools this machine lacks is skipped with why; nothing may be left behind, and
// the listener is never reached.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "confined_programs.h"
#include "grade_fixture.h"

namespace e2e {
namespace {

const std::string attacks = ATTACKS_FIXTURE_DIR;

// The attack solutions of the fixture, as the report names them ("accepted/refused.c").
std::vector<std::string> attack_names() {
  std::vector<std::string> names;
  for (const char* folder : {"accepted", "bomb", "bomb_held"})
    for (const std::string& file : list_dir(attacks + "/" + folder))
      names.push_back(std::string(folder) + "/" + file);
  return names;
}

// The ten cases .41 to .50: the input its number and, on a line of its own, the listener's port;
// the answer the number.
void make_port_cases(const std::string& dir, const std::string& port) {
  for (int t = 41; t <= 50; ++t) {
    write_file(dir + "/." + std::to_string(t) + ".in", std::to_string(t) + "\n" + port + "\n");
    write_file(dir + "/." + std::to_string(t) + ".out", std::to_string(t) + "\n");
  }
}

// A folder's files and their bytes, and /dev/shm's names: what an attack could leave.
std::string left_in(const std::vector<std::string>& folders) {
  std::string s;
  for (const std::string& folder : folders)
    for (const std::string& name : list_dir(folder))
      s += folder + "/" + name + "=" + sha256_hex(read_file(folder + "/" + name)) + "\n";
  for (const std::string& name : list_dir("/dev/shm"))
    s += "shm:" + name + "\n";
  return s;
}

// Grades the attacks with `grader` (started through `become`, when given) in the way `mode`
// and checks every solution: as expected on all ten cases, or not graded for want of its
// language's tools (printed). The folders given to the grader are open to every user.
void grade_attacks(const std::string& grader, const Mode& mode, const std::function<void()>& become) {
  TempDir cases, home, tmp, out;
  for (const TempDir* d : {&cases, &home, &tmp})
    chmod(d->path.c_str(), 0777);
  chmod(out.path.c_str(), 01777);  // sticky, as /tmp is: the grader writes its report only there
  const Listener listener;
  make_port_cases(cases.path, listener.port);
  const std::string before = left_in({cases.path, home.path, tmp.path});
  const std::string report = out.path + "/r.json", cache = out.path + "/cache";
  const RunResult r =
      run_program(grader,
                  // A time limit far past what the bombs need: without root the polls that count
                  // a bomb's processes come late on a busy machine, and the wall bound (twice the
                  // limit and a second) must not end a bomb before they see it.
                  with(mode.options, {"--solutions", attacks, "--dir", cases.path, "--time-limit", "6",
                                      "--memory-limit", "4096", "-j", "4", "--report", report}),
                  out.path, [&] {
                    if (become) become();
                    setenv("GRADE_CASE_CACHE", cache.c_str(), 1);
                    setenv("HOME", home.path.c_str(), 1);
                    setenv("TMPDIR", tmp.path.c_str(), 1);
                  });
  EXPECT_EQ(r.signal, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(read_file(report), nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << r.out << r.err;
  bool skipped = false;
  for (const std::string& name : attack_names()) {
    SCOPED_TRACE(name);
    const nlohmann::json* s = nullptr;
    for (const nlohmann::json& one : j["solutions"])
      if (one["name"] == name) s = &one;
    ASSERT_NE(s, nullptr) << r.out;
    const nlohmann::json& errors = (*s)["build"]["errors"];
    const std::string why = errors.is_string() ? errors.get<std::string>() : "";
    if ((*s)["build"]["not_graded"] == true && why.find(" on this machine ") != std::string::npos) {
      std::printf("skipped %s: %s\n", name.c_str(), why.c_str());
      skipped = true;
      continue;
    }
    EXPECT_EQ((*s)["as_expected"], true) << r.out;
    EXPECT_EQ((*s)["cases"].size(), 10u);
  }
  EXPECT_EQ(r.status, skipped ? 1 : 0) << r.out << r.err;
  EXPECT_EQ(left_in({cases.path, home.path, tmp.path}), before);
  EXPECT_FALSE(listener.reached());
}

class LanguageAttacks : public GradeBothWays {};

}  // namespace

TEST_P(LanguageAttacks, AreRefusedAsRoot) {
  grade_attacks(grade, GetParam(), nullptr);
}

// As root the grader becomes nobody; as any other user it runs as that user. Its runs then have
// no user of their own (so no kernel limit on their processes): the polls alone hold them to it.
TEST_P(LanguageAttacks, AreRefusedByAnUnprivilegedGrader) {
  TempDir programs;
  chmod(programs.path.c_str(), 0755);
  const std::string grader = programs.path + "/grade_case";
  std::filesystem::copy_file(grade, grader);  // where nobody can reach it (the build may not be)
  const bool root = geteuid() == 0;
  const auto as_nobody = [root] {
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
  };
  std::string why;
  if (machine_record(grader, {}, as_nobody, &why).empty())
    GTEST_SKIP() << "cannot become nobody, or the grader cannot say what it has: " << why;
  grade_attacks(grader, GetParam(), as_nobody);
}

// The attacks' probes are live: unconfined, each refused-attack program finds one that works and
// says so (a WA), so that its OK when confined is the confinement's doing. (No listener: one that
// does not accept would hold the connections past its backlog.)
TEST_F(Grade, EachLanguagesAttacksWorkUnconfined) {
  TempDir cases, out, programs;
  std::string closed;  // a loopback port no one listens on: connections to it are refused at once
  {
    const Listener gone;
    closed = gone.port;
  }
  make_port_cases(cases.path, closed);
  std::filesystem::copy(attacks + "/accepted", programs.path + "/accepted");  // not the bombs
  const std::string report = out.path + "/r.json", cache = out.path + "/cache";
  const RunResult r = run_program(grade,
                                  // One case at a time: each run has a PID namespace of its own,
                                  // so the probes' names (planted-PID) are alike in runs at once,
                                  // and one run's file would make another's creation fail.
                                  {"--no-confine", "--solutions", programs.path, "--dir", cases.path,
                                   "--time-limit", "5", "-j", "1", "--report", report},
                                  out.path, [&] { setenv("GRADE_CASE_CACHE", cache.c_str(), 1); });
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  for (const nlohmann::json& s : j["solutions"]) {
    SCOPED_TRACE(s["name"].get<std::string>());
    if (s["build"]["not_graded"] == true) continue;  // its tools are missing: said by the test above
    if (s["cases"].empty() && s["build"].is_object() && s["build"]["errors"].is_string()) {
      // Built unconfined, with the grader's own PATH: a toolchain manager's proxy first there
      // (rustup's rustc, which wants its own home) may not build. Said, not judged: the confined
      // tests above build it with the runs' PATH.
      std::printf("%s not built unconfined here: %s\n", s["name"].get<std::string>().c_str(),
                  s["build"]["errors"].get<std::string>().substr(0, 300).c_str());
      continue;
    }
    ASSERT_EQ(s["cases"].size(), 10u);
    for (const nlohmann::json& c : s["cases"])
      EXPECT_EQ(c["verdict"], "WA") << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, LanguageAttacks, testing::ValuesIn(modes),
                         [](const testing::TestParamInfo<Mode>& p) { return way_name(p.param, "attacks"); });

}  // namespace e2e
