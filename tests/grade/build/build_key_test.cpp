// The cache key of a planned build: what the program depends on, and nothing it does not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "build.h"
#include "languages.h"
#include "support.h"

namespace {

std::string key_of(const std::string& source) {
  BuildSettings s;
  s.confine = false;
  BuildJob job;
  const Error e = plan_build(Source{source, std::nullopt, ""}, s, job);
  EXPECT_FALSE(e) << *e;
  return job.key;
}

}  // namespace

// Two folders that hold the same source text beside other headers are two builds: one entry of
// both served the first folder's program to the second (its signatures named the first
// folder's header, which had not changed).
TEST(BuildKey, TheSourcesFolderIsPartOfTheKey) {
  TempDir dir;
  for (const char* folder : {"/one", "/two"}) {
    mkdir((dir.path + folder).c_str(), 0755);
    write_file(dir.path + folder + "/a.c", "#include \"shared.h\"\nint main(void) { return ANSWER; }\n");
  }
  write_file(dir.path + "/one/shared.h", "#define ANSWER 0\n");
  write_file(dir.path + "/two/shared.h", "#define ANSWER 1\n");
  const std::string one = key_of(dir.path + "/one/a.c"), two = key_of(dir.path + "/two/a.c");
  EXPECT_NE(one, two);
  EXPECT_EQ(key_of(dir.path + "/one/a.c"), one) << "the same build, planned again, has the same key";
  EXPECT_EQ(key_of(dir.path + "/one/../one/a.c"), one) << "the folder as it really is, however named";
}

// A toolchain updated under an unchanged launcher builds again: the JDK's class library and Go's
// VERSION, beside the compiler as it really is, are in the key (a fake toolchain of each here).
TEST(BuildKey, TheToolchainsFilesArePartOfTheKey) {
  struct Row {
    SourceLanguage language;
    const char* source;  // its name
    const char* text;
    const char* compiler;  // under the toolchain's folder
    const char* depended;  // the toolchain's file the key must follow, under the same folder
  };
  const Row rows[] = {
      {SourceLanguage::java, "Main.java", "class Main { public static void main(String[] a) {} }\n",
       "bin/javac", "lib/modules"},
      {SourceLanguage::go, "main.go", "package main\nfunc main() {}\n", "bin/go", "VERSION"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    TempDir dir;
    mkdir((dir.path + "/tools").c_str(), 0755);
    mkdir((dir.path + "/tools/bin").c_str(), 0755);
    mkdir((dir.path + "/tools/lib").c_str(), 0755);
    const std::string compiler = dir.path + "/tools/" + row.compiler,
                      depended = dir.path + "/tools/" + row.depended;
    write_file(compiler, "#!/bin/sh\nexit 0\n");
    chmod(compiler.c_str(), 0755);
    write_file(depended, "one\n");
    write_file(dir.path + "/" + row.source, row.text);
    BuildSettings s;
    s.confine = false;
    s.commands[row.language] = {compiler, "{files}", "{binary}"};
    const auto key = [&] {
      BuildJob job;
      const Error e = plan_build(Source{dir.path + "/" + row.source, std::nullopt, ""}, s, job);
      EXPECT_FALSE(e) << *e;
      return job.key;
    };
    const std::string before = key();
    EXPECT_EQ(key(), before);
    const struct timespec later[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, depended.c_str(), later, 0), 0);
    EXPECT_NE(key(), before) << "the toolchain's file changed";
  }
}
