// The kernel's record of every task as it ends (taskstats, heard on one generic-netlink socket
// registered for every CPU), credited to the run whose own user the task had. As root each run
// has a user no other process has while it goes, so the records of a run are exactly those that
// carry its uid: every thread's CPU time (its scheduler runtime, in nanoseconds) and its memory's
// peak, also of a child the kernel reaps unseen, with no stop of any process. The records come to
// the grader, not to the run, and a peak is the program's own (taken after its exec, so the copy
// of the grader it was forked from is not in it).
//
// Invariant: a uid is credited between begin and end only; every record a task sends comes
// before its parent can see it end, so once every process of a run has been reaped, a drain
// holds all of them. A record the socket dropped (its buffer full) marks every run going then as
// lost, which takes its figures from the init and the polls as without records. Cost: one
// receive of about 400 bytes per ended task of the whole machine, while a grading holds them.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

class ExitRecords {
 public:
  struct Tally {
    long long cpu_ns = 0;  // every ended thread's CPU time
    long peak_kib = 0;     // the largest peak of one ended process
    long tasks = 0;        // threads that ended
    bool lost = false;     // records were dropped while the run went: the figures are short
  };

  // Opens and registers the socket; nullptr with `why` when the kernel does not give them (not
  // root in the first network namespace, no taskstats).
  static std::unique_ptr<ExitRecords> open(std::string& why);
  ~ExitRecords();
  ExitRecords(const ExitRecords&) = delete;
  ExitRecords& operator=(const ExitRecords&) = delete;

  // Starts crediting uid (a run's own user, whose processes are not running yet).
  void begin(uid_t uid);
  // Reads what has come, when no other thread is reading: called by the polls, so that the
  // socket's buffer does not fill between runs' ends.
  void pump();
  // Once every process of uid's run has been reaped: every record of it, and uid no longer credited.
  Tally end(uid_t uid);

 private:
  ExitRecords(int fd, int family) : fd_(fd), family_(family) {}
  void drain();  // under mu_: every record that has come

  int fd_;
  int family_;
  std::mutex mu_;
  std::map<uid_t, Tally> tallies_;  // the uids being credited
};
