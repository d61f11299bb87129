// The comparing thread: outputs compared with their answer files on a thread of its own, so that
// no comparison holds up the runs. A job owns its output's descriptor and closes it when done; the
// thread reads the descriptors with pread only, so it shares nothing with the polling thread but
// its queue. Invariant: pending() counts the jobs submitted and not yet taken. Cost of a job: one
// pass over the output and its answer.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output_check.h"
#include "results.h"

// Compares outputs with their answer files on a thread of its own. A job owns its output's
// descriptor and closes it when done.
class ComparingThread {
 public:
  ComparingThread() = default;
  ~ComparingThread();
  ComparingThread(const ComparingThread&) = delete;
  ComparingThread& operator=(const ComparingThread&) = delete;

  // Compares the output on output_fd with the answer file by `check` (lines or tokens).
  void submit(CaseResult c, int output_fd, std::string answer_path, const OutputCheck& check);
  // The cases judged since the last call.
  std::vector<CaseResult> take();
  // Cases submitted and not yet taken.
  std::size_t pending() const;

 private:
  struct Job {
    CaseResult c;
    int fd;
    std::string answer;
    OutputCheck check;
  };
  void work();

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::vector<CaseResult> done_;
  std::size_t pending_ = 0;
  bool quit_ = false;
  std::thread worker_;  // started by the first submit
};
