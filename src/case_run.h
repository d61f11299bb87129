// CaseRun: one run of the ten cases into a folder, and everything the run shares between its
// threads: the draws (the random sequence and the word set), the turn that passes from case to
// case so that the cases are drawn one at a time in case order, the pool of threads, and the
// order in which the run's files reach their names. Each thread has a CaseState and an OutFile of
// its own, made before it starts; nothing else of a run is global. Invariant: only the thread
// whose turn it is draws, so the draws are never touched by two threads at once. A run of j
// threads takes about the ten draws one after another plus the answering of the last case.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "case_state.h"
#include "cases.h"
#include "generator.h"
#include "rename_order.h"

class OutFile;

// The default number of threads: the machine's hardware threads, 1 to CASES.
int default_jobs();

// Some 1 MiB, mostly the word set: make it on the heap.
class CaseRun {
 public:
  // A run into folder ("" for the working folder), from the random sequence's start.
  explicit CaseRun(std::string folder) : folder_(std::move(folder)) {}
  CaseRun(const CaseRun&) = delete;
  CaseRun& operator=(const CaseRun&) = delete;

  // Makes the ten cases with `jobs` threads (the calling one and jobs - 1 more; fewer when the
  // system cannot start them or give them their states), 1 <= jobs <= CASES; once per run. Each
  // thread takes the next case, draws it when its turn comes, then writes it and answers it while
  // the next ones are drawn. The files are renamed in the order of a one-thread run (.41.in,
  // .41.out, .42.in, ...). On a failure the threads working on later files stop at once, and
  // false is returned once every thread has ended: the files before the failed one are in place,
  // no later one is, and no temporary file is left. Every thread started has ended when it
  // returns. Memory for the calling thread's own state comes from operator new (whose handler, in
  // test_case5, ends the run).
  bool make_all(int jobs);

  // The line that reports a failed run, from its earliest failed file: "test_case5: cannot write
  // out/.43.out: No space left on device", or "test_case5: out of memory" when it was memory the
  // C library could not get (ENOMEM, a stream's buffer).
  std::string failure_message() const;

  // The run's files: which one failed, and why.
  const RenameOrder& files() const { return files_; }

 private:
  struct Worker;  // a thread's own CaseState and OutFile

  static std::unique_ptr<Worker> new_worker();
  int take_case();
  void pass_turn(int t);
  void work(CaseState& state, OutFile& out);
  bool write_input_file(const CaseState& state, int t, OutFile& out);
  bool answer_case(CaseState& state, int t, OutFile& out);
  void run_worker(std::unique_ptr<Worker> worker);
  void start_pool(int jobs, std::unique_ptr<Worker> worker);

  const std::string folder_;
  CaseDraws draws_;    // touched only by the thread whose turn it is to draw
  RenameOrder files_;  // the run's files, numbered 2 (t - FIRST_CASE) and one more for case t

  std::mutex turn_mu_;
  std::condition_variable turn_cv_[CASES + 1];  // turn_cv_[t - FIRST_CASE]: the thread that waits for t
  int turn_ = FIRST_CASE;                       // under turn_mu_: the case whose draw comes next
  int taken_ = FIRST_CASE;                      // under turn_mu_: the next case a thread takes

  // The threads after the first two; the second starts them, so that the first (the caller)
  // begins to draw at once. Joined by the caller once the second has ended.
  std::vector<std::thread> pool_;
};
