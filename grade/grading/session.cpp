// Both sessions run their programs through the runner and keep every case's result; neither
// prints an error, writes the report or ends the grader: what it found goes back to main. A
// folder runs the solutions that bound the limit from below first (those that may not get TLE:
// accepted/, wrong_answer/, run_time_error/ and the like): with no --time-limit, under a generous
// bound, from which the limit is derived; their cases are then judged again under that limit (the policy is a
// pure function, so this changes nothing that the run's figures do not). time_limit_exceeded/ runs with its
// bound at 1.5 × the limit, so that a case over the limit but under the bound is seen to end.
#include "session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "case_names.h"
#include "expectations.h"
#include "matrix.h"
#include "printable.h"
#include "progress_line.h"
#include "say.h"
#include "verdict.h"

namespace {

// The folder's progress: solutions and cases done of all, the one running.
struct Progress {
  ProgressLine line;
  std::size_t solutions = 0, done = 0, cases_done = 0;
  std::size_t cases = 0;  // per solution
  std::string running;

  void show() const { line.show(folder_progress(done, solutions, cases_done, cases, running)); }
  void erase() const { line.erase(); }
};

bool by_case(const CaseResult& a, const CaseResult& b) {
  return a.number < b.number;
}

// Fills in the record's figures, flags, warnings and outcome from its judged cases, anew each
// time. With close_flags, a TLE that ended on its own (over the limit, under the bound it ran
// with) is flagged.
void sum_up(SolutionRecord& s, bool close_flags) {
  s.warnings.clear();
  s.slowest = -1;
  s.peak = 0;
  std::vector<std::pair<std::string, Verdict>> verdicts;
  for (CaseResult& c : s.cases) {
    if (c.figures.cpu > s.slowest) {
      s.slowest = c.figures.cpu;
      s.slowest_case = c.number;
      s.slowest_label = label_of(c);
    }
    s.peak = std::max(s.peak, c.figures.peak);
    c.close = close_flags && c.judgement.verdict == Verdict::tle && c.figures.stop == Stop::none;
    if (c.close) {
      s.warnings.push_back(formatted("%s close to the limit, %.2f s", label_of(c).c_str(), c.figures.cpu));
    }
    verdicts.emplace_back(label_of(c), c.judgement.verdict);
  }
  if (s.slowest < 0) s.slowest = 0;
  if (s.start_error) {
    s.outcome = {false, "cannot start: " + s.start_error->why};
  } else if (s.build && s.build->failure) {
    s.outcome = {false, s.build->not_graded ? "not graded" : "compile error"};
  } else if (s.expectation) {
    s.outcome = check_expectation(*s.expectation, verdicts);
  }
}

// Runs one program on every case and collects its cases in case order, calling on_case as each
// is judged.
ProgramRuns run_program(CaseRunner& runner, const Program& p, const SessionOptions& o, const Limits& lim,
                        SolutionRecord& s, const std::function<void(const CaseResult&)>& on_case) {
  const std::vector<TestCase> list = o.case_list.empty() ? numbered_cases(o.dir, o.cases) : o.case_list;
  const ProgramRuns g = runner.run_cases(p, list, lim, [&s, &on_case](const CaseResult& c) {
    s.cases.push_back(c);
    on_case(c);
  });
  std::sort(s.cases.begin(), s.cases.end(), by_case);
  return g;
}

// Whether a solution gives the derived time limit a lower bound (it may not get TLE) or an upper
// bound (it must get TLE), as the package format's time limit inference has it.
bool lower_bound(const Solution& sol) {
  return sol.expectation.bound() == Expectation::Bound::lower;
}
bool upper_bound(const Solution& sol) {
  return sol.expectation.bound() == Expectation::Bound::upper;
}

// A folder of solutions, graded step by step: with a given limit, every solution in turn; else
// those that bound the limit from below first, under a generous bound, then the limit, then those
// that must exceed it (run with 1.5 x the limit, so that going over shows), then the rest.
class FolderGrading {
 public:
  FolderGrading(const SessionOptions& o, CaseRunner& runner, const SolutionFolder& f)
      : o_(o), runner_(runner), folder_(f) {
    s_.dir = o.dir;
    s_.cases = o.cases;
    s_.case_list = o.case_list.empty() ? numbered_cases(o.dir, o.cases) : o.case_list;
    s_.package = o.package;
    s_.lim = o.lim;
    s_.folder = true;
    s_.confinement = o.confinement;
    s_.time.from = o.time_given ? LimitFrom::given : LimitFrom::derived;
    if (!o.time_given) s_.time.resolution = o.resolution;
    for (const Solution& sol : f.solutions) {
      width_ = std::max(width_, columns(shown(sol.name)));
      rule_width_ = std::max(rule_width_, rule(sol.expectation).size());
    }
    progress_.solutions = f.solutions.size();
    progress_.cases = o.cases.size();
  }

