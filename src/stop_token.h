// StopSource and StopToken: the cancellation of a run's later work. The files of a run are
// numbered in the run's order; the source holds the earliest file that has failed, and the token
// given to the work on file k (its draws, its answering, its writes) asks whether one before k
// has, in which case that work can never reach its file and should stop. Invariant: the mark
// only ever moves down. A request is one atomic compare-and-swap loop; a question one relaxed
// load, cheap enough to ask once per query.
#pragma once

#include <atomic>
#include <cassert>
#include <climits>

class StopSource;

// What the work on one file is given to know when to stop; a default token never stops. A token
// refers to its source, which must outlive it.
class StopToken {
 public:
  StopToken() = default;

  // Whether a file of the run before this token's file has failed.
  bool stop_requested() const;

 private:
  friend class StopSource;
  StopToken(const StopSource* source, int file) : source_(source), file_(file) {}

  const StopSource* source_ = nullptr;
  int file_ = 0;
};

class StopSource {
 public:
  static constexpr int NONE = INT_MAX;  // first_failed() while no file has failed

  // Records that file k failed: the work on every later file is asked to stop. Needs 0 <= k.
  void request_stop_after(int k) {
    assert(0 <= k);
    int now = first_failed_.load();
    while (k < now && !first_failed_.compare_exchange_weak(now, k)) {
    }
  }

  // The earliest failed file, or NONE while none has.
  int first_failed() const { return first_failed_.load(); }

  // The token of the work on file k, 0 <= k.
  StopToken token(int file) const {
    assert(0 <= file);
    return StopToken(this, file);
  }

 private:
  friend class StopToken;
  std::atomic<int> first_failed_{NONE};
};

inline bool StopToken::stop_requested() const {
  return source_ != nullptr && source_->first_failed_.load(std::memory_order_relaxed) < file_;
}
