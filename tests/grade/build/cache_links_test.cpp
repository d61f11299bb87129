// What a build's user leaves in its folder for the cache is input from outside: a link planted at
// the name of the signatures is not written through, a FIFO in place of the compiler's list is
// not waited on (the entry is then never found again); the honest twin is found as it was made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cache.h"
#include "support.h"

namespace {

bool regular(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TEST(BuildCacheLinks, WhatABuildUserLeftIsNotFollowed) {
  enum class Left { nothing, link_at_signatures, fifo_as_list };
  for (const Left left : {Left::nothing, Left::link_at_signatures, Left::fifo_as_list}) {
    SCOPED_TRACE(static_cast<int>(left));
    TempDir root;
    const std::string src = root.path + "/src", users = root.path + "/users", victim = root.path + "/victim";
    BuildCache cache{root.path + "/cache", 1LL << 30};
    ASSERT_FALSE(cache.make());
    ASSERT_EQ(chmod((root.path + "/cache").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(users.c_str(), 0777), 0);
    write_file(src + "/a.c", "int main(void) { return 0; }\n");
    write_file(victim, "keep\n");
    write_file(users + "/program", "the program");
    if (left == Left::fifo_as_list) {
      ASSERT_EQ(mkfifo((users + "/deps").c_str(), 0666), 0);
    } else {
      write_file(users + "/deps", "program: a.c\n");
    }
    if (left == Left::link_at_signatures) {
      ASSERT_EQ(symlink(victim.c_str(), (users + "/deps.sig").c_str()), 0);
    }
    const std::string key(64, 'b');
    ASSERT_EQ(cache.commit(key, FinishedBuild{users, BuildMade::program, src, true, 1}), std::nullopt);
    EXPECT_EQ(read_file(victim), "keep\n");
    const std::string e = cache.entry(key);
    if (left == Left::fifo_as_list) {
      EXPECT_FALSE(regular(e + "/deps.sig"));
      EXPECT_EQ(cache.lookup(key).found, CacheFound::miss);
    } else {
      EXPECT_TRUE(regular(e + "/deps.sig"));
      EXPECT_EQ(read_file(e + "/deps.sig").find("keep"), std::string::npos);
      EXPECT_EQ(cache.lookup(key).found, CacheFound::program);
    }
  }
}
