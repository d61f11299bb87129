// The kills of mutants, pure: whether a case kills a mutant, from two runs of it there (a kill
// must repeat, for the same reason, and a kill by time must be far slower than the original, so
// that a blip of the machine never counts); and what a kill matrix says about the cases: how many
// mutants each case kills and how many only it kills, the smallest set of cases that kills every
// mutant any case kills, and the cases that kill nothing the others do not. Cost: O(1) for a
// ruling; O(mutants × cases) for the counts and, up to 20 cases, O(2^cases × distinct kill
// patterns) for the smallest set (ten cases: 1,024 subsets); beyond, an exact search whose cost
// grows with the size of the smallest set.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "results.h"

// A TLE kills a mutant only when both its runs took at least this many times the original's CPU
// time on the case. A mutant that changes the work (a loop that no longer stops early, a window
// that is never shrunk) is slower by far more on a case sized for the limit; the noise of a loaded
// machine (other runs, frequency scaling, a cold cache) stays well under twice. Three keeps a
// tight limit, where the original itself runs close to it, from turning noise into kills.
constexpr double TIME_KILL_FACTOR = 3.0;

// What two runs of a mutant on a case say.
enum class KillCall {
  killed,      // both runs not OK for the same reason (for TLE: slow enough, see above)
  slower,      // both TLE, but not past the limit or not TIME_KILL_FACTOR times the original
  unsteady,    // the runs disagree: one OK, or not OK for different reasons
  not_killed,  // both OK
  failed,      // a run got FAIL, the grader's own failure: it says nothing of the mutant
};
// "killed", "slower", "unsteady", "not killed", "failed".
const char* kill_call_name(KillCall c);

struct KillRuling {
  KillCall call = KillCall::not_killed;
  Verdict verdict = Verdict::ok;  // killed, slower: the verdict of both runs; unsteady: the first
                                  // run's that is not OK; failed: FAIL; not killed: OK
  std::string detail;             // killed: the first run's detail (for TLE the times of both and
                                  // the original's); the others: why it is no kill ("" for not killed)
};

// The ruling on a case from two separate runs of the mutant there, each judged (judge_case: a
// verdict other than none), with the original's figures on the same case and the limits both ran
// under. Same reason: the same verdict; for WA the same first differing line; for RE the same exit
// status or signal (or both over the process limit); for TLE both past the CPU limit (stopped for
// time, or over limits.seconds) and each at least TIME_KILL_FACTOR times original.cpu.
KillRuling rule_kill(const Figures& original, const CaseResult& first, const CaseResult& second,
                     const Limits& limits);

// The limits a mutant runs under where the original took original_cpu seconds: lim, with its runs
// stopped no earlier than at the limit and at TIME_KILL_FACTOR times original_cpu (a little past
// it, so that a run stopped there is a time kill whatever the rounding), so that a mutant that
// loops can be a kill by time. Its CPU limit, and so every verdict but TLE's, is lim's.
Limits kill_limits(const Limits& lim, double original_cpu);

struct KillAnalysis {
  std::size_t mutants = 0;          // rows of the matrix
  std::size_t killed = 0;           // rows some case kills
  std::vector<std::size_t> kills;   // per case: the rows it kills
  std::vector<std::size_t> unique;  // per case: the rows only it kills
  std::vector<int> minimal;         // the fewest cases that kill every killed row, ascending; of
                                    // several such sets the first in case order
  std::vector<int> redundant;       // the cases that kill no row alone, ascending
  bool by_subsets = true;           // the smallest set was found by trying every subset (else by
                                    // the exact search)
};

// Up to this many cases the smallest set is found by trying every subset.
constexpr std::size_t SUBSETS_UP_TO = 20;

// kill[m][c]: case c kills mutant m (c an index into the cases graded). Every row has `cases`
// entries.
KillAnalysis analyse_kills(const std::vector<std::vector<bool>>& kill, std::size_t cases);