  GradingOutcome run() {
    if (!o_.time_given && std::none_of(folder_.solutions.begin(), folder_.solutions.end(), lower_bound))
      return setup_error(
          "no solution that may not get TLE (accepted/, wrong_answer/, run_time_error/) to derive the time "
          "limit from (give --time-limit)");
    list_skipped();
    if (o_.package) say(validation_line(*o_.package, s_.case_list) + case_legend(s_.case_list));
    if (o_.time_given) {
      say(time_limit_line(s_));
      say(matrix_header(width_, rule_width_, column_heads(s_.case_list)));
      for (const Solution& sol : folder_.solutions) {
        SolutionRecord r;
        if (Outcome e = grade_one(sol, limits_for(s_.lim, sol.expectation, o_.tle_factor), r); !e.done())
          return ended(e);
        finish_row(std::move(r), sol);
      }
    } else {
      for (const Solution& sol : folder_.solutions) {
        if (!lower_bound(sol)) continue;
        SolutionRecord r;
        if (Outcome e = grade_one(sol, first_pass_limits(o_.lim), r); !e.done()) return ended(e);
        s_.solutions.push_back(std::move(r));
        first_pass_line(s_.solutions.back());
      }
      const auto limit = limit_from_first_pass(s_.solutions, o_.resolution, o_.ac_factor);
      if (const NoLimit* none = std::get_if<NoLimit>(&limit)) return no_first_pass_limit(*none);
      s_.time = std::get<DerivedLimit>(limit).time;
      s_.time.tle_factor = o_.tle_factor;
      s_.lim.seconds = std::get<DerivedLimit>(limit).seconds;
      say(time_limit_line(s_));
      say(matrix_header(width_, rule_width_, column_heads(s_.case_list)));
      for (SolutionRecord& r : s_.solutions) {
        judge_again(r.cases, s_.lim);
        sum_up(r, false);
        print_row(r);
      }
      for (const Solution& sol : folder_.solutions) {
        if (!upper_bound(sol)) continue;
        SolutionRecord r;
        if (Outcome e = grade_one(sol, limits_for(s_.lim, sol.expectation, o_.tle_factor), r); !e.done())
          return ended(e);
        finish_row(std::move(r), sol);
        if (Error e = check_upper_bound(s_.solutions.back())) {
          todo_ = "give --time-limit, or move " + shown(s_.solutions.back().name) +
                  " out of time_limit_exceeded/, or give it use_for_time_limit: false in submissions.yaml";
          s_.solutions.back().outcome = {false, "no time limit: " + *e};
          return no_limit(*e);
        }
      }
      for (const Solution& sol : folder_.solutions) {
        if (lower_bound(sol) || upper_bound(sol)) continue;
        SolutionRecord r;
        if (Outcome e = grade_one(sol, limits_for(s_.lim, sol.expectation, o_.tle_factor), r); !e.done())
          return ended(e);
        finish_row(std::move(r), sol);
      }
    }
    progress_.erase();
    s_.summary = matrix_summary(s_);
    say(s_.summary);
    GradingOutcome g;
    g.not_as_expected = held_count(s_) != s_.solutions.size();
    g.session = std::move(s_);
    return g;
  }

