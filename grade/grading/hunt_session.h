// The hunt for cases that kill a grading's survivors: inputs of the problem drawn from a seed
// (grade/hunt), each answered by the independent recount, run on the original and on every
// survivor not yet killed, under the grading's runner, sandbox and limits. An input on which a
// survivor is not OK while the original is OK kills it, and is then shrunk while it still does.
// Once the budget is spent (or every survivor is killed), every kept input is run on every
// killed survivor for the fewest that kill them all, and with a folder given those fewest are
// written there as new case pairs, each checked by verify's reader and recount. Inputs are
// written in a private folder of the grader's (under TMPDIR) that no run may read. Cost: a run of
// the original and of each survivor left per input, plus the shrinking's runs per kill.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "case_runner.h"
#include "hunt_record.h"
#include "results.h"

struct HuntOptions {
  bool on = false;         // --hunt
  double seconds = 60;     // --hunt-seconds: the budget of wall time for the drawing and running
  std::uint64_t seed = 1;  // --hunt-seed
  std::string into;        // --hunt-into: the folder the kept inputs are written to, or ""
  int max_n = 3000;        // the largest n drawn (the bounds' strategy takes it)
  int shrink_tries = 200;  // predicate calls per kill (each runs the original and the survivor)
};

// A survivor to hunt: its id and its program.
struct Hunted {
  int id;
  Program program;
};

// How a hunt ended, and what it found up to then.
struct HuntOutcome {
  Outcome end;       // done; stopped by an ending signal; or the grader's own fault (a run it could
                     // not start, a file it could not write)
  HuntRecord found;  // complete when end is done
};

// Hunts for inputs that kill `survivors`, the original being `original`, under `lim`. `cases_dir`
// is the grading's folder of cases (new case numbers follow its and the target folder's). `show`
// gets a progress text now and then. Precondition: h.seconds > 0, 1 <= h.max_n <= LIMIT_N.
[[nodiscard]] HuntOutcome hunt_survivors(CaseRunner& runner, const Limits& lim, const HuntOptions& h,
                                         const Program& original, const std::vector<Hunted>& survivors,
                                         const std::string& cases_dir,
                                         const std::function<void(const std::string&)>& show);
