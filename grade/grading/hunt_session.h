// The hunt for cases that kill a grading's survivors: inputs of the problem drawn from a seed
// (grade/hunt) within the hunt's bounds, each answered by the independent recount, run on the
// original and on every survivor not yet killed, under the grading's runner, sandbox and limits.
// An input kills a survivor when the original is OK on it and two runs of the survivor there are
// a kill by rule_kill; it is then shrunk while it still does. The hunt is a function of the
// programs, the seed, the bounds and the number of inputs: the inputs are drawn, run and kept in
// the seed's order, never by the clock or the jobs; a budget of seconds only cuts it short, and is
// then said. Once it ends, every kept input is run on every survivor it found killed, each kill
// ruled again on two runs (a kill that does not repeat is not kept), for the fewest that kill them
// all; with a folder given those fewest are written there as new case pairs, each checked by
// verify's reader and recount. Inputs are written in a private folder of the grader's (under
// TMPDIR) that no run may read. Cost: a run of the original and of each survivor left per input,
// a second run where a survivor is not OK, plus the shrinking's runs per kill.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bounds.h"
#include "case_runner.h"
#include "hunt_record.h"
#include "results.h"

struct HuntOptions {
  bool on = false;                // --hunt
  long inputs = 200;              // --hunt-inputs: how many inputs of the seed's sequence are tried
  std::optional<double> seconds;  // --hunt-seconds: wall time after which the hunt is cut short
  std::uint64_t seed = 1;         // --hunt-seed
  std::string into;               // --hunt-into: the folder the kept inputs are written to, or ""
  hunt::HuntBounds bounds;        // --hunt-bounds: the sizes drawn and shrunk within
  int shrink_tries = 200;         // predicate calls per kill (each runs the original and the survivor)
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
// gets a progress text now and then. Precondition: h.inputs >= 1, h.seconds (when given) > 0,
// h.bounds valid (hunt::valid_bounds).
[[nodiscard]] HuntOutcome hunt_survivors(CaseRunner& runner, const Limits& lim, const HuntOptions& h,
                                         const Program& original, const std::vector<Hunted>& survivors,
                                         const std::string& cases_dir,
                                         const std::function<void(const std::string&)>& show);
