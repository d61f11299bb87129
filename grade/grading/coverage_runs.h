// The original's line coverage on cases of a folder, measured by a build of it with coverage (the
// language's command plus --coverage -O0): each case is a run of that build the way a build's step
// runs (confined, as root a user of its own, in a private folder it alone may write, where its
// .gcda lands fresh), up to the supervisor's slots at once; then one gcov, confined the same way,
// reads every case's counts of the call and writes its JSON to a file the grader opened. The
// grading's survivors are classed by it, and the hunt runs a survivor only on the inputs that reach
// its line. Invariant: a case's counts are its own run's alone (a folder per case and call). Cost
// per call: a coverage run per case, at most the slots at once, and one gcov over all of them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "build.h"
#include "case_runner.h"
#include "confine.h"
#include "coverage.h"

class CoverageRuns {
 public:
  // What a step of the measure gave: the counts; a note says why they cannot be had (said once,
  // for every survivor); or stopped (stopped() says why: an ending signal, the grader's fault).
  enum class Got { counts, noted, stopped };

  // build: the mutants' settings (their cache the grading's own); work: the grading's folder of
  // builds, which the runs may read; progress gets a line now and then.
  CoverageRuns(CaseRunner& runner, const BuildSettings& build, std::string work,
               std::function<void(const std::string&)> progress);
  CoverageRuns(const CoverageRuns&) = delete;
  CoverageRuns& operator=(const CoverageRuns&) = delete;

  // The coverage build of `original` (the original's build job), its notes file, its gcov and, as
  // root and confined, the runs' user. Called once, before cover.
  Got setup(BuildJob original);

  // The counts on cases `numbers` of dir, one per number in that order, each run under lim's CPU
  // and wall bounds. With `each_note` a case whose run or counts cannot be had gets nullopt and
  // the rest go on; without it that case's note ends the measure (noted). Needs a setup that gave
  // counts, and numbers not empty.
  Got cover(const std::string& dir, const std::vector<int>& numbers, const Limits& lim,
            std::vector<std::optional<LineCounts>>& out, bool each_note = false);

  const std::string& note() const { return note_; }
  const Outcome& stopped() const { return stopped_; }

 private:
  struct Setup {
    std::string exe;     // the coverage build's program
    std::string entry;   // its folder, with its notes file
    std::string notes;   // the .gcno the compiler wrote beside the program
    std::string gcov;    // the gcov of its compiler
    std::string source;  // the source whose lines are counted
    std::string root;    // the grading's folder of coverage runs
    std::vector<std::string> env;
    uid_t uid = static_cast<uid_t>(-1);  // as root and confined, the user of every step
  };
  Got run_all(const std::string& dir, const std::vector<int>& numbers, const std::string& call,
              const Limits& lim, std::vector<std::string>& why);
  Got read_all(const std::vector<int>& numbers, const std::string& call, std::vector<std::string>& why,
               std::vector<std::optional<LineCounts>>& out);
  Got noted(std::string why) {
    note_ = std::move(why);
    return Got::noted;
  }
  Got stop(Outcome why) {
    stopped_ = std::move(why);
    return Got::stopped;
  }

  CaseRunner& runner_;
  BuildSettings build_;
  std::string work_;
  std::function<void(const std::string&)> progress_;
  Setup s_;
  RunUsers user_;  // claimed for the coverage steps, as root and confined
  long calls_ = 0;
  std::string note_;
  Outcome stopped_;
};
