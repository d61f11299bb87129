// Building sources as the grader's mutants are built, by the build step of every source with
// strip after the compiler: texts that differ only in a comment give byte-identical stripped
// programs, a change of code does not; a text that does not compile keeps the compiler's reason
// and is not the grader's fault; a strip that fails is the build's failure; a compiler over its
// time limit is killed with its whole group, and nothing of it is left running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "build.h"
#include "programs.h"
#include "support.h"

namespace {

// Each text as a.c in a folder of its own under src, built by argv (the compiler's path first).
std::vector<BuildJob> jobs_of(const std::string& src, const std::vector<std::string>& texts,
                              const std::vector<std::string>& argv) {
  std::vector<BuildJob> jobs;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    BuildJob j;
    j.language = SourceLanguage::c;
    j.folder = src + "/" + std::to_string(k);
    mkdir(j.folder.c_str(), 0755);  // as root the builds' own users read it
    write_file(j.folder + "/a.c", texts[k]);
    j.files = {"a.c"};
    j.argv = argv;
    j.key = content_hash(texts[k]);
    jobs.push_back(j);
  }
  return jobs;
}

BuildSettings settings(const std::string& cache, const std::string& strip) {
  BuildSettings s;
  s.cache = cache;
  s.jobs = 3;
  s.strip = strip;
  return s;
}

// The supervisor of the builds: no signal held, so a round only waits for its tick.
Supervisor& builds_supervisor() {
  static const sigset_t none = [] {
    sigset_t s;
    sigemptyset(&s);
    return s;
  }();
  static Supervisor sup(none, 4, false);
  return sup;
}

std::vector<std::string> planned_default(SourceLanguage l) {
  std::vector<std::string> argv = default_command(l);
  std::string exe;
  EXPECT_FALSE(find_program(argv[0], exe));
  argv[0] = exe;
  for (std::string& w : argv)
    if (w == "{files}") w = "a.c";
  return argv;
}

TEST(MutantBuild, SameCodeSameBinary) {
  TempDir src, cache;
  const std::vector<std::string> texts = {
      "int main(void) { return 0; }\n",
      "/* a comment */ int main(void) { return 0; }\n",
      "int main(void) { return 1; }\n",
      "int main(void) { return missing; }\n",
  };
  std::string strip;
  ASSERT_FALSE(find_program("strip", strip));
  std::vector<std::size_t> done;
  const BuildResults r =
      build_all(jobs_of(src.path, texts, planned_default(SourceLanguage::c)), settings(cache.path, strip),
                builds_supervisor(), [&](std::size_t k) { done.push_back(k); });
  EXPECT_EQ(r.outcome.signal(), 0);
  EXPECT_FALSE(r.outcome.error());
  ASSERT_EQ(r.built.size(), 4u);
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2, 3}));
  std::vector<std::string> image(3);
  for (std::size_t k = 0; k < 3; ++k) {
    ASSERT_FALSE(r.built[k].failure) << why(r.built[k].failure);
    EXPECT_EQ(access(r.built[k].program.exe.c_str(), X_OK), 0);
    image[k] = read_file(r.built[k].program.exe);
  }
  EXPECT_EQ(image[0], image[1]);
  EXPECT_NE(image[0], image[2]);
  ASSERT_TRUE(r.built[3].failure);
  EXPECT_NE(why(r.built[3].failure).find("missing"), std::string::npos) << why(r.built[3].failure);
  // Without strip the same text keeps its symbols: strip ran on the ones above.
  TempDir other, plain_cache;
  const BuildResults plain = build_all(jobs_of(other.path, {texts[0]}, planned_default(SourceLanguage::c)),
                                       settings(plain_cache.path, ""), builds_supervisor());
  ASSERT_FALSE(plain.built[0].failure) << why(plain.built[0].failure);
  EXPECT_GT(read_file(plain.built[0].program.exe).size(), image[0].size());
}

// A strip that fails fails its build, which is not kept.
TEST(MutantBuild, StripThatFailsIsTheBuildsFailure) {
  TempDir src, cache;
  const BuildResults r =
      build_all(jobs_of(src.path, {"int main(void) { return 0; }\n"}, planned_default(SourceLanguage::c)),
                settings(cache.path, "/bin/false"), builds_supervisor());
  ASSERT_EQ(r.built.size(), 1u);
  EXPECT_FALSE(r.outcome.error());
  EXPECT_EQ(why(r.built[0].failure), "strip: exit status 1");
  EXPECT_EQ(list_dir(cache.path), std::vector<std::string>{});
}

TEST(MutantBuild, CompilerOverItsLimitIsKilled) {
  TempDir src, cache, bin;
  const std::string cc = bin.path + "/slow-cc";
  write_file(cc, "#!/bin/sh\nsleep 300 &\nexec sleep 300\n");  // a child in its group too
  chmod(cc.c_str(), 0755);
  BuildSettings s = settings(cache.path, "/bin/true");
  s.wall = 0.2;
  const BuildResults r =
      build_all(jobs_of(src.path, {"int x;\n"}, {cc, "-o", "{binary}", "a.c"}), s, builds_supervisor());
  ASSERT_EQ(r.built.size(), 1u);
  EXPECT_FALSE(r.outcome.error());
  EXPECT_EQ(why(r.built[0].failure).rfind("stopped after ", 0), 0u) << why(r.built[0].failure);
  // Both sleeps worked in the build's folder, in the compiler's group: none is left (waited for
  // up to ten seconds, as a killed process takes a moment to go).
  for (int round = 0; round < 1000; ++round) {
    bool any = false;
    for (const std::string& name : list_dir("/proc")) {
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      char cwd[4096] = {};
      const ssize_t n = readlink(("/proc/" + name + "/cwd").c_str(), cwd, sizeof cwd - 1);
      if (n > 0 && std::string(cwd).rfind(src.path + "/", 0) == 0 && process_running(std::stoi(name)))
        any = true;
    }
    if (!any) break;
    ASSERT_LT(round, 999) << "a process of the compiler is left";
    usleep(10000);
  }
}

}  // namespace

// A tool the compiler's driver runs that a limit ends (the assembler writing an object past the
// output limit) is the limit's doing, not the compiler refusing the source: said as the limit,
// and not kept, so the next build compiles it again.
TEST(MutantBuild, AToolOfTheDriverEndedByALimitIsNotTheSourcesFault) {
  TempDir src, cache;
  BuildSettings s = settings(cache.path, "");
  s.output = 1 << 20;
  const std::vector<BuildJob> jobs =
      jobs_of(src.path, {"char big[2 << 20] = {1};\nint main(void) { return big[0]; }\n"},
              planned_default(SourceLanguage::c));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first build" : "second build");
    const BuildResults r = build_all(jobs, s, builds_supervisor());
    ASSERT_EQ(r.built.size(), 1u);
    EXPECT_FALSE(r.outcome.error());
    EXPECT_EQ(why(r.built[0].failure),
              "killed by File size limit exceeded (a file over the build's output limit of 1 MiB)");
    EXPECT_TRUE(r.built[0].compiled) << "a build a limit ended was kept in the cache";
    EXPECT_FALSE(r.built[0].from_cache);
  }
}
