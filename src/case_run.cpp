// A run's threads: each takes the next case under the turn's lock, waits until the turn is its
// case's, draws it, passes the turn on, then writes the input file and answers the case, until no
// case is left or an earlier file of the run has failed. Cost of a thread's start: some 0.4 ms,
// mostly the zeroing of its new state.
#include "case_run.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "answers.h"
#include "malloc_new.h"
#include "out_file.h"

struct CaseRun::Worker : MallocNew {
  CaseState state;
  OutFile out;
};

namespace {

// The run's number of case t's input file; its answer file is the next.
int input_file(int t) {
  return 2 * (t - FIRST_CASE);
}

}  // namespace

// A thread's state and file, or nullptr when their memory cannot be had.
std::unique_ptr<CaseRun::Worker> CaseRun::new_worker() {
  return std::unique_ptr<Worker>(new (std::nothrow) Worker());
}

// The next case, once its turn to be drawn has come; 0 when every case is taken.
int CaseRun::take_case() {
  std::unique_lock<std::mutex> lock(turn_mu_);
  if (taken_ > LAST_CASE) return 0;
  const int t = taken_++;
  turn_cv_[t - FIRST_CASE].wait(lock, [this, t] { return turn_ == t; });
  return t;
}

// The draw of case t is done: wakes only the thread whose turn it is now.
void CaseRun::pass_turn(int t) {
  {
    const std::lock_guard<std::mutex> lock(turn_mu_);
    ++turn_;
  }
  turn_cv_[t + 1 - FIRST_CASE].notify_one();
}

void CaseRun::work(CaseState& state, OutFile& out) {
  for (int t = take_case(); t != 0; t = take_case()) {
    const bool stopped = files_.stopped(input_file(t));
    if (!stopped) draw_input(state, draws_);
    pass_turn(t);
    if (stopped || !write_input_file(state, t, out)) return;
    if (!answer_case(state, t, out)) return;
  }
}

bool CaseRun::write_input_file(const CaseState& state, int t, OutFile& out) {
  if (!out.open(folder_, case_file_name(IN_NAME, t), files_, input_file(t))) return false;
  write_input(state, out);
  return out.close();
}

bool CaseRun::answer_case(CaseState& state, int t, OutFile& out) {
  const int k = input_file(t) + 1;
  answer_queries(state, files_.token(k));
  if (files_.stopped(k)) return false;  // the answers may be unfinished
  if (!out.open(folder_, case_file_name(OUT_NAME, t), files_, k)) return false;
  write_answers(state, out);
  return out.close();
}

// A started thread's body: the state and file made for it before it started, which it owns.
void CaseRun::run_worker(std::unique_ptr<Worker> worker) {
  work(worker->state, worker->out);
}

// The second thread's body: starts the rest of the pool, then works.
void CaseRun::start_pool(int jobs, std::unique_ptr<Worker> worker) {
  try {
    while (static_cast<int>(pool_.size()) < jobs - 2) {
      std::unique_ptr<Worker> next = new_worker();
      if (next == nullptr) break;  // no memory for another thread: the run goes on with those it has
      pool_.emplace_back(&CaseRun::run_worker, this, std::move(next));
    }
  } catch (const std::system_error&) {
    // No more threads to be had (a process or memory limit): the run goes on with those it has.
  }
  run_worker(std::move(worker));
}

bool CaseRun::make_all(int jobs) {
  assert(1 <= jobs && jobs <= CASES && taken_ == FIRST_CASE && pool_.empty());
  // The calling thread's state: memory that cannot be had for it ends the run in operator new's
  // handler (main.cpp), as nothing can be done without one.
  const std::unique_ptr<Worker> own = std::make_unique<Worker>();
  pool_.reserve(static_cast<std::size_t>(jobs));
  std::thread second;
  if (jobs > 1) {
    try {
      if (std::unique_ptr<Worker> worker = new_worker())
        second = std::thread(&CaseRun::start_pool, this, jobs, std::move(worker));
    } catch (const std::system_error&) {
      // No second thread to be had: the run goes on in this one alone.
    }
  }
  work(own->state, own->out);
  if (second.joinable()) second.join();  // it has started every other thread by now
  for (std::thread& th : pool_)
    th.join();
  pool_.clear();
  return !files_.failed();
}

std::string CaseRun::failure_message() const {
  if (files_.failed_errno() == ENOMEM) return "test_case5: out of memory\n";
  return "test_case5: cannot write " + files_.failed_path() + ": " + std::strerror(files_.failed_errno()) +
         "\n";
}

int default_jobs() {
  const unsigned hw = std::thread::hardware_concurrency();  // 0 when it is not known
  return hw == 0 ? 1 : hw > CASES ? CASES : static_cast<int>(hw);
}
