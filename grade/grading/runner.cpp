// One round of the event loop: start runs up to N, wait for a SIGCHLD, an ending signal or the
// next 5 ms tick, step every run (measuring them at a tick), hand the finished ones to the judge,
// report the judged ones. The judge reads the descriptors with pread only, so it shares nothing
// with the loop but its queue.
#include "runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "case_files.h"
#include "case_names.h"
#include "compare.h"
#include "printable.h"
#include "verdict.h"

namespace {

constexpr std::chrono::milliseconds TICK(5);        // the longest a run goes unmeasured
constexpr std::chrono::milliseconds CLOSE_TICK(1);  // the same, while a run is near its memory limit

}  // namespace

Judge::~Judge() {
  {
    std::lock_guard<std::mutex> lock(m_);
    quit_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
  for (const Job& j : jobs_)
    close(j.fd);
}

void Judge::submit(CaseResult c, int output_fd, std::string answer_path) {
  {
    std::lock_guard<std::mutex> lock(m_);
    jobs_.push_back({std::move(c), output_fd, std::move(answer_path)});
    ++pending_;
  }
  if (!worker_.joinable()) worker_ = std::thread(&Judge::work, this);
  cv_.notify_one();
}

std::vector<CaseResult> Judge::take() {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<CaseResult> out;
  out.swap(done_);
  pending_ -= out.size();
  return out;
}

std::size_t Judge::pending() const {
  std::lock_guard<std::mutex> lock(m_);
  return pending_;
}

void Judge::work() {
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
      const Comparison cmp = compare_files(j.fd, answers);
      j.c.output = judge_output(cmp);
      if (j.c.output->verdict == Verdict::wa) j.c.diff = cmp.diff;
    }
    if (answers >= 0) close(answers);
    close(j.fd);
    lock.lock();
    done_.push_back(std::move(j.c));
  }
}

Runner::Runner(int jobs) : jobs_(jobs) {
  assert(jobs >= 1);
}

Error Runner::prepare(const SandboxWish& wish) {
  assert(sandbox_ == nullptr);
  SandboxWish w = wish;
  w.slots = jobs_;  // a run user for each run going at once
  if (Error e = Sandbox::build(w, sandbox_)) return e;
  priority_ = std::make_unique<PollPriority>(geteuid() == 0);
  return std::nullopt;
}

ConfinementReport Runner::report() const {
  ConfinementReport k = sandbox_->report();
  k.realtime_polls = priority_ != nullptr && priority_->allowed();
  return k;
}

int Runner::await(int ms) {
  const timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  const int sig = sigtimedwait(&sandbox_->held(), nullptr, &wait);
  return sig == SIGCHLD || sig < 0 ? 0 : sig;
}

ProgramRuns Runner::grade(const Program& p, const std::string& dir, const std::vector<int>& numbers,
                          const Limits& lim, const std::function<void(const CaseResult&)>& done) {
  assert(sandbox_ != nullptr && !numbers.empty());
  priority_->update();  // before the first run starts: its setup is the grader's too
  ProgramRuns g;
  Running running;
  std::size_t at = 0;
  auto tick = std::chrono::steady_clock::now();
  while (at < numbers.size() || !running.empty() || judge_.pending() > 0) {
    // Runs are started until the slots are full, or until the runs going are due a measure: a
    // start waits for the child's exec, which on a loaded machine can take longer than a tick,
    // and a run must not go unmeasured while the others start.
    const auto started_from = std::chrono::steady_clock::now();
    while (at < numbers.size() && static_cast<int>(running.size()) < jobs_ &&
           (running.empty() || std::chrono::steady_clock::now() < std::max(started_from, tick) + TICK)) {
      const int next = numbers[at];
      std::unique_ptr<Run> r = Run::make(*sandbox_, groups_);
      int in = -1;
      if (const Error e = open_case_file(cases::input(dir, next), cases::input(dir, next), in)) {
        CaseResult c;  // swapped since the check before the grading: the grader's failure
        c.number = next;
        ++at;
        c.output = Judgement{Verdict::fail, *e};
        c.judgement = judge_case(c, lim);
        done(c);
        continue;
      }
      if (Error e = r->start(next, p, in, lim, free_slot(running))) {
        g.end = Outcome::failed_with(std::move(*e));
        return abandon(running, g);
      }
      if (r->start_failure()) {
        g.cannot_start = r->start_failure();
        return abandon(running, g);
      }
      running.push_back(std::move(r));
      ++at;
    }
    // A run past half its memory limit is measured every millisecond: a program that touches
    // memory as fast as it can adds some 3 MiB a millisecond, and is stopped that much sooner.
    const bool near = std::any_of(running.begin(), running.end(), [&lim](const std::unique_ptr<Run>& r) {
      return r->figures().peak > lim.memory / 2;
    });
    const auto period = near ? CLOSE_TICK : TICK;
    const auto now = std::chrono::steady_clock::now();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(tick + period - now).count();
    if (const int sig = await(left > 0 ? static_cast<int>(left) : 0); sig != 0) {
      g.end = Outcome::stopped_by(sig);
      return g;  // ~Run ends them
    }
    const bool measure = std::chrono::steady_clock::now() >= tick + period;
    if (measure) priority_->update();
    if (measure) tick = std::chrono::steady_clock::now();
    for (std::size_t k = 0; k < running.size();) {
      if (!running[k]->step(lim, measure)) {
        ++k;
        continue;
      }
      finish(*running[k], dir, lim, done);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
    }
    for (CaseResult& c : judge_.take()) {
      c.judgement = judge_case(c, lim);
      done(c);
    }
  }
  return g;
}

void Runner::finish(Run& r, const std::string& dir, const Limits& lim,
                    const std::function<void(const CaseResult&)>& done) {
  CaseResult c;
  c.number = r.case_number();
  c.figures = r.figures();
  std::string first, tail;
  r.standard_error(first, tail);
  c.stderr_first = shown(first);
  c.stderr_tail = tail;  // as it is, escaped only by its printer
  c.judgement = judge_case(c, lim);
  const int fd = r.take_output();
  if (c.judgement.verdict != Verdict::none) {
    close(fd);
    done(c);
  } else {
    judge_.submit(std::move(c), fd, cases::answer(dir, r.case_number()));
  }
}

int Runner::free_slot(const Running& running) {
  for (int k = 0;; ++k)
    if (std::none_of(running.begin(), running.end(),
                     [k](const std::unique_ptr<Run>& r) { return r->slot() == k; }))
      return k;
}

ProgramRuns Runner::abandon(Running& running, const ProgramRuns& g) {
  running.clear();  // each run killed and reaped
  while (judge_.pending() > 0) {
    judge_.take();
    usleep(1000);
  }
  return g;
}
