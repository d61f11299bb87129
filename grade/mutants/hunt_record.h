// What a hunt for cases that kill the survivors found, and how it is printed and reported: the
// inputs kept (each shrunk while it still kills, answered by the independent recount), which
// survivors each kills, the fewest of them that kill every killed survivor, the survivors nothing
// killed, and an input on which the original itself is wrong. Pure text from the record. Cost:
// linear in kept inputs × survivors.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct MutantAnalysis;

// An input the hunt kept: shrunk, with its answers, and the survivors it kills (mutant ids).
struct HuntCase {
  std::string strategy;  // the strategy that drew it
  long index = 0;        // its number in the hunt of the seed
  int n = 0, m = 0, q = 0;
  std::string input, answer;  // the files' bytes
  std::vector<int> kills;     // ids of the survivors it kills, ascending
  int written = 0;            // the case number it was written as (--hunt-into), or 0
};

struct HuntRecord {
  bool ran = false;
  std::uint64_t seed = 0;
  double budget = 0, seconds = 0;  // the budget and the wall time it took
  long inputs = 0;                 // inputs drawn and run
  std::vector<int> hunted;         // the survivors hunted, by id
  std::vector<HuntCase> cases;     // kept, in the order they were found
  std::vector<int> fewest;         // indices into cases: the fewest that kill every killed survivor
  std::vector<int> untouched;      // survivors no input killed: likely equivalent
  std::string into;                // the folder the cases were written to, or ""
  // An input on which the original's output is not the recount's: the original is wrong.
  bool original_wrong = false;
  HuntCase against_original;
  std::string original_verdict;  // its verdict there, with the detail
};

// The lines a hunt prints: each kept input with the survivors it kills, the fewest, the likely
// equivalent, and an input that shows the original wrong.
std::string hunt_lines(const MutantAnalysis& g, const HuntRecord& h);

// The report's "hunt" record.
nlohmann::ordered_json hunt_json(const HuntRecord& h);
