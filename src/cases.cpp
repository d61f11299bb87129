// The case sequence on a thread's CaseState: reset it for the case's sizes, draw the case, write
// the input file, answer it, then write the answer file; and a run of the ten cases on a pool of
// threads, each with a state of its own made before it starts, where a turn passed from case to
// case keeps the draws in case order. Invariant: only the thread whose turn it is draws, so the
// one word set and the random sequence are never touched by two threads at once. A case costs
// its reset, its draws and its q window moves.
#include "cases.h"

#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "answers.h"
#include "generator.h"
#include "out_file.h"
#include "word_set.h"

namespace {

// The sizes of every case: n positions, m words, q queries.
constexpr int CASE_LENGTH = 40000;
constexpr int CASE_WORDS = 40000;
constexpr int CASE_QUERIES = 5000;

WordSet drawn_words;  // the draw's words; touched only by the thread whose turn it is to draw

std::mutex turn_mu;
std::condition_variable turn_cv[CASES + 1];  // turn_cv[t - FIRST_CASE]: the thread that waits for t
int turn = FIRST_CASE;                       // under turn_mu: the case whose draw comes next
int taken = FIRST_CASE;                      // under turn_mu: the next case a thread takes
std::string run_folder;                      // the folder of make_all's run, written before its threads start

std::string message(const std::string& path, int err) {
  if (err == ENOMEM) return "test_case5: out of memory\n";
  return "test_case5: cannot write " + path + ": " + std::strerror(err) + "\n";
}

// Opens the file of case t named by `pattern` (IN_NAME or OUT_NAME) in folder.
bool open_case_file(const char* pattern, int t, const std::string& folder) {
  assert(FIRST_CASE <= t && t <= LAST_CASE);
  char name[16];
  std::snprintf(name, sizeof name, pattern, t);
  return out_open(folder, name);
}

// One thread of a run, on its own state: takes the next case, waits for its turn to draw it,
// passes the turn on, then writes the input file and answers the case; until no case is left or
// its file must stop.
void pool_thread(CaseState& state) {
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
    if (!stopped) draw_input(state);
    {
      const std::lock_guard<std::mutex> lock(turn_mu);
      ++turn;
    }
    turn_cv[t + 1 - FIRST_CASE].notify_one();  // wakes only the thread whose turn it is
    if (stopped || !write_input(state, t, run_folder)) return;
    out_seq = 2 * (t - FIRST_CASE) + 1;
    if (!make_answers(state, t, run_folder)) return;
  }
}

// A started thread's body: the state made for it before it started, which it owns.
void owning_thread(std::unique_ptr<CaseState> state) {
  pool_thread(*state);
}

// A state for a thread still to be started, or nullptr when its memory cannot be had.
std::unique_ptr<CaseState> new_state() {
  return std::unique_ptr<CaseState>(new (std::nothrow) CaseState());
}

// The threads after the first two of a run; the second starts them, so that the first (the
// caller) begins to draw at once. Each start costs some 0.4 ms, mostly the zeroing of the new
// thread's state.
std::vector<std::thread> pool;

void second_thread(int jobs, std::unique_ptr<CaseState> state) {
  try {
    while (static_cast<int>(pool.size()) < jobs - 2) {
      std::unique_ptr<CaseState> next = new_state();
      if (next == nullptr) break;  // no memory for another state: the run goes on with those it has
      pool.emplace_back(owning_thread, std::move(next));
    }
  } catch (const std::system_error&) {
    // No more threads to be had (a process or memory limit): the run goes on with those it has.
  }
  pool_thread(*state);
}

}  // namespace

void draw_input(CaseState& state) {
  state.reset(CASE_LENGTH, CASE_WORDS, CASE_QUERIES);
  draw_case(state, drawn_words);
}

bool write_input(const CaseState& state, int t, const std::string& folder) {
  if (!open_case_file(IN_NAME, t, folder)) return false;
  out_int(state.length);
  out_char(' ');
  out_int(state.word_count);
  out_char(' ');
  out_int(state.query_count);
  out_char('\n');
  write_case(state);
  return out_close();
}

bool make_input(CaseState& state, int t, const std::string& folder) {
  draw_input(state);
  return write_input(state, t, folder);
}

bool make_answers(CaseState& state, int t, const std::string& folder) {
  answer_queries(state);
  if (out_stopped()) return false;
  if (!open_case_file(OUT_NAME, t, folder)) return false;
  write_answers(state);
  return out_close();
}

bool make_all(const std::string& folder, int jobs) {
  assert(1 <= jobs && jobs <= CASES);
  // The calling thread's state: memory that cannot be had for it ends the run in operator new's
  // handler (main.cpp), as nothing can be done without one.
  const std::unique_ptr<CaseState> own = std::make_unique<CaseState>();
  out_start_run();
  turn = FIRST_CASE;
  taken = FIRST_CASE;
  run_folder = folder;
  pool.clear();
  pool.reserve(static_cast<std::size_t>(jobs));
  std::thread second;
  if (jobs > 1) {
    try {
      if (std::unique_ptr<CaseState> state = new_state())
        second = std::thread(second_thread, jobs, std::move(state));
    } catch (const std::system_error&) {
      // No second thread to be had: the run goes on in this one alone.
    }
  }
  pool_thread(*own);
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