 private:
  // A setup error of the folder: no report.
  GradingOutcome setup_error(const std::string& what) {
    GradingOutcome g = ended(Outcome::failed_with(what));
    g.with_report = false;
    return g;
  }

  // A grading stopped by a signal or the grader's own fault: the report (for a fault) holds
  // what was graded before it.
  GradingOutcome ended(const Outcome& why) {
    progress_.erase();
    GradingOutcome g;
    g.end = why;
    g.session = std::move(s_);
    return g;
  }

  // The first pass gives no limit: its rows are shown, not judged, and reported, with why and
  // what to do; a setup error, with the report.
  GradingOutcome no_first_pass_limit(const NoLimit& none) {
    progress_.erase();
    s_.lim = first_pass_limits(o_.lim);
    say("no time limit derived; the first pass, under " + std::to_string(static_cast<int>(GENEROUS)) +
        " s:\n");
    say(matrix_header(width_, rule_width_, column_heads(s_.case_list)));
    for (SolutionRecord& r : s_.solutions) {
      sum_up(r, false);
      if (none.stopped && r.name == *none.stopped)
        r.outcome = {false, "no time limit: " + none.why};
      else if (!r.build || !r.build->failure)
        r.outcome = {false, "not judged: no time limit"};
      print_row(r);
    }
    todo_ = none.advice;
    return no_limit(none.why);
  }

  // The limit could not be derived or kept: what ran is reported, with why and what to do.
  GradingOutcome no_limit(const std::string& why) {
    GradingOutcome g = ended(Outcome::failed_with(why));
    g.advice = todo_;
    return g;
  }

  // A solution that must exceed the limit and ran within it on every case: no limit keeps both
  // bounds, since every smaller one breaks a lower bound.
  Error check_upper_bound(const SolutionRecord& r) const {
    if (r.cases.empty()) return std::nullopt;  // it could not run
    for (const CaseResult& c : r.cases)
      if (over_time(c.figures, s_.lim)) return std::nullopt;
    return formatted(
        "no time limit fits: %s must exceed it, and its slowest case, %s, took %.2f s, under %.1f s (the "
        "least limit that the lower bounds allow)",
        shown(r.name).c_str(), slowest_label_of(r).c_str(), r.slowest, s_.lim.seconds);
  }

  // A line as each solution of the first pass ends, before the limit is known (its row comes
  // once it is): "first pass: accepted/direct, slowest .49, 0.19 s".
  void first_pass_line(const SolutionRecord& r) {
    std::string line = "first pass: " + shown(r.name) + ", ";
    if (r.cases.empty()) {
      line += r.outcome.text;
    } else {
      line += formatted("slowest %s, %.2f s", slowest_label_of(r).c_str(), r.slowest);
    }
    progress_.erase();
    say(line + "\n");
    progress_.show();
  }

  void list_skipped() {
    for (const auto& [name, why] : folder_.skipped)
      say("skipped " + shown(name) + ": " + why + "\n");
  }

  void count_case(const CaseResult&) {
    ++progress_.cases_done;
    progress_.show();
  }

  // Runs one solution under lim into r (a new record). Not done: stopped by a signal, or the
  // grader's own fault, after which nothing can be trusted.
  Outcome grade_one(const Solution& sol, const Limits& lim, SolutionRecord& r) {
    r.name = sol.name;
    r.expectation = sol.expectation;
    r.wall_bound = lim.stop_wall();
    r.cpu_bound = lim.stop_cpu();
    r.build = sol.build;
    if (sol.build && sol.build->failure) {  // nothing to run
      progress_.cases_done += o_.cases.size();
      ++progress_.done;
      sum_up(r, false);
      return {};
    }
    progress_.running = sol.name;
    progress_.show();
    const ProgramRuns g =
        run_program(runner_, sol.program, o_, lim, r, [this](const CaseResult& c) { count_case(c); });
    if (g.end.signal() != 0) return g.end;
    if (g.end.error())
      return Outcome::failed_with("cannot run '" + escaped(sol.name) + "': " + *g.end.error());
    if (g.cannot_start) {
      r.start_error = g.cannot_start;
      r.cases.clear();
    }
    ++progress_.done;
    sum_up(r, false);
    return {};
  }

