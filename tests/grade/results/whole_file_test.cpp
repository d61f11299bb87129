// The one read of a whole file: a regular file read whole, and everything else a setter might
// give in its place (a folder, a FIFO, a device, a file past the bound) refused by name, at once.
#include "whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support.h"

TEST(WholeFile, OnlyARegularFileWithinItsBoundIsRead) {
  TempDir dir;
  write_file(dir.path + "/text", "line one\nline two\n");
  ASSERT_EQ(mkfifo((dir.path + "/fifo").c_str(), 0600), 0);
  struct Row {
    const char* name;
    std::string path;
    long long most;
    std::string bytes;  // when read
    std::string why;    // else the reason after "cannot read PATH: "
  };
  const Row table[] = {
      {"a regular file", dir.path + "/text", WHOLE_FILE_MOST, "line one\nline two\n", ""},
      {"exactly at its bound", dir.path + "/text", 18, "line one\nline two\n", ""},
      {"one byte past its bound", dir.path + "/text", 17, "", "larger than 17 bytes"},
      {"a folder", dir.path, WHOLE_FILE_MOST, "", "Is a directory"},
      {"a FIFO, which no one writes", dir.path + "/fifo", WHOLE_FILE_MOST, "", "not a regular file"},
      {"a device without end", "/dev/zero", WHOLE_FILE_MOST, "", "not a regular file"},
      {"nothing there", dir.path + "/none", WHOLE_FILE_MOST, "", "No such file or directory"},
      {"a file of /proc, whose size says nothing", "/proc/self/comm", WHOLE_FILE_MOST, "", ""},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.name);
    const WholeFile f = read_whole_file(r.path, r.most);
    if (r.why.empty()) {
      ASSERT_FALSE(f.error) << *f.error;
      if (!r.bytes.empty()) {
        EXPECT_EQ(f.bytes, r.bytes);
      }
      EXPECT_FALSE(f.bytes.empty());
    } else {
      ASSERT_TRUE(f.error);
      EXPECT_EQ(*f.error, "cannot read " + r.path + ": " + r.why);
      EXPECT_TRUE(f.bytes.empty());
    }
  }
}
