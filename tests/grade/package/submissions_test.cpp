// Tests of the globs of submissions.yaml, matched as the package format says.
#include "submissions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support.h"

TEST(GradeSubmissions, GlobsMatchAsTheFormatSays) {
  struct Row {
    const char* glob;
    const char* name;
    bool matches;
  };
  const Row table[] = {
      {"accepted/*", "accepted/direct", true},
      {"accepted/*", "wrong_answer/direct", false},
      {"*", "accepted/direct", false},
      {"*/*", "accepted/direct", true},
      {"*/slow*", "brute_force/slow_py", true},
      {"{accepted,rejected}/x", "rejected/x", true},
      {"{accepted,rejected}/x", "wrong_answer/x", false},
      {"a/{b,c{d,e}}", "a/ce", true},
      {"a/{b,c{d,e}}", "a/c", false},
      {"a/?.py", "a/x.py", true},
      {"a/?.py", "a/xy.py", false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(row.glob) + " " + row.name);
    EXPECT_EQ(glob_matches(row.glob, row.name), row.matches);
  }
}

// A submissions.yaml that is not a file of its own is refused by name at once: a FIFO no one
// writes hung the grader, and a device without end would be read until memory ran out.
TEST(GradeSubmissions, AFileThatIsNoRegularFileIsRefusedByName) {
  TempDir dir;
  const std::string fifo = dir.path + "/submissions.yaml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    SubmissionsFile f;
    const Error e = read_submissions_yaml(path, f);
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, "cannot read " + path + ": not a regular file");
  }
}