  // Sums up a record graded under the limit, with its flags, prints its row and keeps it.
  const SolutionRecord& finish_row(SolutionRecord r, const Solution& sol) {
    sum_up(r, sol.expectation.must_tle());
    if (o_.time_given && !r.cases.empty() && !sol.expectation.may_tle() && r.slowest * 2 > s_.lim.seconds) {
      r.warnings.push_back(
          formatted("slowest %s, %.2f s, within 2 × of the limit", slowest_label_of(r).c_str(), r.slowest));
    }
    print_row(r);
    s_.solutions.push_back(std::move(r));
    return s_.solutions.back();
  }

  void print_row(const SolutionRecord& r) {
    progress_.erase();
    say(matrix_row(r, o_.cases, width_, rule_width_, colour_) + matrix_why(r));
    progress_.show();
  }

  const SessionOptions& o_;
  CaseRunner& runner_;
  const SolutionFolder& folder_;
  GradingRecord s_;
  std::size_t width_ = 8, rule_width_ = 9;
  Progress progress_;
  // Colours only where standard output is a terminal, and not when NO_COLOR is set and not empty.
  const bool colour_ =
      isatty(STDOUT_FILENO) == 1 && (std::getenv("NO_COLOR") == nullptr || *std::getenv("NO_COLOR") == '\0');
  std::string todo_;  // what to do when the limit cannot be derived or kept
};

}  // namespace

GradingOutcome grade_single(const SessionOptions& o, CaseRunner& runner, const Program& p,
                            const std::optional<BuildNote>& build) {
  GradingOutcome graded;
  GradingRecord& s = graded.session;
  s.dir = o.dir;
  s.cases = o.cases;
  s.case_list = o.case_list.empty() ? numbered_cases(o.dir, o.cases) : o.case_list;
  s.package = o.package;
  s.lim = o.lim;
  s.confinement = o.confinement;
  s.time.from = o.time_given ? LimitFrom::given : LimitFrom::fallback;
  SolutionRecord r;
  r.command = o.command.empty() ? p.argv : o.command;
  r.name = r.command[0];
  for (std::size_t k = 1; k < r.command.size(); ++k)
    r.name += " " + r.command[k];
  r.wall_bound = o.lim.stop_wall();
  r.cpu_bound = o.lim.stop_cpu();
  r.build = build;
  if (build && build->failure) {  // nothing to run: the compiler's errors are the result
    sum_up(r, false);
    s.solutions.push_back(r);
    say(shown(r.name) + ": compile error\n" + matrix_why(r));
    graded.not_as_expected = true;
    return graded;
  }
  int passed = 0;  // the verdict lines themselves show the progress
  const ProgramRuns g = run_program(runner, p, o, o.lim, r, [&passed](const CaseResult& c) {
    say(verdict_line(c));
    passed += c.judgement.verdict == Verdict::ok;
  });
  if (g.end.signal() != 0) {
    graded.end = g.end;
    return graded;
  }
  if (g.cannot_start || g.end.error()) {  // the program's own failure, or the grader's: either way no grading
    graded.end = Outcome::failed_with("cannot run '" + escaped(r.command[0]) +
                                      "': " + (g.cannot_start ? g.cannot_start->why : *g.end.error()));
    r.start_error = g.cannot_start;
    r.cases.clear();
    sum_up(r, false);
    s.solutions.push_back(r);
    return graded;
  }
  sum_up(r, false);
  r.outcome = {passed == static_cast<int>(r.cases.size()),
               std::to_string(passed) + " of " + std::to_string(r.cases.size()) + " cases OK"};
  s.summary = single_summary(r, passed);
  s.solutions.push_back(r);
  say(s.summary);
  graded.not_as_expected = !r.outcome.held;
  return graded;
}

GradingOutcome grade_folder(const SessionOptions& o, CaseRunner& runner, const SolutionFolder& f) {
  return FolderGrading(o, runner, f).run();
}
