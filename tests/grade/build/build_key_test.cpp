// The cache key of a planned build: what the program depends on, and nothing it does not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "build.h"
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
