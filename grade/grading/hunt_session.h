// The hunt for cases that kill a grading's survivors: inputs of the problem drawn from a seed
// (grade/hunt) within the hunt's bounds, smallest first, each answered by the independent
// recount, run on the original and on every survivor not yet killed whose line the input reaches
// (the original's coverage on it), under the grading's runner, sandbox and limits; then the
// survivors' sanitizer builds beside the original's. An input kills a survivor when the original
// is OK on it and two runs of the survivor there are a kill by rule_kill, or two runs of its
// sanitizer build report the same kind of error where the original's reports none; it is then
// shrunk while it still does. The hunt is a function of the programs, the seed, the bounds and
// the number of inputs: the inputs are drawn, run and kept in one order (by size, then the
// seed's), never by the clock or the jobs; a budget of seconds only cuts it short, and is then
// said. Each survivor's count of reaching inputs is kept: likely equivalent is said on those. Once it ends,
// every kept input is run on every survivor it found killed, each kill ruled again on two runs (a kill that
// does not repeat is not kept), for the fewest that kill them all; with a folder given those fewest are
// written there as new case pairs, each checked by verify's reader and recount. Inputs are written in a
// private folder of the grader's (under TMPDIR) that no run may read. Cost: a coverage run and a run of the
// original (and of its sanitizer build) per input, a run of each survivor left that it reaches (and of its
// sanitizer build), a second run where one is not OK, plus the shrinking's runs per kill.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bounds.h"
#include "case_runner.h"
#include "coverage.h"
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
  std::function<double()> clock;  // seconds since some start, for the budget: the steady clock when
                                  // empty (a test's own otherwise)
};

// A survivor to hunt: its id, its program, its mutated line and its sanitizer build.
struct Hunted {
  Hunted(int id_, Program program_, int line_ = 0, std::optional<Program> sanitized_ = std::nullopt)
      : id(id_), program(std::move(program_)), line(line_), sanitized(std::move(sanitized_)) {}
  int id;
  Program program;
  int line;                          // run only on the inputs that reach it; 0: on every input
  std::optional<Program> sanitized;  // its sanitizer build, run too when the tools have the original's
};

// What else the hunt runs, each optional: the original's coverage, by which a survivor runs only
// on the inputs that reach its line, and the original's sanitizer build, beside which the
// survivors' sanitizer builds run.
struct HuntTools {
  // The original's line counts on cases `numbers` of dir, one per number in that order (nullopt
  // for a case whose counts could not be had: every survivor runs on it). Not done: the hunt stops.
  using Reach = std::function<Outcome(const std::string& dir, const std::vector<int>& numbers,
                                      std::vector<std::optional<LineCounts>>& out)>;
  Reach reach;             // empty: not measured, every input reaches every line
  std::string reach_note;  // why it is not measured, when it is not
  std::optional<Program> sanitized_original;
  Limits original_limits, limits;  // the sanitizer builds' limits: the original's, the survivors'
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
                                         const std::function<void(const std::string&)>& show,
                                         const HuntTools& tools = HuntTools{});
