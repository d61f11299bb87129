// Building sources as the grader's mutants are built: texts that differ only in a comment give
// byte-identical stripped binaries, a change of code does not; a text that does not compile keeps
// the compiler's reason; a compiler over its time limit is killed with its whole group, and
// nothing of it is left running.
#include "mutant_build.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

BuildPlan plan_in(const std::string& work, Command command) {
  BuildPlan p;
  p.command = std::move(command);
  p.file_name = "a.c";
  p.include_dir = work;
  p.work_dir = work;
  p.jobs = 3;
  p.await = [](int ms) {
    usleep(static_cast<useconds_t>(ms) * 1000);
    return 0;
  };
  return p;
}

TEST(MutantBuild, SameCodeSameBinary) {
  TempDir work;
  const std::vector<std::string> texts = {
      "int main(void) { return 0; }\n",
      "/* a comment */ int main(void) { return 0; }\n",
      "int main(void) { return 1; }\n",
      "int main(void) { return missing; }\n",
  };
  std::vector<Built> out;
  std::vector<std::size_t> done;
  Error fault;
  const int sig = compiler_builder(plan_in(work.path, default_command(Language::c)))
                      ->build(
                          texts, out, [&](std::size_t k) { done.push_back(k); }, fault);
  EXPECT_EQ(sig, 0);
  EXPECT_FALSE(fault);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(done.size(), 4u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(out[k].status, BuildStatus::built) << out[k].message;
    EXPECT_FALSE(out[k].image.empty());
    EXPECT_EQ(access(out[k].binary.c_str(), X_OK), 0);
  }
  EXPECT_EQ(out[0].image, out[1].image);
  EXPECT_NE(out[0].image, out[2].image);
  EXPECT_EQ(out[3].status, BuildStatus::not_compiled);
  EXPECT_NE(out[3].message.find("missing"), std::string::npos) << out[3].message;
}

TEST(MutantBuild, CompilerOverItsLimitIsKilled) {
  TempDir work, bin;
  const std::string cc = bin.path + "/slow-cc";
  write_file(cc, "#!/bin/sh\nsleep 300 &\nexec sleep 300\n");  // a child in its group too
  chmod(cc.c_str(), 0755);
  BuildPlan p = plan_in(work.path, {cc, "-o", "{binary}", "{source}"});
  p.seconds = 0.2;
  std::vector<Built> out;
  Error fault;
  EXPECT_EQ(compiler_builder(p)->build(
                {"int x;\n"}, out, [](std::size_t) {}, fault),
            0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].status, BuildStatus::timed_out);
  EXPECT_EQ(out[0].message, "the compiler took too long");
  // Both sleeps worked in the build's folder, in the compiler's group: none is left (waited for
  // up to a second, as a killed process takes a moment to go).
  for (int round = 0; round < 100; ++round) {
    bool any = false;
    for (const std::string& name : list_dir("/proc")) {
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      char cwd[4096] = {};
      const ssize_t n = readlink(("/proc/" + name + "/cwd").c_str(), cwd, sizeof cwd - 1);
      if (n > 0 && std::string(cwd).rfind(work.path + "/", 0) == 0 && process_running(std::stoi(name)))
        any = true;
    }
    if (!any) break;
    ASSERT_LT(round, 99) << "a process of the compiler is left";
    usleep(10000);
  }
}

}  // namespace
