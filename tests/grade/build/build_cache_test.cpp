// The build cache's protocol, with no compiler: a finished build's folder committed as an entry
// (its signatures written, a compiler's refusal kept as its errors, a build user's files taken
// in as the grader's own), an entry found again, every reason an entry is not used (half made,
// built from a file that changed since, someone else's to change, said so), and a commit made
// after another grading's of the same key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cache.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

void put(const std::string& file, const std::string& text, mode_t mode = 0644) {
  write_file(file, text);
  ASSERT_EQ(chmod(file.c_str(), mode), 0) << file;
}

// A cache, and a folder of sources with the one source a.c that every build here read.
class BuildCacheTest : public ::testing::Test {
 protected:
  TempDir root;
  const std::string folder = root.path + "/cache", src = root.path + "/src";
  const std::string key = std::string(64, 'a');
  BuildCache cache{folder, 1LL << 30};

  void SetUp() override {
    ASSERT_FALSE(cache.make());
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    put(src + "/a.c", "int main(void) { return 0; }\n");
  }

  // What a build that read a.c leaves in `dir`: its program, or the log of a refusal, and the
  // compiler's list of what it read.
  void fill(const std::string& dir, BuildMade made, const std::string& text) {
    if (made == BuildMade::program)
      put(dir + "/program", text, 0755);
    else
      put(dir + "/log", text);
    put(dir + "/deps", "program: a.c\n");
  }

  // A finished build of the grader's own, in a new folder in the cache.
  FinishedBuild finished(BuildMade made, const std::string& text, std::size_t number = 0) {
    const std::optional<std::string> dir = cache.new_folder(number);
    EXPECT_TRUE(dir) << std::strerror(errno);
    fill(*dir, made, text);
    return {*dir, made, src, false, number};
  }

  std::string entry() const { return cache.entry(key); }
};

TEST_F(BuildCacheTest, CommittedEntriesAreFoundAsTheyWereMade) {
  EXPECT_EQ(cache.lookup(key).found, CacheFound::miss);  // nothing built yet
  EXPECT_FALSE(exists(entry()));

  // Each build's folder is new and empty, of a name no other grader makes, even of the same
  // number (in another PID namespace, a grader's pid may be this one's); one a day old is a
  // dead grader's leftover, which the pruning removes, and a recent one is another's, kept.
  const std::string first = *cache.new_folder(7), second = *cache.new_folder(7);
  EXPECT_NE(first, second);
  EXPECT_EQ(list_dir(second), std::vector<std::string>{});
  EXPECT_EQ(mode_of(second), 0755u);  // the runs, as other users, read the programs there
  const timespec two_days_ago[2] = {{time(nullptr) - 2 * 86400, 0}, {time(nullptr) - 2 * 86400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, first.c_str(), two_days_ago, 0), 0);
  cache.prune({});
  EXPECT_FALSE(exists(first));
  EXPECT_TRUE(exists(second));
  fs::remove_all(second);

  const FinishedBuild b = finished(BuildMade::program, "the program");
  ASSERT_EQ(cache.commit(key, b), std::nullopt);
  EXPECT_FALSE(exists(b.folder));
  EXPECT_EQ(list_dir(folder), std::vector<std::string>{key});
  EXPECT_EQ(list_dir(entry()), (std::vector<std::string>{"deps", "deps.sig", "program"}));
  // Found, and marked used now (the pruning goes by it).
  const timespec long_ago[2] = {{100, 0}, {100, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, entry().c_str(), long_ago, 0), 0);
  const CacheLookup hit = cache.lookup(key);
  EXPECT_EQ(hit.found, CacheFound::program);
  EXPECT_EQ(hit.program, entry() + "/program");
  struct stat st {};
  ASSERT_EQ(stat(entry().c_str(), &st), 0);
  EXPECT_GT(st.st_mtim.tv_sec, 100);

  // A compiler's refusal is kept as the entry's errors, its log's whole text.
  const std::string refused = std::string(64, 'b');
  ASSERT_EQ(cache.commit(refused, finished(BuildMade::errors, "a.c:1: error: no\nmore\n", 1)), std::nullopt);
  EXPECT_EQ(list_dir(cache.entry(refused)), (std::vector<std::string>{"deps", "deps.sig", "errors"}));
  const CacheLookup errors = cache.lookup(refused);
  EXPECT_EQ(errors.found, CacheFound::errors);
  EXPECT_EQ(errors.errors, "a.c:1: error: no\nmore\n");
}

