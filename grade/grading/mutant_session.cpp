// The builds go into the plan's folder (the grader's own, removed when the plan goes): each text is written
// there as a file of the source's name in a folder of its own and built by the original's command, with the
// source's folder searched for "..." includes, and its program stripped. The build cache is that folder's own
// (the texts are one-off: a shared cache would only fill up), so nothing of it outlives the grading; its keys
// hash the texts, so two texts that are one share an entry. A mutant whose stripped binary is the original's
// is equivalent; mutants that share a binary are graded once, as the first of them, and the others are listed
// as its duplicates. The original runs first, under the given limit or a generous one from which the limit is
// derived; every distinct mutant then runs on every case graded; the setter's marks (--equivalent) are
// applied once all have run, so a wrongly marked mutant is still seen killed. Every case runs through the
// runner and its sandbox; a fault is returned (never printed here) for main to print and turn into the
// status, as the other sessions do; so is an ending signal, which stops the builds and runs.
#include "mutant_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "case_names.h"
#include "coverage_runs.h"
#include "kill_check.h"
#include "kills.h"
#include "limit_policy.h"
#include "mutant_report.h"
#include "mutants.h"
#include "printable.h"
#include "programs.h"
#include "progress_line.h"
#include "report.h"
#include "say.h"
#include "survivors.h"
#include "whole_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

class MutantGrader {
 public:
  MutantGrader(const SessionOptions& o, CaseRunner& runner, const MutantPlan& m)
      : o_(o), runner_(runner), m_(m), work_(m.work.path()) {
    assert(!work_.empty());
    std::error_code ec;
    const std::filesystem::path own = std::filesystem::canonical(m.original.folder, ec);
    includes_ = ec ? m.original.folder : own.string();
  }

  MutantsOutcome run() {
    g_.source = m_.given.source;
    g_.cases = o_.cases;
    WholeFile source = read_outside_file(m_.given.source);
    if (source.error) return setup_error(*source.error);
    g_.text = std::move(source.bytes);
    g_.language = m_.original.language;
    g_.command = text_job(0, g_.text).argv;
    const std::vector<mutation::Mutant> made = mutation::mutants_of(g_.text);
    for (const mutation::Mutant& mu : made) {
      MutantRecord r;
      r.m = mu;
      g_.mutants.push_back(r);
    }
    if (!m_.given.equivalent.empty()) {
      g_.marks_file = m_.given.equivalent;
      mutation::Matching found = mutation::match_marks(m_.marks, made, m_.given.source);
      for (const mutation::MarkMatch& k : found.matched) {
        std::optional<MutantMark>& mark = g_.mutants[static_cast<std::size_t>(k.id) - 1].mark;
        if (!mark) mark = MutantMark{k.at, k.reason, 0};  // of two marks of one mutant, the first
      }
      g_.unmatched = std::move(found.unmatched);
    }
    if (Outcome e = build(); !e.done()) return ended(e);
    if (Outcome e = grade_original(); !e.done()) return ended(e);
    say(mutant_limit_line(g_));
    if (Outcome e = grade_mutants(); !e.done()) return ended(e);
    const auto classes = Clock::now();
    const Outcome why = classify_survivors(survivor_work(), g_);  // before the kills are counted
    g_.survivor_seconds = since(classes);
    if (!why.done()) return ended(why);
    progress_.erase();
    apply_marks();
    for (const std::string& w : mark_warnings(g_))
      std::fprintf(stderr, "grade_case: warning: %s\n", w.c_str());
    g_.analysis = analyse_kills(kill_matrix(g_), g_.cases.size());
    say(score_line(g_));
    say(marks_line(g_));
    say(mutant_details(g_));
    if (m_.given.hunt.on) {
      if (Outcome e = hunt(); !e.done()) return ended(e);
      say(hunt_lines(g_, g_.hunt));
    }
    out_.graded.session = session();
    // Below --min-score by the exact share (a score equal to it is not below it).
    const std::optional<double>& min = m_.given.min_score;
    out_.graded.not_as_expected = min && 100.0 * static_cast<double>(g_.analysis.killed) <
                                             *min * static_cast<double>(g_.analysis.mutants);
    return std::move(out_);
  }

