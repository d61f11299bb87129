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

// Whether a run's user may start a program, by its mode bits for that user (owner, group or
// others): a binary needs the execute bit, a #! script the read bit too, since its interpreter
// opens it as that user. The file is the test's own, so the owner's rows are the test's uid.
TEST(GradeRunUsers, ARunsUserMayStartAProgramItMayRunAndAScriptOnlyIfItMayReadIt) {
  TempDir dir;
  const uid_t me = geteuid(), other = me + 1000;
  const gid_t my_group = getegid(), other_group = my_group + 1000;
  const struct {
    bool script;
    mode_t mode;
    uid_t uid;
    gid_t gid;
    const char* refused;  // what the user cannot do, or nullptr
  } table[] = {
      {false, 0701, other, other_group, nullptr},
      {false, 0700, other, other_group, "run "},
      {true, 0705, other, other_group, nullptr},
      {true, 0701, other, other_group, "read and run "},
      {true, 0704, other, other_group, "read and run "},
      {true, 0750, other, my_group, nullptr},
      {true, 0710, other, my_group, "read and run "},
      {false, 0710, other, my_group, nullptr},
      {true, 0700, me, other_group, nullptr},
      {false, 0600, me, other_group, "run "},
  };
  for (const auto& row : table) {
    const std::string file = dir.path + "/program";
    write_file(file, row.script ? "#!/bin/sh\nexit 0\n"
                                : "\x7f"
                                  "ELF not a script\n");
    ASSERT_EQ(chmod(file.c_str(), row.mode), 0);
    SCOPED_TRACE(testing::Message() << (row.script ? "script " : "binary ") << mode_text(row.mode)
                                    << (row.uid == me         ? " owner"
                                        : row.gid == my_group ? " group"
                                                              : " other"));
    const Error e = runnable_by(row.uid, row.gid, file);
    if (row.refused == nullptr) {
      EXPECT_EQ(e, std::nullopt);
    } else {
      ASSERT_TRUE(e);
      EXPECT_EQ(*e, "the runs' user (uid " + std::to_string(row.uid) + ") cannot " + row.refused + file +
                        " (mode " + mode_text(row.mode) +
                        "): give others that right, or choose another user with --run-uid");
    }
    ASSERT_EQ(chmod(file.c_str(), 0700), 0);
  }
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
