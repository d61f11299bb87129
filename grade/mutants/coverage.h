// Why a survivor lives: its class (its line never runs, a sanitizer build tells it apart, it runs
// and no case tells it apart, or it is marked equivalent), and the line coverage of the original
// that the first and third rest on, read from gcov's JSON form (`gcov --json-format --stdout`).
// Pure. Invariant: a line is in a Coverage only when gcov called it executable, with one count
// per case measured, so "never runs" means a count of 0 on every case, never a missing record.
// Cost: reading is linear in gcov's text; a look-up is a map search.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "results.h"

enum class SurvivorClass {
  not_reached,   // its line has a count of 0 on every case
  memory_fault,  // the sanitizer build fails on some case: killed, and counted apart
  same_answers,  // it runs (or its line could not be measured), and no case tells it apart
  marked,        // marked equivalent by the setter
};
// "not reached", "memory fault", "reached, same answers", "marked equivalent".
const char* survivor_class_text(SurvivorClass c);
// The report's names: "not_reached", "memory_fault", "same_answers", "marked".
const char* survivor_class_key(SurvivorClass c);
// The class of a report's name, or nullopt for a name that is none of them.
std::optional<SurvivorClass> survivor_class_keyed(const std::string& key);

// The counts of one source file's executable lines in one run, as gcov gives them: a line that
// has code of several functions (a template's instances, a lambda) is their sum.
using LineCounts = std::map<int, long long>;

// The counts gcov's JSON gives one source file, or why it gives none.
struct GcovCounts {
  LineCounts lines;  // empty when not read
  Error not_read;    // the text is not gcov's JSON, or does not name the file
};

// Reads gcov's JSON for the file `source` (gcov's "file" equal to it, or ending in "/" and it).
// Precondition: source is not empty.
GcovCounts read_gcov_json(const std::string& text, const std::string& source);

// The original's line coverage over the cases, or why it was not measured.
struct Coverage {
  bool measured = false;
  std::string why_not;                       // not measured: why (said once, for every survivor)
  std::size_t cases = 0;                     // the runs measured, one per case
  std::map<int, std::vector<long long>> at;  // an executable line: its count on each case
};

// Adds one case's counts: every line gcov called executable on some case has a count on each,
// 0 where a case did not list it.
void add_case(Coverage& cov, const LineCounts& counts);

// A survivor's class and the evidence for it.
struct SurvivorWhy {
  SurvivorClass of = SurvivorClass::same_answers;
  std::string evidence;
};

// The class a survivor on `line` gets from the coverage (not_reached or same_answers) and its
// evidence: "line 5 runs on no case", "line 5 runs on 3 of 10 cases", "line 5 has no code of its
// own in the coverage build", or "coverage not measured". Precondition: line >= 1.
SurvivorWhy class_by_coverage(const Coverage& cov, int line);
