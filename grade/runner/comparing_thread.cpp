// The thread waits on its queue; it runs at the normal policy whatever the polling thread has.
#include "comparing_thread.h"

#include <sched.h>
#include <unistd.h>

#include <cassert>

#include "case_files.h"
#include "compare.h"
#include "token_compare.h"
#include "verdict.h"

ComparingThread::~ComparingThread() {
  {
    std::lock_guard<std::mutex> lock(m_);
    quit_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
  for (const Job& j : jobs_)
    close(j.fd);
}

void ComparingThread::submit(CaseResult c, int output_fd, std::string answer_path, const OutputCheck& check) {
  assert(check.kind != CheckKind::custom);
  {
    std::lock_guard<std::mutex> lock(m_);
    jobs_.push_back({std::move(c), output_fd, std::move(answer_path), check});
    ++pending_;
  }
  if (!worker_.joinable()) worker_ = std::thread(&ComparingThread::work, this);
  cv_.notify_one();
}

std::vector<CaseResult> ComparingThread::take() {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<CaseResult> out;
  out.swap(done_);
  pending_ -= out.size();
  return out;
}

std::size_t ComparingThread::pending() const {
  std::lock_guard<std::mutex> lock(m_);
  return pending_;
}

void ComparingThread::work() {
  // The comparing of outputs runs at the normal policy, whatever the thread that started it has
  // (the runner's may be real-time): it must not take the CPUs from the runs.
  const sched_param normal{};
  sched_setscheduler(0, SCHED_OTHER, &normal);
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    cv_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    if (quit_) return;
    Job j = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    int answers = -1;
    if (const Error e = open_answer(j.answer, answers))
      j.c.output = Judgement{Verdict::fail, *e};
    else {
      const Comparison cmp = j.check.kind == CheckKind::tokens ? compare_tokens(j.fd, answers, j.check.rules)
                                                               : compare_files(j.fd, answers);
      j.c.output = judge_output(cmp);
      if (j.c.output->verdict == Verdict::wa) j.c.diff = cmp.diff;
    }
    if (answers >= 0) close(answers);
    close(j.fd);
    lock.lock();
    done_.push_back(std::move(j.c));
  }
}
