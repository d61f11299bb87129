// What a hunt for cases that kill the survivors found, and how it is printed and reported: the
// inputs kept (each shrunk while it still kills, answered by the independent recount), which
// survivors each kills, the fewest of them that kill every killed survivor, the survivors nothing
// killed, and an input on which the original itself is wrong. Pure text from the record. Cost:
// linear in kept inputs × survivors.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "results.h"

struct MutantAnalysis;

// A survivor called likely equivalent only after at least this many inputs of a hunt that reach
// its line were run on it and none killed it; with fewer it is only "not killed".
constexpr long LIKELY_EQUIVALENT_AFTER = 100;

// How a kept input kills a survivor: the verdict of both its runs there, and the ruling's detail.
struct HuntKill {
  Verdict verdict = Verdict::wa;
  std::string detail;
  bool sanitizer = false;  // by the survivor's sanitizer build (detail: what it reported)
};

// An input the hunt kept: shrunk, with its answers, and the survivors it kills (mutant ids).
struct HuntCase {
  std::string strategy;  // the strategy that drew it
  long index = 0;        // its number in the hunt of the seed
  int n = 0, m = 0, q = 0;
  std::string input, answer;  // the files' bytes
  std::vector<int> kills;     // ids of the survivors it kills, ascending, each ruled on two runs
  std::vector<HuntKill> how;  // beside kills: how it kills each
  int written = 0;            // the case number it was written as (--hunt-into), or 0
};

struct HuntRecord {
  bool ran = false;
  std::uint64_t seed = 0;
  long planned = 0;              // --hunt-inputs: the inputs it was to try
  std::string bounds;            // the sizes drawn within, "n=...,m=...,q=...,letters=..."
  std::optional<double> budget;  // --hunt-seconds, when given
  bool cut_short = false;        // the budget ran out before the planned inputs were tried
  double seconds = 0;            // the wall time it took
  long inputs = 0;               // inputs of the plan drawn, in the hunt's order from the first
  long repeated = 0;             // of those, the same as one drawn before: not run again
  std::vector<int> hunted;       // the survivors hunted, by id
  std::map<int, long> reached;   // survivor id -> the inputs it was run on: those that reach its
                                 // line, on which the original is OK, until one killed it
  bool reach_measured = false;   // by the original's coverage; else every input reaches every line
  std::string reach_note;        // why it is not measured, when it is not
  bool sanitized = false;        // the survivors' sanitizer builds ran too
  std::vector<HuntCase> cases;   // kept, in the order they were found
  std::vector<int> fewest;       // indices into cases: the fewest that kill every killed survivor
  std::vector<int> untouched;    // survivors no input killed (each run on every input reaching it)
  std::vector<int> unrepeated;   // survivors an input killed once whose kill did not repeat on
                                 // the final runs: not killed
  std::string into;              // the folder the cases were written to, or ""
  // An input on which the original's output is not the recount's: the original is wrong.
  bool original_wrong = false;
  HuntCase against_original;
  std::string original_verdict;  // its verdict there, with the detail
};

// The lines a hunt prints: its seed, inputs and bounds (and whether the budget cut it short),
// each kept input with the survivors it kills and how, the fewest, the survivors not killed
// (likely equivalent only after LIKELY_EQUIVALENT_AFTER inputs), the kills that did not repeat,
// and an input that shows the original wrong.
std::string hunt_lines(const MutantAnalysis& g, const HuntRecord& h);

// The report's "hunt" record.
nlohmann::ordered_json hunt_json(const HuntRecord& h);
