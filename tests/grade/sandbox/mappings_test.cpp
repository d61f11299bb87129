// The kernel's memory for a run's processes beyond their pages, counted as the polls count it: the
// mappings (every line of maps, a poll's reading held to its budget: a process of many mappings
// read, another left to the next poll with its last count, each read again after MAPS_EVERY
// polls), and epoll instances with the descriptors they watch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <unordered_set>
#include <vector>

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

// Four epoll instances watching eight event descriptors each: every watch counted, and nothing for
// a process without one.
TEST(GradeMappings, EpollWatchesAreCounted) {
  TreeFigures none;
  count_buffers(getpid(), none);
  std::vector<int> fds;
  for (int k = 0; k < 8; ++k)
    fds.push_back(eventfd(0, EFD_CLOEXEC));
  std::vector<int> polls;
  for (int p = 0; p < 4; ++p) {
    polls.push_back(epoll_create1(EPOLL_CLOEXEC));
    for (const int fd : fds) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ASSERT_EQ(epoll_ctl(polls.back(), EPOLL_CTL_ADD, fd, &ev), 0);
    }
  }
  EXPECT_EQ(epoll_watches(getpid(), std::to_string(polls[0]).c_str()), 8);
  TreeFigures with;
  count_buffers(getpid(), with);
  EXPECT_EQ(with.buffers - none.buffers, 4 * (EPOLL_BYTES + 8 * EPOLL_WATCH_BYTES));
  for (const int fd : polls)
    close(fd);
  for (const int fd : fds)
    close(fd);
}
