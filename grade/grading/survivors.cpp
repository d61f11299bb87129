// The coverage on the cases (coverage_runs.h), then the sanitizer builds and their gradings. A
// leak is no memory fault, and LeakSanitizer stops every thread by ptrace, which no run may call:
// the sanitizer builds link a default-options function that turns leak detection off and keeps
// the report short.
#include "survivors.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "case_names.h"
#include "confine.h"
#include "coverage.h"
#include "coverage_runs.h"
#include "limit_policy.h"
#include "outside_file.h"
#include "printable.h"
#include "programs.h"
#include "sanitizer_report.h"
#include "step.h"
#include "supervisor.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const char OPTIONS_FILE[] = "grade_case_sanitizer_options.c";
const char OPTIONS_TEXT[] =
    "/* Linked into grade_case's sanitizer builds: leaks are not looked for (LeakSanitizer needs\n"
    "   ptrace, which no run may call); the report is kept short (frames by their place alone, two\n"
    "   of an allocation), so that its first lines stay in the tail of standard error a run keeps. */\n"
    "#ifdef __cplusplus\n"
    "extern \"C\"\n"
    "#endif\n"
    "const char* __asan_default_options(void) {\n"
    "  return \"detect_leaks=0:print_legend=0:malloc_context_size=2:\"\n"
    "         \"stack_trace_format=\\\"    #%n %p %L\\\"\";\n"
    "}\n";

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  f.close();
  return static_cast<bool>(f);
}

class Classifier {
 public:
  Classifier(const SurvivorWork& w, MutantAnalysis& g) : w_(w), g_(g) {}

  Outcome run() {
    for (MutantRecord& r : g_.mutants)
      if (r.status == MutantStatus::survived) survivors_.push_back(&r);
    if (survivors_.empty()) return done_;
    Coverage cov;
    if (!measure(cov) || !done_.done()) return done_;
    for (MutantRecord* r : survivors_) {
      SurvivorWhy why = class_by_coverage(cov, r->m.line);
      r->survivor = why.of;
      r->evidence = std::move(why.evidence);
    }
    sanitize();
    return done_;
  }

 private:
  // Builds what the jobs make, the settings' own but unstripped; false when stopped.
  bool build(const std::vector<BuildJob>& jobs, BuildResults& b) {
    BuildSettings s = w_.build;
    s.strip.clear();
    b = build_all(jobs, s, w_.runner.supervisor());
    done_ = b.outcome;
    return done_.done();
  }

  // The original's coverage on every case, or the note of why not; the measure is kept for the
  // hunt when it asks. False when stopped.
  bool measure(Coverage& cov) {
    using Got = CoverageRuns::Got;
    auto runs = std::make_unique<CoverageRuns>(w_.runner, w_.build, w_.work, w_.progress);
    Got got = runs->setup(w_.job(0));
    std::vector<std::optional<LineCounts>> counts;
    Limits generous = w_.lim;  // the coverage build is unoptimised and counts every line: slower
    generous.seconds = std::max(w_.lim.seconds, GENEROUS);
    if (got == Got::counts) got = runs->cover(w_.dir, g_.cases, generous, counts);
    if (got == Got::stopped) {
      done_ = runs->stopped();
      return false;
    }
    if (got == Got::noted) {
      g_.coverage_note = runs->note();
      return true;
    }
    for (const std::optional<LineCounts>& c : counts)
      add_case(cov, *c);
    if (w_.keep != nullptr) w_.keep->coverage = std::move(runs);
    return true;
  }

  // The sanitizer builds of the original and every survivor, graded; a survivor whose build fails
  // with a sanitizer's line on a case where the original's is OK is killed.
  void sanitize() {
    std::vector<BuildJob> jobs;
    std::vector<std::size_t> texts = {0};
    for (MutantRecord* r : survivors_)
      texts.push_back(static_cast<std::size_t>(r - g_.mutants.data()) + 1);
    for (std::size_t k : texts) {
      BuildJob job = w_.job(k);
      if (!write_text(job.folder + "/" + OPTIONS_FILE, OPTIONS_TEXT)) {
        done_ = Outcome::failed_with("cannot write " + escaped(job.folder + "/" + OPTIONS_FILE) + ": " +
                                     std::strerror(errno));
        return;
      }
      job.argv.insert(job.argv.begin() + 1,
                      {"-fsanitize=address,undefined", "-fno-sanitize-recover=all", "-g", OPTIONS_FILE});
      job.key = content_hash(std::string("sanitizer") + '\0' + job.key);
      jobs.push_back(job);
    }
    w_.progress("[sanitizer builds]");
    BuildResults b;
    if (!build(jobs, b)) return;
    if (b.built[0].failure) {
      g_.sanitizer_note = "the original's sanitizer build failed: " +
                          b.built[0].failure->why.substr(0, b.built[0].failure->why.find('\n'));
      return;
    }
    // The original's sanitizer build runs under a generous limit (or the given one, when larger),
    // and the survivors' under the mutants' or twice its slowest case, whichever is larger: the
    // sanitizers slow a program down, and a kill here is a sanitizer's report, never a TLE.
    Limits first = w_.lim;
    first.seconds = std::max(w_.lim.seconds, GENEROUS);
    std::vector<CaseResult> cs;
    if (!grade(b.built[0].program.exe, first, cs)) return;
    double slowest = 0;
    for (const CaseResult& c : cs) {
      slowest = std::max(slowest, c.figures.cpu);
      if (c.judgement.verdict != Verdict::ok) {
        g_.sanitizer_note = "the original's sanitizer build is " +
                            std::string(verdict_name(c.judgement.verdict)) + " on " + cases::label(c.number) +
                            (sanitizer_line(c).empty() ? "" : ": " + sanitizer_line(c));
        return;
      }
    }
    Limits lim = w_.lim;
    lim.seconds = std::max(w_.lim.seconds, derived_limit(slowest, w_.resolution));
    g_.sanitizer_limit = lim.seconds;
    g_.sanitized = true;
    if (w_.keep != nullptr) {
      w_.keep->sanitized_original = b.built[0].program.exe;
      w_.keep->original_limits = first;
      w_.keep->limits = lim;
    }
    for (std::size_t s = 0; s < survivors_.size(); ++s) {
      MutantRecord& r = *survivors_[s];
      w_.progress("[sanitizer " + std::to_string(s + 1) + "/" + std::to_string(survivors_.size()) + "]");
      if (b.built[s + 1].failure) continue;  // its plain build compiled; nothing to tell by
      if (w_.keep != nullptr) w_.keep->sanitized[r.m.id] = b.built[s + 1].program.exe;
      if (!grade(b.built[s + 1].program.exe, lim, cs)) return;
      for (const CaseResult& c : cs)
        if (c.judgement.verdict != Verdict::ok && !sanitizer_line(c).empty()) {
          r.status = MutantStatus::killed;
          r.survivor = SurvivorClass::memory_fault;
          r.evidence = cases::label(c.number) + ": " + sanitizer_evidence(c);
          r.sanitizer_case = c.number;
          break;
        }
    }
  }

