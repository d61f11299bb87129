// The hunt's cases as files (--hunt-into): written under fresh names and renamed, never through a
// link planted in the folder, no fresh name left behind; a folder others can write (not sticky)
// is refused before the hunt; the honest twin, a plain folder, gets its verified case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hunt_cases.h"
#include "support.h"

namespace {

HuntRecord one_case() {
  HuntRecord r;
  HuntCase c;
  c.input = "1 1 1\n1\nw\n1 1\n";
  c.answer = "1 w\n";
  c.n = c.m = c.q = 1;
  r.cases.push_back(c);
  r.fewest = {0};
  return r;
}

bool regular(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Links planted at the names of the next case are a case of the folder's: the hunt's case is
// numbered after them, and nothing is written through them.
TEST(HuntFiles, APlantedLinkIsNeverWrittenThrough) {
  for (const bool planted : {false, true}) {
    SCOPED_TRACE(planted ? "links planted at .51" : "a plain folder");
    TempDir cases, into, elsewhere;
    write_file(elsewhere.path + "/victim", "keep\n");
    if (planted) {
      for (const char* name : {"/.51.in", "/.51.out"})
        ASSERT_EQ(symlink((elsewhere.path + "/victim").c_str(), (into.path + name).c_str()), 0);
    }
    ASSERT_EQ(check_hunt_folder(into.path), std::nullopt);
    HuntRecord r = one_case();
    ASSERT_EQ(write_hunt_cases(into.path, cases.path, r), std::nullopt);
    const int number = planted ? 52 : 51;
    EXPECT_EQ(r.cases[0].written, number);
    EXPECT_EQ(read_file(elsewhere.path + "/victim"), "keep\n");
    const std::string in = into.path + "/." + std::to_string(number) + ".in";
    const std::string out = into.path + "/." + std::to_string(number) + ".out";
    EXPECT_TRUE(regular(in));
    EXPECT_TRUE(regular(out));
    EXPECT_EQ(read_file(in), r.cases[0].input);
    EXPECT_EQ(read_file(out), r.cases[0].answer);
    std::vector<std::string> names = {".51.in", ".51.out"};
    if (planted) names.insert(names.end(), {".52.in", ".52.out"});
    EXPECT_EQ(list_dir(into.path), names);  // no fresh name left behind
  }
}

TEST(HuntFiles, AFolderOthersCanWriteIsRefused) {
  TempDir top;
  const std::string open = top.path + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  EXPECT_EQ(check_hunt_folder(open).value_or(""),
            "cannot write the hunt's cases into " + open +
                ": not safe to write in (writable by others (mode 0777, "
                "not sticky))");
  EXPECT_EQ(check_hunt_folder(open + "/new").value_or(""),  // made there later: the folder it is made in
            "cannot write the hunt's cases into " + open +
                "/new: not safe to write in (writable by others "
                "(mode 0777, not sticky))");
  ASSERT_EQ(chmod(open.c_str(), 01777), 0);
  EXPECT_EQ(check_hunt_folder(open), std::nullopt);
}
