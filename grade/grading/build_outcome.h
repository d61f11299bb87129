// The end of a set of builds as every long operation's end: an Outcome (done, stopped by an
// ending signal, or the grader's own fault). Cost: none.
#pragma once

#include "build.h"
#include "results.h"

inline Outcome build_outcome(const BuildResults& b) {
  if (b.signal != 0) return Outcome::stopped_by(b.signal);
  return Outcome::of(b.fault);
}