  // Grades a sanitizer build on every case, in case order; false when stopped or at a fault.
  bool grade(const std::string& exe, const Limits& lim, std::vector<CaseResult>& cs) {
    cs.clear();
    const ProgramRuns p = w_.runner.grade(Program{exe, {exe}}, w_.dir, g_.cases, lim,
                                          [&](const CaseResult& c) { cs.push_back(c); });
    if (!p.end.done() || p.cannot_start) {
      done_ = p.end.signal() != 0
                  ? p.end
                  : Outcome::failed_with("cannot run a sanitizer build: " +
                                         (p.cannot_start ? p.cannot_start->why : *p.end.error()));
      return false;
    }
    std::sort(cs.begin(), cs.end(),
              [](const CaseResult& a, const CaseResult& b) { return a.number < b.number; });
    for (const CaseResult& c : cs)
      if (c.judgement.verdict == Verdict::fail) {
        done_ = Outcome::failed_with(cases::label(c.number) + ": FAIL: " + c.judgement.detail);
        return false;
      }
    return true;
  }

  const SurvivorWork& w_;
  MutantAnalysis& g_;
  std::vector<MutantRecord*> survivors_;
  Outcome done_;
};

}  // namespace

namespace {

// The compiler's real name: "x86_64-linux-gnu-g++-12" for g++.
std::string real_name(const std::string& compiler) {
  std::error_code ec;
  const fs::path real = fs::canonical(compiler, ec);
  return (ec ? fs::path(compiler) : real).filename().string();
}

}  // namespace

bool gcc_compiler(const std::string& compiler) {
  assert(!compiler.empty());
  const std::string name = real_name(compiler);
  return name.find("clang") == std::string::npos &&
         (name.find("gcc") != std::string::npos || name.find("g++") != std::string::npos);
}

std::optional<std::string> gcov_for(const std::string& compiler) {
  assert(!compiler.empty());
  const std::string name = real_name(compiler);
  std::string gcov;
  const std::size_t dash = name.rfind('-');
  if (dash != std::string::npos && dash + 1 < name.size() &&
      name.find_first_not_of("0123456789", dash + 1) == std::string::npos &&
      !find_program("gcov" + name.substr(dash), gcov))
    return gcov;
  if (find_program("gcov", gcov)) return std::nullopt;
  return gcov;
}

std::string sanitizer_evidence(const CaseResult& c) {
  const std::string said = sanitizer_report(c.stderr_tail);
  return said.empty() ? sanitizer_line(c) : shown(said);
}

std::string sanitizer_line(const CaseResult& c) {
  std::istringstream in(c.stderr_tail);
  std::string summary;
  for (std::string line; std::getline(in, line);) {
    if (line.find("ERROR: AddressSanitizer") != std::string::npos ||
        line.find("ERROR: UndefinedBehaviorSanitizer") != std::string::npos ||
        line.find(": runtime error: ") != std::string::npos)
      return shown(line);
    if (summary.empty() && line.rfind("SUMMARY: ", 0) == 0 && line.find("Sanitizer") != std::string::npos)
      summary = line;
  }
  return shown(summary);
}

Outcome classify_survivors(const SurvivorWork& w, MutantAnalysis& g) {
  return Classifier(w, g).run();
}

SurvivorTools::SurvivorTools() = default;
SurvivorTools::~SurvivorTools() = default;
SurvivorTools::SurvivorTools(SurvivorTools&&) noexcept = default;
SurvivorTools& SurvivorTools::operator=(SurvivorTools&&) noexcept = default;
