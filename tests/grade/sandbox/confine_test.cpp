// Tests of the run users' claims: the lock folder must be the grader's own and is never followed
// through a link, a lock that cannot be opened is never taken on trust, and two claims at once
// never share a user. In a folder of the test's own, so they run as any user.
#include "confine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

TEST(GradeRunUsers, TheLockFolderIsTheGradersOwnAndNoLink) {
  TempDir top;
  const std::string open_to_all = top.path + "/open", link = top.path + "/link", fine = top.path + "/fine";
  ASSERT_EQ(mkdir(open_to_all.c_str(), 0700), 0);
  chmod(open_to_all.c_str(), 0777);
  ASSERT_EQ(mkdir(fine.c_str(), 0700), 0);
  std::filesystem::create_directory_symlink(fine, link);
  {
    RunUsers u;
    const Error e = u.claim(60000, 2, open_to_all.c_str());
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, "the run users' lock folder " + open_to_all + " is not the grader's own (owner uid " +
                      std::to_string(geteuid()) + ", mode 0777): remove it, and the grader makes it anew");
    EXPECT_FALSE(u.active());
  }
  {
    RunUsers u;
    const Error e = u.claim(60000, 2, link.c_str());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->rfind("cannot open the run users' lock folder " + link + ": ", 0), 0u) << *e;
  }
  RunUsers u;  // made when missing, root's own (here: the test's user's)
  const std::string made = top.path + "/made";
  EXPECT_FALSE(u.claim(60000, 1, made.c_str()));
  struct stat st {};
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(GradeRunUsers, ALockThatCannotBeTakenIsNeverUsed) {
  TempDir locks;
  // uid 60001's lock is a folder: it cannot be opened as a lock, so that uid is passed over.
  ASSERT_EQ(mkdir((locks.path + "/uid-60001").c_str(), 0700), 0);
  RunUsers a;
  ASSERT_FALSE(a.claim(60000, 3, locks.path.c_str()));
  EXPECT_EQ(a.uid(0), 60000u);
  EXPECT_EQ(a.uid(1), 60002u);
  EXPECT_EQ(a.uid(2), 60003u);
  {
    RunUsers b;  // a second grading at once: none of a's users
    ASSERT_FALSE(b.claim(60000, 2, locks.path.c_str()));
    EXPECT_EQ(b.uid(0), 60004u);
    EXPECT_EQ(b.uid(1), 60005u);
  }
  RunUsers c;  // b's users are free again once it has ended
  ASSERT_FALSE(c.claim(60000, 1, locks.path.c_str()));
  EXPECT_EQ(c.uid(0), 60004u);
}

// The runs' environment: the fixed few, each --env replacing the variable of exactly its name
// (LAN is not LANG), a bare NAME the grader's own value or nothing.
TEST(GradeRunEnvironment, EachNameReplacesOnlyItself) {
  setenv("GRADE_TEST_OWN", "mine", 1);
  unsetenv("GRADE_TEST_UNSET");
  struct Row {
    std::vector<std::string> extra, env;
  };
  const Row table[] = {
      {{}, {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "HOME=/"}},
      {{"LAN=x"}, {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "HOME=/", "LAN=x"}},
      {{"LANG=fr_FR.UTF-8"}, {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=fr_FR.UTF-8", "HOME=/"}},
      {{"LANGUAGE=de"}, {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "HOME=/", "LANGUAGE=de"}},
      {{"GRADE_TEST_OWN", "GRADE_TEST_UNSET"},
       {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "HOME=/", "GRADE_TEST_OWN=mine"}},
      {{"A=1", "A=2"}, {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "HOME=/", "A=2"}},
  };
  for (const Row& row : table)
    EXPECT_EQ(run_environment(row.extra), row.env) << testing::PrintToString(row.extra);
}
