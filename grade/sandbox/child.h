// What the supervisor watches: one child of the grader's, of any kind (a run of a solution, a
// tool's step), behind one interface. A Child owns its processes and descriptors: its destructor
// kills and reaps whatever of it still runs. Invariant: once poll has returned true, every process
// of it has been reaped and its result is final. A poll never blocks for long: it costs a wait4
// (a waitid for a step) and, when measuring, a walk of the child's process tree.
#pragma once

class Child {
 public:
  Child() = default;
  virtual ~Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // One poll: reaps what has ended; when `measuring` (at a tick), also measures the child and
  // stops it at a limit. True once every process of it is gone and reaped.
  virtual bool poll(bool measuring) = 0;
  // Kills every process of it at once (an ending signal, a grading abandoned); later polls
  // finish it.
  virtual void stop() = 0;
  // Whether it wants measuring every millisecond rather than every tick (a run past half its
  // memory limit, which a fast allocator crosses in a few milliseconds).
  virtual bool close_to_limit() const { return false; }
};
