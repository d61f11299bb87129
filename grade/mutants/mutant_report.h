// The records of a grading of mutants and how they are printed: the score line, the survivors
// with their source lines, the kills per case, the smallest set of cases, the setter's marks and
// their warnings; and the JSON record kept under the report's "mutants" key (its fields are in
// docs/report.md). Pure text from the records. Cost: linear in mutants × cases.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "coverage.h"
#include "hunt_record.h"
#include "kills.h"
#include "languages.h"
#include "marks.h"
#include "mutants.h"
#include "results.h"

// marked: a survivor the setter marked equivalent (--equivalent), taken out of the score. slower and
// unsteady: scored, not killed, and not plain survivors either: on some case both runs were TLE but
// not a kill by time (slower), or the two runs disagreed (unsteady); no case killed them.
enum class MutantStatus { killed, survived, equivalent, duplicate, not_compiled, marked, slower, unsteady };
// "killed", "survived", "equivalent", "duplicate", "not compiled", "marked", "slower", "unsteady".
const char* mutant_status_name(MutantStatus s);

// A setter's mark on a mutant: its line in the marks file and its reason ("" for none); via, the
// duplicate whose mark it is when the mutant took the mark of a duplicate (0: its own).
struct MutantMark {
  int at = 0;
  std::string reason;
  int via = 0;
};

// A marked mutant that some case kills: the mark is wrong, and the mutant stays in the score.
struct MarkedButKilled {
  int at = 0;           // the mark's line in the marks file
  int id = 0;           // the mutant the mark names
  int same_as = 0;      // a duplicate: the mutant graded in its place, whose program it is; else 0
  std::vector<int> by;  // the cases that kill it, as numbers
};

struct MutantRecord {
  mutation::Mutant m;
  MutantStatus status = MutantStatus::not_compiled;
  int same_as = 0;                  // duplicate: the mutant whose binary it has (scored in its place)
  std::string message;              // not compiled: the compiler's line that says why
  std::vector<CaseResult> cases;    // scored or marked: each case's first run, in case order
  std::vector<KillRuling> rulings;  // beside cases: each case's ruling on its two runs (one run
                                    // when the first is OK: not killed)
  std::optional<MutantMark> mark;   // the setter's, when a mark names it (or its duplicate)
  // Survived after the plain build, the class of why, and its evidence; memory_fault is killed
  // by the sanitizer build on sanitizer_case (a case number), the others still survive.
  std::optional<SurvivorClass> survivor;
  std::string evidence;
  int sanitizer_case = 0;
};

// Everything a grading of mutants found: the original, its time limit, every mutant's record and
// the kill analysis, for the printers and the report.
struct MutantAnalysis {
  std::string source;  // as given
  std::string text;    // its contents
  SourceLanguage language = SourceLanguage::cpp;
  std::vector<std::string> command;  // the original's build command, every text's ({binary} left in)
  double time_cpu = 0;               // the original's slowest case, CPU seconds
  int time_case = 0;
  bool time_given = false;
  double limit = 0;                            // the time limit the mutants ran under
  std::vector<MutantRecord> mutants;           // in id order
  std::vector<std::size_t> scored;             // rows of the kill matrix: indices of the killed and survived
  std::vector<int> cases;                      // the numbers of the cases graded: column c is cases[c]
  KillAnalysis analysis;                       // of those rows, over the cases
  double build_seconds = 0, run_seconds = 0;   // wall time of the builds and of the runs
  bool sanitized = false;                      // the survivors' sanitizer build ran
  double sanitizer_limit = 0;                  // the time limit it ran under
  double survivor_seconds = 0;                 // wall time of the survivors' builds and runs
  std::string coverage_note, sanitizer_note;   // why the coverage or the sanitizer build was not had
  std::string marks_file;                      // --equivalent as given, "" without
  std::vector<mutation::Unmatched> unmatched;  // its marks that name no mutant
  std::vector<MarkedButKilled> marked_killed;  // its marks on mutants some case kills
  HuntRecord hunt;                             // what --hunt found (hunt.ran false without it)
};

// What a scored mutant's rulings make it (none failed): killed when some case killed it, else slower
// when on some case it was slower, else unsteady when some case's runs disagreed, else survived.
MutantStatus scored_status(const std::vector<KillRuling>& rulings);

// "SOURCE:LINE:COL  before → after": a mutant as every list names it.
std::string mutant_label(const MutantAnalysis& g, const MutantRecord& r);

// The kill matrix of the scored mutants (row k: mutants[scored[k]]): a case kills when its ruling
// is a kill, or it is the case the sanitizer build killed the mutant on.
std::vector<std::vector<bool>> kill_matrix(const MutantAnalysis& g);

// "time limit 0.4 s: 2 × the original's slowest case, .49, 0.19 s" or "time limit 2 s, as given".
std::string mutant_limit_line(const MutantAnalysis& g);
// "the ten cases kill K of M mutants (P%); E equivalent, C did not compile" ("the 12 cases" for twelve).
std::string score_line(const MutantAnalysis& g);
// The share killed, in percent (100 when nothing was scored).
double score_percent(const MutantAnalysis& g);
// With --equivalent: "M marked equivalent by FILE, not scored" and how many marks were wrong or
// matched nothing; "" without.
std::string marks_line(const MutantAnalysis& g);
// The warnings of the marks, one a line, each "FILE:LINE: ...": a mark that matches no mutant, a
// marked mutant that some case kills.
std::vector<std::string> mark_warnings(const MutantAnalysis& g);
// Every survivor (with the duplicates of one), the kills per case, the smallest set and the cases
// that add nothing.
std::string mutant_details(const MutantAnalysis& g);

// The record kept under the report's "mutants" key.
nlohmann::ordered_json mutants_json(const MutantAnalysis& g);