 private:
  void say(const std::string& text) {
    progress_.erase();
    ::say(text);
  }

  // A grading that cannot go on (a setup error, the grader's own fault, an ending signal): no
  // report.
  MutantsOutcome ended(const Outcome& why) {
    progress_.erase();
    out_.graded.end = why;
    out_.graded.with_report = false;
    return std::move(out_);
  }
  MutantsOutcome setup_error(const std::string& what) { return ended(Outcome::failed_with(what)); }

  // The build of text k (0 the original, k mutant k - 1): the original's, in folder k of the
  // builds, with the original's folder searched for "..." includes, keyed by the text too.
  BuildJob text_job(std::size_t k, const std::string& text) const {
    BuildJob job = m_.original;
    job.folder = work_ + "/" + std::to_string(k);
    job.argv.insert(job.argv.begin() + 1, {"-iquote", includes_});
    job.key = content_hash(m_.original.key + '\0' + text);
    return job;
  }

  // Builds the original and every mutant; marks the equivalent, the duplicates and those that
  // did not compile. Not done: the grading stops.
  Outcome build() {
    std::vector<BuildJob> jobs;
    for (std::size_t k = 0; k <= g_.mutants.size(); ++k) {
      const std::string text = k == 0 ? g_.text : mutation::applied(g_.text, g_.mutants[k - 1].m);
      jobs.push_back(text_job(k, text));
      const std::string file = jobs.back().folder + "/" + jobs.back().files[0];
      std::ofstream f;
      if (mkdir(jobs.back().folder.c_str(), 0755) == 0)
        f.open(file, std::ios::binary);  // the builds' users read it
      f << text;
      f.close();
      if (!f) return Outcome::failed_with("cannot write " + escaped(file) + ": " + std::strerror(errno));
    }
    BuildSettings s = m_.build;
    s.cache = work_ + "/built";
    const auto start = Clock::now();
    std::size_t done = 0;
    const BuildResults b = build_all(jobs, s, runner_.supervisor(), [&](std::size_t) {
      ++done;
      progress_.show("[built " + std::to_string(done) + "/" + std::to_string(jobs.size()) + "]");
    });
    if (!b.outcome.done()) return b.outcome;
    g_.build_seconds = since(start);
    auto first_line = [](const Failed& e) { return e->why.substr(0, e->why.find('\n')); };
    if (b.built[0].failure)
      return Outcome::failed_with("the original " + escaped(m_.given.source) +
                                  " does not build: " + escaped(first_line(b.built[0].failure)));
    std::string original;
    std::map<std::string, int> first_of;  // binary -> the first mutant that has it
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      const BuiltSource& built = b.built[k];
      binaries_.push_back(built.program.exe);
      std::string image;
      if (!built.failure) {
        WholeFile read = read_whole_file(built.program.exe);
        if (read.error) return Outcome::failed_with(*read.error);
        image = std::move(read.bytes);
      }
      if (k == 0) {
        original = std::move(image);
        continue;
      }
      MutantRecord& r = g_.mutants[k - 1];
      if (built.failure) {
        r.status = MutantStatus::not_compiled;
        r.message = first_line(built.failure);
      } else if (image == original) {
        r.status = MutantStatus::equivalent;
      } else if (const auto it = first_of.find(image); it != first_of.end()) {
        r.status = MutantStatus::duplicate;
        r.same_as = it->second;
      } else {
        first_of.emplace(std::move(image), r.m.id);
        r.status = MutantStatus::survived;  // until a case kills it
        g_.scored.push_back(k - 1);
      }
    }
    return {};
  }

  // Runs one binary on every case into cs, in case order. Not done: the grading stops (a signal,
  // the runner's fault, or a case the grader failed: FAIL).
  Outcome run_binary(const std::string& binary, const Limits& lim, std::vector<CaseResult>& cs) {
    cs.clear();
    const ProgramRuns g = runner_.grade(Program{binary, {binary}}, o_.dir, o_.cases, lim,
                                        [&](const CaseResult& c) { cs.push_back(c); });
    if (g.end.signal() != 0) return g.end;
    if (g.cannot_start || g.end.error())
      return Outcome::failed_with("cannot run a build: " +
                                  (g.cannot_start ? g.cannot_start->why : *g.end.error()));
    std::sort(cs.begin(), cs.end(),
              [](const CaseResult& a, const CaseResult& b) { return a.number < b.number; });
    for (const CaseResult& c : cs)
      if (c.judgement.verdict == Verdict::fail)
        return Outcome::failed_with(cases::label(c.number) + ": FAIL: " + c.judgement.detail);
    return {};
  }

  // The original on every case, under the given limit or a first pass's, from which the limit is
  // derived; it must be OK on every one.
  Outcome grade_original() {
    const Limits lim = o_.time_given ? o_.lim : first_pass_limits(o_.lim);
    progress_.show("[the original]");
    if (Outcome e = run_binary(binaries_[0], lim, original_); !e.done()) return e;
    for (const CaseResult& c : original_) {
      if (c.judgement.verdict != Verdict::ok)
        return Outcome::failed_with("the original is not OK on " + cases::label(c.number) + ": " +
                                    verdict_name(c.judgement.verdict) +
                                    (c.judgement.detail.empty() ? "" : " " + c.judgement.detail));
      if (c.figures.cpu >= g_.time_cpu) {
        g_.time_cpu = c.figures.cpu;
        g_.time_case = c.number;
      }
    }
    g_.time_given = o_.time_given;
    g_.limit = o_.time_given ? o_.lim.seconds : derived_limit(g_.time_cpu, o_.resolution);
    return {};
  }

  // Every scored mutant on every case, and again on each case it is not OK on: a kill is ruled on
  // the two runs. The runs are stopped no earlier than a kill by time needs on the original's
  // slowest case.
  Outcome grade_mutants() {
    Limits base = o_.lim;
    base.seconds = g_.limit;
    double slowest = 0;
    for (const CaseResult& c : original_)
      slowest = std::max(slowest, c.figures.cpu);
    const Limits lim = kill_limits(base, slowest);
    const auto start = Clock::now();
    std::size_t ran = 0, killed = 0;
    for (std::size_t k : g_.scored) {
      MutantRecord& r = g_.mutants[k];
      progress_.show("[ran " + std::to_string(ran) + "/" + std::to_string(g_.scored.size()) + " mutants, " +
                     std::to_string(killed) + " killed]");
      const Program p{binaries_[k + 1], {binaries_[k + 1]}};
      if (Outcome e = run_binary(p.exe, lim, r.cases); !e.done()) return e;
      if (Outcome e = check_kills(runner_, p, o_.dir, original_, r.cases, lim, r.rulings); !e.done())
        return e;
      r.status = scored_status(r.rulings);
      ++ran;
      killed += r.status == MutantStatus::killed ? 1 : 0;
    }
    g_.run_seconds = since(start);
    return {};
  }

  // The setter's marks, once every scored mutant has run. A mark on a duplicate marks the
  // mutant it was graded as (one program). A marked mutant that survived is taken out of the
  // score; one that some case kills stays in it, killed, and is a warning: the mark is wrong, and
  // trusting it would hide what the cases do catch.
  void apply_marks() {
    for (const MutantRecord& d : g_.mutants) {
      if (d.status != MutantStatus::duplicate || !d.mark) continue;
      MutantRecord& first = g_.mutants[static_cast<std::size_t>(d.same_as) - 1];
      if (!first.mark) first.mark = MutantMark{d.mark->at, d.mark->reason, d.m.id};
    }
    std::vector<std::size_t> scored;
    for (std::size_t k : g_.scored) {
      MutantRecord& r = g_.mutants[k];
      if (r.mark && r.status != MutantStatus::killed) {  // a survivor, slower or unsteady
        r.status = MutantStatus::marked;
        r.survivor = SurvivorClass::marked;
        continue;
      }
      if (r.mark) {
        MarkedButKilled w{
            r.mark->at, r.mark->via != 0 ? r.mark->via : r.m.id, r.mark->via != 0 ? r.m.id : 0, {}};
        const std::vector<bool> row = kill_row(r);
        for (std::size_t c = 0; c < r.cases.size(); ++c)
          if (row[c]) w.by.push_back(r.cases[c].number);
        g_.marked_killed.push_back(w);
      }
      scored.push_back(k);
    }
    std::sort(g_.marked_killed.begin(), g_.marked_killed.end(),
              [](const MarkedButKilled& a, const MarkedButKilled& b) { return a.at < b.at; });
    g_.scored = std::move(scored);
  }

  // The cases that kill r: those ruled a kill, and the sanitizer build's.
  static std::vector<bool> kill_row(const MutantRecord& r) {
    std::vector<bool> row;
    for (std::size_t c = 0; c < r.cases.size(); ++c)
      row.push_back(r.rulings[c].call == KillCall::killed || r.cases[c].number == r.sanitizer_case);
    return row;
  }

  // The hunt for inputs that kill what the cases leave alive (survivors, slower and unsteady):
  // those reached (a line no case runs is the cases' gap, which no input of the hunt shows better)
  // and not marked.
  Outcome hunt() {
    std::vector<Hunted> survivors;
    for (std::size_t k : g_.scored) {
      const MutantRecord& r = g_.mutants[k];
      const bool alive = r.status == MutantStatus::survived || r.status == MutantStatus::slower ||
                         r.status == MutantStatus::unsteady;
      if (!alive || r.survivor == SurvivorClass::not_reached) continue;
      std::optional<Program> sanitized;
      if (const auto it = tools_.sanitized.find(r.m.id); it != tools_.sanitized.end())
        sanitized = Program{it->second, {it->second}};
      survivors.emplace_back(r.m.id, Program{binaries_[k + 1], {binaries_[k + 1]}}, r.m.line, sanitized);
    }
    Limits lim = o_.lim;
    lim.seconds = g_.limit;
    HuntOutcome h = hunt_survivors(
        runner_, lim, m_.given.hunt, Program{binaries_[0], {binaries_[0]}}, survivors, o_.dir,
        [this](const std::string& t) { progress_.show(t); }, hunt_tools(lim));
    g_.hunt = std::move(h.found);
    return h.end;
  }

  // What the hunt runs besides the plain builds: the original's coverage on its inputs (under a
  // generous limit: the coverage build is unoptimised), and the sanitizer builds the classing
  // graded. A coverage measure that fails as a whole leaves every input reaching every line.
  HuntTools hunt_tools(const Limits& lim) {
    HuntTools t;
    if (tools_.coverage) {
      Limits generous = lim;
      generous.seconds = std::max(lim.seconds, GENEROUS);
      t.reach = [this, generous](const std::string& dir, const std::vector<int>& numbers,
                                 std::vector<std::optional<LineCounts>>& out) {
        const CoverageRuns::Got got = tools_.coverage->cover(dir, numbers, generous, out, true);
        if (got == CoverageRuns::Got::stopped) return tools_.coverage->stopped();
        if (got == CoverageRuns::Got::noted) out.assign(numbers.size(), std::nullopt);
        return Outcome();
      };
    } else {
      t.reach_note = g_.coverage_note.empty() ? "no coverage of the original" : g_.coverage_note;
    }
    if (!tools_.sanitized_original.empty()) {
      t.sanitized_original = Program{tools_.sanitized_original, {tools_.sanitized_original}};
      t.original_limits = tools_.original_limits;
      t.limits = tools_.limits;
    }
    return t;
  }

  // What the survivors' builds and runs need: the texts' builds, the mutants' limits.
  SurvivorWork survivor_work() {
    Limits lim = o_.lim;
    lim.seconds = g_.limit;
    BuildSettings s = m_.build;
    s.cache = work_ + "/built";
    auto job = [this](std::size_t k) {
      return text_job(k, k == 0 ? g_.text : mutation::applied(g_.text, g_.mutants[k - 1].m));
    };
    return {runner_, o_.dir, lim, o_.resolution,
            s,       work_,  job, [this](const std::string& t) { progress_.show(t); },
            &tools_};
  }

  // The session of the report: the original as its one solution.
  GradingRecord session() const {
    GradingRecord s;
    s.dir = o_.dir;
    s.cases = o_.cases;
    s.lim = o_.lim;
    s.lim.seconds = g_.limit;
    s.confinement = o_.confinement;
    s.time.from = o_.time_given ? LimitFrom::given : LimitFrom::derived;
    s.time.solution = m_.given.source;
    s.time.case_number = g_.time_case;
    s.time.cpu = g_.time_cpu;
    if (!o_.time_given) s.time.resolution = o_.resolution;  // the step the derived limit is a multiple of
    SolutionRecord r;
    r.name = m_.given.source;
    r.cases = original_;
    r.outcome = {true, std::to_string(original_.size()) + " of " + std::to_string(original_.size()) +
                           " cases OK"};  // every one, or the grading stopped before
    for (const CaseResult& c : original_)
      r.peak = std::max(r.peak, c.figures.peak);
    r.slowest = g_.time_cpu;
    r.slowest_case = g_.time_case;
    r.wall_bound = o_.lim.stop_wall();
    s.solutions.push_back(r);
    return s;
  }

  const SessionOptions& o_;
  CaseRunner& runner_;
  const MutantPlan& m_;
  const std::string work_;  // the builds' folder, the plan's
  MutantsOutcome out_;
  MutantAnalysis& g_ = out_.mutants;
  std::vector<std::string> binaries_;  // the programs built: [0] the original's, [k + 1] mutant k's
  std::vector<CaseResult> original_;
  SurvivorTools tools_;  // the coverage and sanitizer builds the classing made, for the hunt
  ProgressLine progress_;
  std::string includes_;  // the original's folder, searched for "..." includes
};

}  // namespace

