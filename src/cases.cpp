// The case sequence: name the input file, reset, write the sizes, set up the tree, draw the
// case, answer it, then write the answer file; and a run of the ten cases on a pool of threads,
// where a turn passed from case to case keeps the draws in case order. A case costs its reset,
// its draws and its q window moves.
#include "cases.h"

#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "answers.h"
#include "freq_tree.h"
#include "generator.h"
#include "out_file.h"
#include "state.h"

namespace {

std::mutex turn_mu;
std::condition_variable turn_cv[CASES + 1];  // turn_cv[t - FIRST_CASE]: the thread that waits for t
int turn = FIRST_CASE;                       // under turn_mu: the case whose draw comes next
int taken = FIRST_CASE;                      // under turn_mu: the next case a thread takes
std::string run_folder;                      // the folder of make_all's run, written before its threads start

std::string message(const std::string& path, int err) {
  if (err == ENOMEM) return "test_case5: out of memory\n";
  return "test_case5: cannot write " + path + ": " + std::strerror(err) + "\n";
}

// One thread of a run: takes the next case, waits for its turn to draw it, passes the turn on,
// then writes the input file and answers the case; until no case is left or its file must stop.
void pool_thread() {
  for (;;) {
    int t = 0;
    {
      std::unique_lock<std::mutex> lock(turn_mu);
      if (taken > LAST_CASE) return;
      t = taken++;
      turn_cv[t - FIRST_CASE].wait(lock, [t] { return turn == t; });
    }
    out_seq = 2 * (t - FIRST_CASE);
    const bool stopped = out_stopped();
    if (!stopped) draw_input();
    {
      const std::lock_guard<std::mutex> lock(turn_mu);
      ++turn;
    }
    turn_cv[t + 1 - FIRST_CASE].notify_one();  // wakes only the thread whose turn it is
    if (stopped || !write_input(t, run_folder)) return;
    out_seq = 2 * (t - FIRST_CASE) + 1;
    if (!make_answers(t, run_folder)) return;
  }
}

// The threads after the first two of a run; the second starts them, so that the first (the
// caller) begins to draw at once. Each start costs some 0.4 ms, mostly the zeroing of the new
// thread's working state.
std::vector<std::thread> pool;

void second_thread(int jobs) {
  try {
    while (static_cast<int>(pool.size()) < jobs - 2)
      pool.emplace_back(pool_thread);
  } catch (const std::system_error&) {
    // No more threads to be had (a process or memory limit): the run goes on with those it has.
  }
  pool_thread();
}

}  // namespace

void draw_input() {
  reset_state();
  n = 40000;
  const int m = 40000;
  q = 5000;
  tree_setup(m);
  draw_case(m);
}

bool write_input(int t, const std::string& folder) {
  std::snprintf(in, sizeof in, IN_NAME, t);
  if (!out_open(folder, in)) return false;
  const int m = 40000;
  out_int(n);
  out_char(' ');
  out_int(m);
  out_char(' ');
  out_int(q);
  out_char('\n');
  write_case(m);
  return out_close();
}

bool make_input(int t, const std::string& folder) {
  draw_input();
  return write_input(t, folder);
}

bool make_answers(int t, const std::string& folder) {
  answer_queries();
  if (out_stopped()) return false;
  std::snprintf(in, sizeof in, OUT_NAME, t);
  if (!out_open(folder, in)) return false;
  write_answers();
  return out_close();
}

bool make_case(int t, const std::string& folder) {
  return make_input(t, folder) && make_answers(t, folder);
}

std::string failure_message(const std::string& folder) {
  return message(out_path(folder, in), out_errno);
}

bool make_all(const std::string& folder, int jobs) {
  assert(1 <= jobs && jobs <= CASES);
  out_start_run();
  turn = FIRST_CASE;
  taken = FIRST_CASE;
  run_folder = folder;
  pool.clear();
  pool.reserve(static_cast<std::size_t>(jobs));
  std::thread second;
  if (jobs > 1) {
    try {
      second = std::thread(second_thread, jobs);
    } catch (const std::system_error&) {
      // No second thread to be had: the run goes on in this one alone.
    }
  }
  pool_thread();
  if (second.joinable()) second.join();  // it has started every other thread by now
  for (std::thread& th : pool)
    th.join();
  pool.clear();
  out_seq = -1;
  return !out_run_failed();
}

std::string run_failure_message() {
  return message(out_failed_path, out_failed_errno);
}

int default_jobs() {
  const unsigned hw = std::thread::hardware_concurrency();  // 0 when it is not known
  return hw == 0 ? 1 : hw > CASES ? CASES : static_cast<int>(hw);
}
