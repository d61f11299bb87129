// The mappings of a run's processes, counted as the polls count them: every line of maps, and a
// poll's reading held to its budget (a process of many mappings read, another left to the next
// poll with its last count), each process read again after MAPS_EVERY polls.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unordered_set>

#include "proc_tree.h"

namespace {

// A child with `pages` pages made readable in a range of none (2 x pages + 1 mappings of that
// range), ready once it has written a byte to the pipe; ends at SIGKILL.
pid_t with_mappings(long pages) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t kid = fork();
  if (kid == 0) {
    char* at = static_cast<char*>(mmap(nullptr, static_cast<std::size_t>(pages) * 8192, PROT_NONE,
                                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    for (long k = 0; at != MAP_FAILED && k < pages; ++k)
      mprotect(at + k * 8192, 4096, PROT_READ);
    (void)!write(ready[1], "r", 1);
    for (;;)
      pause();
  }
  close(ready[1]);
  char c = 0;
  (void)!read(ready[0], &c, 1);
  close(ready[0]);
  return kid;
}

unsigned long long start_of(pid_t pid) {
  ProcStat s;
  EXPECT_TRUE(read_stat(pid, s));
  return s.start;
}

}  // namespace

TEST(GradeMappings, CountedWithinABudgetAPoll) {
  const pid_t a = with_mappings(10000), b = with_mappings(10000);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  const long long many = mapping_count(a);
  EXPECT_GE(many, 20001);
  EXPECT_LT(many, 20001 + 200);  // and the program's own few
  EXPECT_EQ(mapping_count(b), many);
  EXPECT_LT(mapping_count(getpid()), 20001);

  ChildrenCache cache;
  const std::unordered_set<pid_t> both = {a, b};
  const unsigned long long start_a = start_of(a), start_b = start_of(b);
  EXPECT_EQ(cache.mappings(a, start_a), many);  // the first of a poll is always read
  EXPECT_EQ(cache.mappings(b, start_b), 0);     // past the budget: left to the next poll
  cache.keep_only(both);
  EXPECT_EQ(cache.mappings(b, start_b), many);
  kill(a, SIGKILL);
  waitpid(a, nullptr, 0);
  EXPECT_EQ(cache.mappings(a, start_a), many);  // its last count stands until it is due again
  for (unsigned long poll = 2; poll <= ChildrenCache::MAPS_EVERY; ++poll)
    cache.keep_only(both);
  EXPECT_EQ(cache.mappings(a, start_a), 0);  // due: read again, and gone
  kill(b, SIGKILL);
  waitpid(b, nullptr, 0);
}
