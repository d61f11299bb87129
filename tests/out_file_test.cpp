// The output stream: exact bytes, the file appearing only once complete, and failures that
// leave nothing under the final name.
#include "out_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>

#include "support.h"

TEST(OutFile, WritesExactBytesAcrossBufferFlushes) {
  TempDir dir;
  const std::string name = dir.path + "/f.txt";
  ASSERT_TRUE(out_open(name.c_str()));
  std::string expected;
  const int values[] = {0, 7, -7, 10, 99999, INT_MAX, INT_MIN};
  for (int round = 0; round < 20000; ++round) {
    for (const int v : values) {
      out_int(v);
      out_char(' ');
      expected += std::to_string(v) + ' ';
    }
    out_str("word");
    out_char('\n');
    expected += "word\n";
  }
  const std::string big(100000, 'x');  // longer than the buffer
  out_str(big);
  expected += big;
  ASSERT_TRUE(out_close());
  EXPECT_EQ(read_file(name), expected);
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"f.txt"});
}

TEST(OutFile, NameAppearsOnlyAtCloseAndReplacesAnOldFile) {
  TempDir dir;
  const std::string name = dir.path + "/f.txt";
  write_file(name, "old contents, longer than the new ones\n");
  ASSERT_TRUE(out_open(name.c_str()));
  out_str("new\n");
  EXPECT_EQ(read_file(name), "old contents, longer than the new ones\n");
  EXPECT_EQ(list_dir(dir.path).size(), 2u);  // the old file and the temporary one
  ASSERT_TRUE(out_close());
  EXPECT_EQ(read_file(name), "new\n");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"f.txt"});
}

TEST(OutFile, FailuresReportTheReasonAndLeaveNothing) {
  TempDir dir;
  // A directory where the file must go: the rename fails, the temporary file is removed.
  const std::string taken = dir.path + "/taken";
  std::filesystem::create_directory(taken);
  ASSERT_TRUE(out_open(taken.c_str()));
  out_str("data\n");
  EXPECT_FALSE(out_close());
  EXPECT_EQ(out_errno, EISDIR);
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"taken"});
  // A folder that does not exist: the file cannot be created at all.
  const std::string nowhere = dir.path + "/missing/f.txt";
  EXPECT_FALSE(out_open(nowhere.c_str()));
  EXPECT_EQ(out_errno, ENOENT);
  // The next file starts clean.
  const std::string fine = dir.path + "/fine";
  ASSERT_TRUE(out_open(fine.c_str()));
  EXPECT_EQ(out_errno, 0);
  out_int(1);
  EXPECT_TRUE(out_close());
  EXPECT_EQ(read_file(fine), "1");
}
