// The coverage build and its runs, and the sanitizer builds and their gradings. A coverage run is
// started as a build's step is (start_child, a build's Confinement without the build's extra
// calls, as root a user of its own from the builds' range), in a folder of its own per case that
// only it may write: GCOV_PREFIX puts its .gcda there (GCOV_PREFIX_STRIP drops the build's own
// folder from the name), so every case's counts start from nothing. gcov then reads that folder,
// confined the same way, and writes its JSON to a file the grader opened. A leak is no memory
// fault, and LeakSanitizer stops every thread by ptrace, which no run may call: the sanitizer
// builds link a default-options function that turns leak detection off.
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
#include "limit_policy.h"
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
    "   ptrace, which no run may call); the report is kept short, so that its first lines stay in\n"
    "   the tail of standard error that a run keeps. */\n"
    "#ifdef __cplusplus\n"
    "extern \"C\"\n"
    "#endif\n"
    "const char* __asan_default_options(void) {\n"
    "  return \"detect_leaks=0:print_legend=0:malloc_context_size=2\";\n"
    "}\n";

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  f.close();
  return static_cast<bool>(f);
}

// One confined step: a program started as a build's step is, waited for up to its wall time.
struct Step {
  std::vector<std::string> words;  // the program's path first
  std::string folder;              // its working folder, the one it may write
  int in = -1, out = -1;           // its standard input and output; standard error is discarded
  std::vector<std::string> env;    // its whole environment
  std::vector<std::string> readable;
  double cpu = 1, wall = 3;  // seconds
  uid_t uid = static_cast<uid_t>(-1);
};

// Runs one step on the runner's supervisor to its end, confined as a build is (without the
// build's extra calls), its standard error discarded. An Outcome that is not done: an ending
// signal stopped it, or the grader could not start it.
Outcome run_step(CaseRunner& runner, const Step& s, const BuildSettings& b, StepEnd& end) {
  assert(!s.words.empty() && s.in >= 0 && s.out >= 0);
  std::unique_ptr<Confinement> confine;
  if (b.confine) {
    confine = std::make_unique<Confinement>();
    confine->build(s.readable, true, s.folder, false);
  }
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return Outcome::failed_with(std::string("cannot open /dev/null: ") + std::strerror(errno));
  StepSettings tool;
  tool.argv = s.words;
  tool.folder = s.folder;
  tool.in = s.in;
  tool.out = s.out;
  tool.err = null_fd;
  tool.env = s.env;
  tool.confine = confine.get();
  tool.cpu = s.cpu;
  tool.wall = s.wall;
  tool.address_space = b.memory;
  tool.file_size = b.output;
  tool.uid = s.uid;
  std::unique_ptr<StepChild> started;
  const Error e = StepChild::start(tool, started);
  close(null_fd);
  if (e) return Outcome::failed_with(*e);
  std::unique_ptr<Child> child = std::move(started);
  if (const int sig = runner.supervisor().run_to_end(child)) return Outcome::stopped_by(sig);
  end = static_cast<StepChild&>(*child).end();
  return Outcome();
}

