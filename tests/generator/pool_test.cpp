// A run on a pool of threads, in this process: the reference files at every number of threads,
// and a write that fails at many points of a run of four threads, which must stop the run at
// that file with its message, leave the files before it in place and nothing else, and end every
// thread it started; a sync of the folder after a rename that fails stops the run the same way.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "case_run.h"
#include "cases.h"
#include "os_seam.h"
#include "support.h"

namespace {

// The twenty names in the order a one-thread run writes them: .41.in, .41.out, .42.in, ...
std::vector<std::string> run_order() {
  std::vector<std::string> names;
  for (int t = FIRST_CASE; t <= LAST_CASE; ++t) {
    names.push_back("." + std::to_string(t) + ".in");
    names.push_back("." + std::to_string(t) + ".out");
  }
  return names;
}

int threads_now() {
  int k = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++k;
  return k;
}

// Waits until the process has `count` threads again: an ended thread leaves /proc a moment after
// join returns. A thread that is still there after a minute has not ended.
bool back_to(int count) {
  for (int round = 0; round < 60000; ++round) {
    if (threads_now() == count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The files in dir are exactly the first `done` of the run's order, each the reference file.
void expect_first_files(const std::string& dir, std::size_t done) {
  static const std::map<std::string, std::string> sums = load_sums(REFERENCE_SUMS);
  std::vector<std::string> names = run_order();
  names.resize(done);
  for (const auto& name : names)
    EXPECT_EQ(sha256_hex(read_file(dir + "/" + name)), sums.at(name)) << name;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(list_dir(dir), names);
}

}  // namespace

TEST(Pool, EveryNumberOfThreadsMakesTheReferenceFiles) {
  const int before = threads_now();
  for (const int jobs : {1, 2, 3, 4, 10}) {
    SCOPED_TRACE(std::to_string(jobs) + " threads");
    TempDir dir;
    const auto run = std::make_unique<CaseRun>(dir.path);
    ASSERT_TRUE(run->make_all(jobs)) << run->failure_message();
    expect_first_files(dir.path, 20);
    EXPECT_TRUE(back_to(before));
  }
}

TEST(Pool, TwoRunsAtOnceEachMakeTheReferenceFiles) {
  // A run shares nothing with another: two at once, in two folders, on three threads each, both
  // draw the sequence from its start and write the reference files.
  const int before = threads_now();
  TempDir first, second;
  const auto a = std::make_unique<CaseRun>(first.path);
  const auto b = std::make_unique<CaseRun>(second.path);
  bool b_done = false;
  std::thread other([&b, &b_done] { b_done = b->make_all(3); });
  const bool a_done = a->make_all(3);
  other.join();
  ASSERT_TRUE(a_done) << a->failure_message();
  ASSERT_TRUE(b_done) << b->failure_message();
  expect_first_files(first.path, 20);
  expect_first_files(second.path, 20);
  EXPECT_TRUE(back_to(before));
}

TEST(Pool, AFailedWriteStopsTheRunAtThatFile) {
  // The writes of a whole run, counted; then the first, the second, and writes spread over the
  // run up to the last one fail in turn (writes of files a one-thread run would reach later are
  // often made earlier here). The failed file is reported, the files before it in the run's order
  // are in place, no later file nor any temporary one is there, and every thread has ended.
  const int before = threads_now();
  int writes = 0;
  {
    TempDir dir;
    seam_reset();
    ASSERT_TRUE(std::make_unique<CaseRun>(dir.path)->make_all(4));
    writes = seam_fwrites;
  }
  ASSERT_GT(writes, 40);
  std::vector<int> table = {0, 1};
  for (int k = 1; k <= 9; ++k)
    table.push_back(writes * k / 10);
  table.push_back(writes - 1);
  const std::vector<std::string> order = run_order();
  for (const int skip : table) {
    SCOPED_TRACE("write " + std::to_string(skip + 1) + " of " + std::to_string(writes) + " fails");
    TempDir dir;
    seam_reset();
    seam_fail_next("fwrite", EIO, skip);
    const auto run = std::make_unique<CaseRun>(dir.path);
    // The first two writes fail with one thread, where they are .41.in's and nothing may be
    // written after them (with four, another thread's input may be written first, or be under
    // way when the failure is recorded, as the scheduler has it).
    EXPECT_FALSE(run->make_all(skip <= 1 ? 1 : 4));
    if (skip <= 1) {
      EXPECT_EQ(seam_fwrites, skip + 1);
    }
    seam_reset();
    const std::string& failed_path = run->files().failed_path();
    const std::string failed = failed_path.substr(failed_path.rfind('/') + 1);
    const auto at = std::find(order.begin(), order.end(), failed);
    ASSERT_NE(at, order.end()) << failed_path;
    EXPECT_EQ(failed_path, dir.path + "/" + failed);
    EXPECT_EQ(run->failure_message(),
              "test_case5: cannot write " + dir.path + "/" + failed + ": Input/output error\n");
    expect_first_files(dir.path, static_cast<std::size_t>(at - order.begin()));
    EXPECT_TRUE(back_to(before));
  }
}

TEST(Pool, AFailedSyncOfTheFolderAfterARenameFailsTheRun) {
  // On one thread the syncs come in a fixed order: file k's own (call 2k), then, once it is
  // renamed, its folder's (call 2k + 1). A folder's sync that fails leaves that file in place,
  // complete, and still fails the run at it: nothing after it is written. The file's own sync
  // that fails leaves it out.
  struct Row {
    int skip;        // fsync calls to let through first
    std::size_t at;  // the file of the run's order that fails
    bool in_place;   // whether it is there, complete
  };
  const Row table[] = {{1, 0, true}, {3, 1, true}, {21, 10, true}, {39, 19, true}, {2, 1, false}};
  const int before = threads_now();
  const std::vector<std::string> order = run_order();
  for (const Row& row : table) {
    SCOPED_TRACE("fsync " + std::to_string(row.skip + 1) + " fails");
    TempDir dir;
    seam_reset();
    seam_fail_next("fsync", EIO, row.skip);
    const auto run = std::make_unique<CaseRun>(dir.path);
    EXPECT_FALSE(run->make_all(1));
    seam_reset();
    EXPECT_EQ(run->files().failed_path(), dir.path + "/" + order[row.at]);
    EXPECT_EQ(run->failure_message(),
              "test_case5: cannot write " + dir.path + "/" + order[row.at] + ": Input/output error\n");
    expect_first_files(dir.path, row.at + (row.in_place ? 1 : 0));
    EXPECT_TRUE(back_to(before));
  }
}