// Each way an entry may not be used: it is removed, to be built anew; only what someone else
// could have changed is said (the caller's note), with what is wrong.
TEST_F(BuildCacheTest, EntriesThatMayNotBeUsedAreRemoved) {
  struct Row {
    const char* what;
    std::function<void(const std::string& entry)> spoil;
    CacheFound found;
    std::string why;
    bool as_root_only = false;
  };
  const std::string source = src + "/a.c";
  const std::string elsewhere = root.path + "/elsewhere";
  const Row rows[] = {
      {"a source changed since", [&](const std::string&) { put(source, "int main(void) { return 1; }\n"); },
       CacheFound::miss, ""},
      {"no signatures (a compiler that gives no list)",
       [](const std::string& e) { fs::remove(e + "/deps.sig"); }, CacheFound::miss, ""},
      {"half made: no program", [](const std::string& e) { fs::remove(e + "/program"); }, CacheFound::miss,
       ""},
      {"the entry writable by others", [](const std::string& e) { chmod(e.c_str(), 0777); },
       CacheFound::not_own, "writable by others (mode 0777)"},
      {"its program writable by the group",
       [](const std::string& e) { chmod((e + "/program").c_str(), 0775); }, CacheFound::not_own,
       "writable by others (mode 0775)"},
      {"its signatures writable by others",
       [](const std::string& e) { chmod((e + "/deps.sig").c_str(), 0666); }, CacheFound::not_own,
       "writable by others (mode 0666)"},
      {"a symbolic link to a whole entry",
       [&](const std::string& e) {
         fs::rename(e, elsewhere);
         fs::create_directory_symlink(elsewhere, e);
       },
       CacheFound::not_own, "a symbolic link"},
      {"another user's", [](const std::string& e) { ASSERT_EQ(chown(e.c_str(), 12345, 12345), 0); },
       CacheFound::not_own, "owned by uid 12345", true},
      {"its program another user's",
       [](const std::string& e) { ASSERT_EQ(chown((e + "/program").c_str(), 12345, 12345), 0); },
       CacheFound::not_own, "owned by uid 12345", true},
      {"its signatures another user's",
       [](const std::string& e) { ASSERT_EQ(chown((e + "/deps.sig").c_str(), 12345, 12345), 0); },
       CacheFound::not_own, "owned by uid 12345", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.as_root_only && geteuid() != 0) continue;  // only root gives a file away
    put(source, "int main(void) { return 0; }\n");
    fs::remove_all(elsewhere);
    ASSERT_EQ(cache.commit(key, finished(BuildMade::program, "the program")), std::nullopt);
    ASSERT_EQ(cache.lookup(key).found, CacheFound::program);
    row.spoil(entry());
    const CacheLookup l = cache.lookup(key);
    EXPECT_EQ(l.found, row.found);
    EXPECT_EQ(l.why_not_own, row.why);
    EXPECT_EQ(l.program, "");
    EXPECT_FALSE(exists(entry()));
  }
}

// Two gradings built the same key at once: the second's rename finds the first's entry, and
// uses it while it is the grader's own, else replaces it with its own.
TEST_F(BuildCacheTest, ACommitAfterAnotherGradingsOfTheSameKey) {
  ASSERT_EQ(cache.commit(key, finished(BuildMade::program, "theirs", 1)), std::nullopt);
  const FinishedBuild ours = finished(BuildMade::program, "ours", 2);
  ASSERT_EQ(cache.commit(key, ours), std::nullopt);
  EXPECT_EQ(read_file(entry() + "/program"), "theirs");
  EXPECT_FALSE(exists(ours.folder));
  EXPECT_EQ(list_dir(folder), std::vector<std::string>{key});

  ASSERT_EQ(chmod(entry().c_str(), 0777), 0);  // theirs is no longer the grader's alone
  const FinishedBuild again = finished(BuildMade::program, "ours", 3);
  ASSERT_EQ(cache.commit(key, again), std::nullopt);
  EXPECT_EQ(read_file(entry() + "/program"), "ours");
  EXPECT_EQ(mode_of(entry()), 0755u);
  EXPECT_FALSE(exists(again.folder));
  EXPECT_EQ(cache.lookup(key).found, CacheFound::program);
}