// Why a step that did not end well did not, as the notes say it.
std::string why_not(const StepEnd& e, const Step& s) {
  StepSettings tool;
  tool.argv = s.words;
  tool.wall = s.wall;
  return e.kind == StepEndKind::over_wall ? "over its wall time" : describe_end(e, tool);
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

  // What every coverage run of the original shares.
  struct CoverageSetup {
    std::string exe;     // the coverage build's program
    std::string entry;   // its folder, with its notes file
    std::string notes;   // the .gcno the compiler wrote beside the program
    std::string gcov;    // the gcov of its compiler
    std::string source;  // the source whose lines are counted
    std::string root;    // the grading's folder of coverage runs
    std::vector<std::string> env;
    uid_t uid = static_cast<uid_t>(-1);  // as root and confined, the user of every step
  };
  // Where a step of the coverage leaves the measure: go on, a note said why it cannot be had,
  // or stopped (done_ says why).
  enum class Next { go_on, noted, stopped };

  // The original's coverage on every case, or the note of why not. False when stopped.
  bool measure(Coverage& cov) {
    CoverageSetup c;
    const Next set = coverage_setup(c);
    if (set != Next::go_on) return set == Next::noted;
    for (int number : g_.cases) {
      const Next n = cover_case(c, number, cov);
      if (n != Next::go_on) return n == Next::noted;
    }
    return true;
  }

  // The coverage build, its notes file, gcov, and as root the steps' user.
  Next coverage_setup(CoverageSetup& c) {
    BuildJob job = w_.job(0);
    if (!gcc_compiler(job.argv[0])) {
      g_.coverage_note = "the compiler " + escaped(job.argv[0]) + " is not gcc's";
      return Next::noted;
    }
    const std::optional<std::string> gcov = gcov_for(job.argv[0]);
    if (!gcov) {
      g_.coverage_note = "gcov is not on PATH";
      return Next::noted;
    }
    c.gcov = *gcov;
    job.argv.insert(job.argv.end(), {"--coverage", "-O0"});
    job.key = content_hash(std::string("coverage") + '\0' + job.key);
    w_.progress("[coverage build]");
    BuildResults b;
    if (!build({job}, b)) return Next::stopped;
    if (b.built[0].failure) {
      g_.coverage_note = "the coverage build failed: " +
                         b.built[0].failure->why.substr(0, b.built[0].failure->why.find('\n'));
      return Next::noted;
    }
    c.exe = b.built[0].program.exe;
    c.entry = fs::path(c.exe).parent_path().string();
    std::error_code ec;
    for (fs::directory_iterator it(c.entry, ec), e; !ec && it != e; it.increment(ec))
      if (it->path().extension() == ".gcno") c.notes = it->path().filename().string();
    if (c.notes.empty()) {
      g_.coverage_note = "the coverage build wrote no notes file";
      return Next::noted;
    }
    if (w_.build.confine && geteuid() == 0) {  // one user of the builds' range runs every step
      if (const Error e = coverage_user_.claim(w_.build.build_uid, 1)) {
        done_ = Outcome::failed_with("no user for the coverage runs: " + *e);
        return Next::stopped;
      }
      c.uid = coverage_user_.uid(0);
    }
    c.source = job.files[0];
    c.root = w_.work + "/coverage";
    mkdir(c.root.c_str(), 0755);
    c.env = run_environment({});
    return Next::go_on;
  }

  // The coverage run on one case, in a folder of its own, then gcov on its counts.
  Next cover_case(const CoverageSetup& c, int number, Coverage& cov) {
    const std::string label = cases::label(number);
    w_.progress("[coverage " + label + "]");
    const std::string folder = c.root + "/" + std::to_string(number);
    if (mkdir(folder.c_str(), 0755) != 0 ||
        (c.uid != static_cast<uid_t>(-1) && chown(folder.c_str(), c.uid, static_cast<gid_t>(c.uid)) != 0)) {
      done_ = Outcome::failed_with("cannot make the coverage folder " + escaped(folder) + ": " +
                                   std::strerror(errno));
      return Next::stopped;
    }
    const std::string input = cases::input(w_.dir, number);
    const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    Step run;
    run.words = {c.exe};
    run.folder = folder;
    run.in = in;
    run.out = out;
    run.env = c.env;
    run.env.push_back("GCOV_PREFIX=" + folder);
    run.env.push_back("GCOV_PREFIX_STRIP=4096");  // every folder of the build's own name
    run.readable = {c.entry, folder};
    run.cpu = w_.lim.stop_cpu();
    run.wall = w_.lim.stop_wall();
    run.uid = c.uid;
    StepEnd e;
    std::string why;
    Outcome o;
    if (in >= 0 && out >= 0) {
      fcntl(in, F_SETFL, 0);  // opened without blocking (a FIFO put there), read as a file
      o = run_step(w_.runner, run, w_.build, e);
      why = why_not(e, run);
    } else {
      why = std::string("cannot open its input: ") + std::strerror(errno);
    }
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (!o.done()) {
      done_ = o;
      return Next::stopped;
    }
    const std::string data = folder + "/" + fs::path(c.notes).stem().string() + ".gcda";
    if (!e.ok() || access(data.c_str(), R_OK) != 0) {
      g_.coverage_note = "the coverage run on " + label + " " + (e.ok() ? "wrote no counts" : why);
      return Next::noted;
    }
    return read_counts(c, number, folder, cov);
  }

  // gcov on one case's counts, with the notes beside them, its JSON into a file of the grader's.
  Next read_counts(const CoverageSetup& c, int number, const std::string& folder, Coverage& cov) {
    std::error_code copied;
    fs::copy_file(c.entry + "/" + c.notes, folder + "/" + c.notes, copied);
    const std::string json = c.root + "/" + std::to_string(number) + ".json";
    const int to = open(json.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    Step read;
    read.words = {c.gcov, "--json-format", "--stdout", folder + "/" + c.notes};
    read.folder = folder;
    read.in = none;
    read.out = to;
    read.env = c.env;
    read.readable = {c.gcov, folder};
    read.cpu = 60;
    read.wall = 120;
    read.uid = c.uid;
    StepEnd r;
    std::string step_why = "cannot set up gcov's folder";
    Outcome ro;
    if (!copied && to >= 0 && none >= 0) {
      ro = run_step(w_.runner, read, w_.build, r);
      step_why = why_not(r, read);
    }
    if (to >= 0) close(to);
    if (none >= 0) close(none);
    if (!ro.done()) {
      done_ = ro;
      return Next::stopped;
    }
    const WholeFile text = r.ok() ? read_whole_file(json) : WholeFile{};
    const GcovCounts counts = r.ok() && !text.error ? read_gcov_json(text.bytes, c.source) : GcovCounts{};
    if (!r.ok() || text.error || counts.not_read) {
      g_.coverage_note = "gcov on " + cases::label(number) + ": " +
                         (!r.ok()      ? step_why
                          : text.error ? *text.error
                                       : *counts.not_read);
      return Next::noted;
    }
    add_case(cov, counts.lines);
    return Next::go_on;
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
    for (std::size_t s = 0; s < survivors_.size(); ++s) {
      MutantRecord& r = *survivors_[s];
      w_.progress("[sanitizer " + std::to_string(s + 1) + "/" + std::to_string(survivors_.size()) + "]");
      if (b.built[s + 1].failure) continue;  // its plain build compiled; nothing to tell by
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
  RunUsers coverage_user_;  // claimed for the coverage steps, as root and confined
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