Error plan_mutant_build(const MutantOptions& m, const BuildSettings& s, const std::string& cases,
                        MutantPlan& into) {
  const std::optional<SourceLanguage> l = source_language_of(m.source);
  if (!l || compiler_language(*l) == nullptr)
    return "--mutants takes a C or C++ source (C: .c; C++: .cpp .cc .cxx .c++ .C), not " + escaped(m.source);
  if (const WholeFile text = read_outside_file(m.source); text.error) return text.error;
  into.given = m;
  if (!m.equivalent.empty()) {
    const WholeFile marks = read_outside_file(m.equivalent);  // a folder is refused, not read as empty
    if (marks.error) return marks.error;
    mutation::ReadMarks r = mutation::read_marks(marks.bytes);
    if (!r.errors.empty()) {
      const mutation::MarkError& e = r.errors[0];
      const std::size_t more = r.errors.size() - 1;
      return escaped(m.equivalent) + ":" + std::to_string(e.line) + ":" + std::to_string(e.col) + ": " +
             e.what +
             (more == 0   ? ""
              : more == 1 ? " (and 1 more line that is not a mark)"
                          : " (and " + std::to_string(more) + " more lines that are not marks)");
    }
    into.marks = std::move(r.marks);
  }
  into.build = s;
  if (Error e = plan_build(Source{m.source, *l, ""}, into.build, into.original)) return e;
  if (find_program("strip", into.build.strip))
    return "strip is not on PATH (needed to compare the mutants' programs)";
  // The builds may read the source's folder of solutions, for the headers its sources share.
  return add_shared_folder(into.original.folder, cases, into.build.readable);
}

Error make_build_folder(MutantPlan& p) {
  // As root the builds are users of their own, who must enter it (0755); the compilers work in
  // its subfolders by its real path.
  return p.work.make(builds_temp_folder(p.build.confine && geteuid() == 0), "grade_case-mutants", 0755,
                     "the builds");
}

MutantsOutcome grade_mutants(const SessionOptions& o, CaseRunner& runner, const MutantPlan& m) {
  return MutantGrader(o, runner, m).run();
}

nlohmann::ordered_json mutant_report_json(const MutantsOutcome& m) {
  nlohmann::ordered_json j = report_json(m.graded.session);
  j["mode"] = "mutants";
  j["mutants"] = mutants_json(m.mutants);
  return j;
}
