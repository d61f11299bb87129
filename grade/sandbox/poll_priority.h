// The scheduling policy of the thread that measures and stops the runs. As root it takes the
// lowest real-time priority (SCHED_FIFO 1) while the machine is busy: more runnable tasks than
// CPUs, so that neither the runs nor anything else delays its polls (a poll starved for a quarter
// of a second let a hog past its memory limit many times over); and gives it back to the normal
// policy when the machine is quiet again (fewer runnable tasks than half the CPUs), as a
// real-time waker costs each tiny run a fifth more on an idle machine. The processes it makes
// while real-time are born so, and each gives the policy up just before its exec (launch.cpp), so
// a run's setup and a namespace's init are not delayed either. Invariant: the policy is the
// thread's own and given back by the destructor. Cost: a read of /proc/loadavg every 100 ms.
#pragma once

#include <sched.h>

#include <chrono>

class PollPriority {
 public:
  // Takes nothing yet; `allowed` false (not root): never real-time.
  explicit PollPriority(bool allowed);
  ~PollPriority();
  PollPriority(const PollPriority&) = delete;
  PollPriority& operator=(const PollPriority&) = delete;

  // Whether the real-time policy can be had at all (root, and the kernel gives it).
  bool allowed() const { return allowed_; }
  bool realtime() const { return on_; }
  // Looks at how busy the machine is, at most every 100 ms, and takes or gives back the policy.
  void update();
  // As update, with the number of runnable tasks and of CPUs given (for the tests).
  void decide(long runnable, long cpus);

 private:
  bool allowed_;
  bool on_ = false;
  int old_policy_ = SCHED_OTHER;
  sched_param old_param_{};
  std::chrono::steady_clock::time_point last_{};
};