// A build user's folder, outside the cache: its regular files are copied in with no write for
// others (a link it left is not followed), the folder is removed, and the entry is usable.
TEST_F(BuildCacheTest, ABuildUsersFilesAreTakenInAsTheGradersOwn) {
  const std::string users = root.path + "/users";
  ASSERT_EQ(mkdir(users.c_str(), 0777), 0);
  ASSERT_EQ(chmod(users.c_str(), 0777), 0);
  fill(users, BuildMade::program, "the program");
  ASSERT_EQ(chmod((users + "/program").c_str(), 0777), 0);
  ASSERT_EQ(chmod((users + "/deps").c_str(), 0666), 0);
  ASSERT_EQ(symlink((src + "/a.c").c_str(), (users + "/stray").c_str()), 0);
  ASSERT_EQ(cache.commit(key, FinishedBuild{users, BuildMade::program, src, true, 4}), std::nullopt);
  EXPECT_FALSE(exists(users));
  EXPECT_EQ(list_dir(entry()), (std::vector<std::string>{"deps", "deps.sig", "program"}));
  EXPECT_EQ(mode_of(entry() + "/program"), 0755u);
  EXPECT_EQ(mode_of(entry() + "/deps"), 0644u);
  EXPECT_EQ(read_file(entry() + "/program"), "the program");
  EXPECT_EQ(cache.lookup(key).found, CacheFound::program);
}

// An entry is never taken from the cache without the list of what its compiler read.
TEST_F(BuildCacheTest, ABuildWithoutAListIsNeverFoundAgain) {
  FinishedBuild b = finished(BuildMade::program, "the program");
  b.listed_from = std::nullopt;
  ASSERT_EQ(cache.commit(key, b), std::nullopt);
  EXPECT_EQ(list_dir(entry()), (std::vector<std::string>{"deps", "program"}));
  const CacheLookup l = cache.lookup(key);
  EXPECT_EQ(l.found, CacheFound::miss);
  EXPECT_EQ(l.why_not_own, "");
  EXPECT_FALSE(exists(entry()));
}

// A file the compiler read that cannot be read now (gone, a folder, closed to the grader) has no
// signature: the list's signatures are none, and a build that read it is never found again.
TEST_F(BuildCacheTest, ABuildThatReadAFileThatCannotBeReadIsNeverFoundAgain) {
  struct Row {
    const char* what;
    std::function<void(const std::string& file)> make;
    bool not_as_root = false;  // root reads a file whatever its mode
  };
  const Row rows[] = {
      {"gone", [](const std::string&) {}},
      {"a folder", [](const std::string& f) { ASSERT_EQ(mkdir(f.c_str(), 0755), 0); }},
      {"closed to the grader", [](const std::string& f) { put(f, "int b;\n", 0); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.not_as_root && geteuid() == 0) continue;
    const std::string header = src + "/b.h";
    fs::remove_all(header);
    row.make(header);
    put(src + "/deps", "program: a.c b.h\n");
    EXPECT_EQ(dependency_signatures(src + "/deps", src), std::nullopt);
    const FinishedBuild b = finished(BuildMade::program, "the program");
    put(b.folder + "/deps", "program: a.c \\\n b.h\n");
    ASSERT_EQ(cache.commit(key, b), std::nullopt);
    const CacheLookup l = cache.lookup(key);
    EXPECT_EQ(l.found, CacheFound::miss);
    EXPECT_EQ(l.program, "");
    EXPECT_FALSE(exists(entry()));
  }
  // Both read as they were, the list has the signature of each.
  fs::remove_all(src + "/b.h");
  put(src + "/b.h", "int b;\n");
  put(src + "/deps", "program: a.c b.h\n");
  const std::optional<std::string> sigs = dependency_signatures(src + "/deps", src);
  ASSERT_TRUE(sigs);
  EXPECT_EQ(split_lines(*sigs).size(), 3u) << *sigs;  // and the folder's, where they were found
  EXPECT_TRUE(signatures_hold(*sigs));
}

// The folder a build searched is part of what it read: a file the list leaves out (what the
// assembler's .incbin reads) changed, or a header added that the build looked for and did not
// find (__has_include), and the signatures no longer hold; a file in another folder does not.
TEST_F(BuildCacheTest, WhatTheBuildsFolderHoldsIsPartOfItsSignatures) {
  struct Row {
    const char* name;
    std::function<void()> change;
    bool holds;
  };
  const Row table[] = {
      {"nothing changed", [] {}, true},
      {"a file its list leaves out changed", [this] { put(src + "/table.bin", "other bytes\n"); }, false},
      {"a header added beside it", [this] { put(src + "/later.h", "#define LATER 1\n"); }, false},
      {"a file removed from beside it", [this] { fs::remove(src + "/table.bin"); }, false},
      {"a file of another folder changed", [this] { put(folder + "/elsewhere", "x\n"); }, true},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.name);
    fs::remove(src + "/later.h");
    put(src + "/table.bin", "the bytes\n");
    put(src + "/deps", "program: a.c\n");
    const std::optional<std::string> sigs = dependency_signatures(src + "/deps", src);
    ASSERT_TRUE(sigs);
    r.change();
    EXPECT_EQ(signatures_hold(*sigs), r.holds) << *sigs;
  }
}

}  // namespace
