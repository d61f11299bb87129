// The supervisor: the one owner of every child the grader starts, whatever its kind (a run of a
// solution, a build's step, a coverage or gcov step). Its callers schedule: they start a child in
// a free slot of its one pool and hand it over; the supervisor waits for a SIGCHLD, an ending
// signal or the next tick, polls every child at least once a tick (measuring them then: a child
// over a limit is killed at one poll and reaped at a later one, so none holds up the others), and
// hands the ended ones back in the order they ended. On an ending signal, and when it is
// destroyed, every child still going is stopped and reaped. Invariant: a slot is held by at most
// one child, from its hand-over to its end; the slot picks the child's user where the grader has
// users of its own. Cost of a round: a poll of each child, at a tick a walk of each run's tree.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "child.h"
#include "poll_priority.h"

class Supervisor {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds TICK{5};        // the longest a child goes unmeasured
  static constexpr std::chrono::milliseconds CLOSE_TICK{1};  // the same, for a child close to a limit

  // `held`: the signals the grader holds (SIGCHLD and every ending one), which it waits for;
  // `slots`: children at once; `realtime_allowed`: whether the polling thread may take a
  // real-time policy while the machine is busy (as root).
  Supervisor(const sigset_t& held, int slots, bool realtime_allowed);
  ~Supervisor();
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  int slots() const { return slots_; }
  bool idle() const { return going_.empty(); }
  std::size_t going() const { return going_.size(); }
  // The least slot no child holds, or nullopt when every slot is held.
  std::optional<int> free_slot() const;
  // Takes a started child into `slot`, which must be free; `tag` is the caller's, to tell its
  // children apart when they end.
  void add(std::unique_ptr<Child> child, int slot, std::size_t tag);

  // Whether the children going are due a measure by now, counting from `from` (a start waits for
  // its child's exec, which on a loaded machine takes longer than a tick: the children going must
  // not go unmeasured while others start).
  bool measure_due(Clock::time_point from) const;

  // One round: waits until the next tick, a child's end or an ending signal, then polls every
  // child (measuring them at a tick). Returns the ending signal, or 0; on a signal every child
  // has been stopped, reaped and dropped before it returns.
  int round();
  struct Ended {
    std::unique_ptr<Child> child;
    std::size_t tag;
    int slot;
  };
  // The children that have ended since the last call, in the order they ended; their slots are
  // free again.
  std::vector<Ended> take_ended();
  // Runs `child`, handed over in a free slot, to its end, round after round. Returns the ending
  // signal that stopped it (then it is stopped and reaped), or 0; the child comes back either way.
  int run_to_end(std::unique_ptr<Child>& child);
  // Stops every child, waits for each to be reaped, and drops them (and the ended ones not taken).
  void stop_all();

  // Waits up to ms for a SIGCHLD or an ending signal; returns that ending signal, or 0.
  int await(int ms) const;
  // The polling thread's policy, looked at again (before a grading's first start, say).
  void update_priority() { priority_.update(); }
  bool realtime_allowed() const { return priority_.allowed(); }

 private:
  struct Going {
    std::unique_ptr<Child> child;
    std::size_t tag;
    int slot;
  };

  sigset_t held_;
  int slots_;
  std::vector<Going> going_;
  std::vector<Ended> ended_;
  Clock::time_point tick_ = Clock::now();    // the last measure
  std::chrono::milliseconds last_polls_{0};  // how long the last round's polls took
  PollPriority priority_;
};
