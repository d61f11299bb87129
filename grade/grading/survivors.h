// Why each survivor of a grading of mutants lives. Two more builds of texts already written for
// the grading: the original with coverage (coverage_runs.h: run once per case the way a build
// runs, its counts read by one gcov), and the original and every survivor with AddressSanitizer
// and UndefinedBehaviorSanitizer, graded through the runner under the very sandbox and limits of
// the mutants. A survivor whose sanitizer build fails on a case with a sanitizer's report is
// killed (memory_fault, counted apart, its evidence what the sanitizer reported); the others are
// not_reached when their line runs on no case, else same_answers. Both measures are handed on to
// the hunt when asked (SurvivorTools). Invariant: a class is only ever claimed on evidence; what
// cannot be measured (a compiler that is not gcc, no gcov, a coverage run that fails, an original
// whose sanitizer build is not OK) is said once and leaves the survivors "reached, same answers".
// Cost: two builds of the original, one per survivor, a coverage run per case and one gcov, and a
// graded run per case per survivor.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "build.h"
#include "case_runner.h"
#include "mutant_report.h"

class CoverageRuns;

// What the classing built that the hunt uses again: the original's coverage, ready to measure
// other inputs, and the sanitizer builds with the limits they were graded under.
struct SurvivorTools {
  std::unique_ptr<CoverageRuns> coverage;  // set when the coverage was measured on every case
  std::string sanitized_original;          // the original's sanitizer build, "" when not usable
  std::map<int, std::string> sanitized;    // mutant id -> its sanitizer build's program
  Limits original_limits, limits;          // the original's sanitizer build's, the survivors'
  SurvivorTools();
  ~SurvivorTools();
  SurvivorTools(SurvivorTools&&) noexcept;
  SurvivorTools& operator=(SurvivorTools&&) noexcept;
};

struct SurvivorWork {
  CaseRunner& runner;
  std::string dir;                           // the cases' folder
  Limits lim;                                // the mutants' limits
  double resolution = 0.1;                   // the step a derived limit is a multiple of
  BuildSettings build;                       // the mutants' build settings, their cache the grading's own
  std::string work;                          // the grading's folder of builds, which the runs may read
  std::function<BuildJob(std::size_t)> job;  // the build of text k (0 the original, k mutant k - 1)
  std::function<void(const std::string&)> progress;  // a progress line ("[coverage .43]")
  SurvivorTools* keep = nullptr;                     // when set, given what the hunt uses again
};

// Gives every survivor of g its class and evidence, turns the memory faults into kills, and sets
// g.sanitized and the notes of what could not be measured. Not done: an ending signal stopped it
// (everything it started has been ended), or the grader's own fault (a build folder that cannot
// be made).
Outcome classify_survivors(const SurvivorWork& w, MutantAnalysis& g);

// Whether a build command's compiler is gcc's (gcc, g++, or cc and c++ that are gcc, by their
// real names), whose coverage gcov reads.
bool gcc_compiler(const std::string& compiler);
// The gcov of the compiler's version when there is one (gcov-12 for g++-12), else gcov; nullopt
// when neither is on PATH.
std::optional<std::string> gcov_for(const std::string& compiler);

// The sanitizer's line of a failed run's standard error: the first line that names an error of
// AddressSanitizer or UndefinedBehaviorSanitizer ("==12==ERROR: AddressSanitizer: ...",
// "x.cpp:5:3: runtime error: ..."), else its SUMMARY line; "" when there is none.
std::string sanitizer_line(const CaseResult& c);
// What the sanitizer reported on a failed run, as sanitizer_report says it ("ASan: a write of 4
// bytes, ..."), else its line (sanitizer_line) when the report is not one it reads.
std::string sanitizer_evidence(const CaseResult& c);
