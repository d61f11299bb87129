// The files the grader writes: a link planted at the fresh name or at the final name is never
// written through, what is written is a regular file of the grader's with exactly the bytes, and a
// folder another user could change the file in is refused (its honest twins, a private folder and
// a sticky one as /tmp, are written in).
#include "fresh_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support.h"

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool regular(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The fresh name is refused when anything is there: a link to a file that does not exist yet
// (created through it, it would be the victim's), a link to a file (written through), a file.
TEST(FreshFile, ALinkAtTheFreshNameIsNotFollowed) {
  TempDir dir;
  write_file(dir.path + "/victim", "keep\n");
  ASSERT_EQ(symlink((dir.path + "/made").c_str(), (dir.path + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink((dir.path + "/victim").c_str(), (dir.path + "/to-victim").c_str()), 0);
  write_file(dir.path + "/plain", "old\n");
  for (const char* name : {"dangling", "to-victim", "plain"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(create_new_file(dir.path + "/" + name), -1);
    EXPECT_EQ(errno, EEXIST);
  }
  EXPECT_FALSE(exists(dir.path + "/made"));
  EXPECT_EQ(read_file(dir.path + "/victim"), "keep\n");
  EXPECT_EQ(read_file(dir.path + "/plain"), "old\n");
  const int fd = create_new_file(dir.path + "/new");
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(regular(dir.path + "/new"));
}

// A link planted at the final name is replaced by the file, never written through; the victim
// keeps its bytes and no fresh name is left behind.
TEST(FreshFile, ALinkAtTheFinalNameIsReplacedNotFollowed) {
  TempDir dir;
  write_file(dir.path + "/victim", "keep\n");
  const std::string report = dir.path + "/report.json";
  ASSERT_EQ(symlink((dir.path + "/victim").c_str(), report.c_str()), 0);
  ASSERT_EQ(write_fresh(report, "{}\n", 0644), std::nullopt);
  EXPECT_EQ(read_file(dir.path + "/victim"), "keep\n");
  EXPECT_TRUE(regular(report));
  EXPECT_EQ(read_file(report), "{}\n");
  struct stat st {};
  ASSERT_EQ(stat(report.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"report.json", "victim"}));

  // Uncommitted, the fresh file is gone with its FreshFile; the final name is untouched.
  {
    FreshFile f;
    ASSERT_EQ(f.open(report, 0644), std::nullopt);
    ASSERT_EQ(f.write("half"), std::nullopt);
    EXPECT_TRUE(regular(f.temp()));
  }
  EXPECT_EQ(read_file(report), "{}\n");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"report.json", "victim"}));
}

// Which folders are trusted: the grader's own (private or not), a sticky one others may write
// (as /tmp); not one others may write without the sticky bit, nor (as root) another user's.
TEST(FreshFile, AFolderOthersCanChangeIsNotTrusted) {
  TempDir top;
  struct Row {
    const char* name;
    mode_t mode;
    std::string why;  // "" when trusted
  };
  const Row rows[] = {
      {"private", 0700, ""},
      {"shared to read", 0755, ""},
      {"sticky as tmp is", 01777, ""},
      {"writable by the grader's own group", 0770, ""},
      {"open to all", 0777, "writable by others (mode 0777, not sticky)"},
      {"open to others but the group", 0703, "writable by others (mode 0703, not sticky)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string dir = top.path + "/" + r.name;
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), r.mode), 0);
    EXPECT_EQ(why_folder_not_safe(dir).value_or(""), r.why);
    const Error e = write_fresh(dir + "/page.html", "<p>\n", 0644);
    if (r.why.empty()) {
      EXPECT_EQ(e, std::nullopt);
      EXPECT_EQ(read_file(dir + "/page.html"), "<p>\n");
    } else {
      EXPECT_EQ(e.value_or(""), "cannot write " + dir + "/page.html: its folder " + dir +
                                    " is not safe to write in (" + r.why + ")");
      EXPECT_FALSE(exists(dir + "/page.html"));
    }
  }
  if (geteuid() != 0) GTEST_SKIP() << "a folder of another user's needs root to make";
  const std::string other = top.path + "/other";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  ASSERT_EQ(chown(other.c_str(), 1000, 1000), 0);
  EXPECT_EQ(why_folder_not_safe(other).value_or(""), "owned by uid 1000");
}
