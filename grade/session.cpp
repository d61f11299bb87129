// Both sessions run their programs through the runner and keep every case's result. A folder
// runs accepted/ first: with no --time-limit, under a generous bound, from which the limit is
// derived; its cases are then judged again under that limit (the policy is a pure function, so
// this changes nothing that the run's figures do not). time_limit_exceeded/ runs with its bound
// at 1.5 × the limit, so that a case over the limit but under the bound is seen to end.
#include "session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "case_names.h"
#include "expectations.h"
#include "matrix.h"
#include "printable.h"
#include "report.h"
#include "verdict.h"

namespace {

constexpr double GENEROUS = 10.0;  // seconds of CPU time for accepted/ when the limit is derived
constexpr double TLE_BOUND = 1.5;  // time_limit_exceeded/ runs are stopped at this x the limit

int write_errno = 0;  // of the first report line that could not be written

bool say(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return true;
  if (write_errno == 0) write_errno = errno;
  return false;
}

// The progress line on a terminal: solutions and cases done of all, the one running. It is
// written to standard error only when that is a terminal, and erased before every report line.
struct Progress {
  bool on = isatty(STDERR_FILENO) == 1;
  std::size_t solutions = 0, done = 0, cases_done = 0;
  std::string running;

  void show() const {
    if (!on) return;
    std::fprintf(stderr, "\r\033[K[%zu/%zu solutions, %zu/%zu cases] %s", done, solutions, cases_done,
                 solutions * 10, escaped(running).c_str());
    std::fflush(stderr);
  }
  void erase() const {
    if (on) std::fputs("\r\033[K", stderr);
  }
};

bool by_case(const CaseResult& a, const CaseResult& b) {
  return a.t < b.t;
}

// Fills in the record's figures, flags and outcome from its judged cases. With close_flags, a TLE
// that ended on its own (over the limit, under the bound it ran with) is flagged.
void sum_up(SolutionRecord& s, bool close_flags) {
  s.slowest = -1;
  s.peak = 0;
  std::vector<std::pair<int, Word>> verdicts;
  for (CaseResult& c : s.cases) {
    if (c.f.cpu > s.slowest) {
      s.slowest = c.f.cpu;
      s.slowest_case = c.t;
    }
    s.peak = std::max(s.peak, c.f.peak);
    c.close = close_flags && c.v.word == Word::tle && c.f.stop != Stop::time;
    if (c.close) {
      char w[96];
      std::snprintf(w, sizeof w, "%s close to the limit, %.2f s", cases::label(c.t).c_str(), c.f.cpu);
      s.warnings.push_back(w);
    }
    verdicts.emplace_back(c.t, c.v.word);
  }
  if (s.slowest < 0) s.slowest = 0;
  if (s.start_error) {
    s.outcome = {false, "cannot start: " + *s.start_error};
  } else if (s.e != nullptr) {
    s.outcome = check_expectation(*s.e, verdicts);
  }
}

bool any_fail(const Session& s) {
  for (const SolutionRecord& r : s.solutions) {
    if (r.start_error) return true;
    for (const CaseResult& c : r.cases)
      if (c.v.word == Word::fail) return true;
  }
  return false;
}

// Writes the JSON report when asked for; false (with the message printed) when it cannot.
bool report(const SessionOptions& o, const Session& s) {
  if (o.report.empty()) return true;
  const Error error = write_report(o.report, s);
  if (!error) return true;
  std::fprintf(stderr, "grade_case: %s\n", error->c_str());
  return false;
}

bool written() {
  if (write_errno == 0) return true;
  std::fprintf(stderr, "grade_case: cannot write standard output: %s\n", std::strerror(write_errno));
  return false;
}

// The exit status of a finished session: 2 when the report or standard output could not be
// written, a case got FAIL or a solution could not be started; else 1 when `failed`, 0.
int status_of(const SessionOptions& o, const Session& s, bool failed) {
  const bool ok = report(o, s) && written();
  if (!ok || any_fail(s)) return 2;
  return failed ? 1 : 0;
}

// Runs one program on every case and collects its cases in case order, calling on_case as each
// is judged. A signal that ends the grader ends it here, after the progress line is erased.
Runner::Grading run_program(Runner& runner, const Program& p, const std::string& dir, const Limits& lim,
                            SolutionRecord& s, const Progress& progress,
                            const std::function<void(const CaseResult&)>& on_case) {
  const Runner::Grading g = runner.grade(p, dir, lim, [&s, &on_case](const CaseResult& c) {
    s.cases.push_back(c);
    on_case(c);
  });
  if (g.signal != 0) {
    progress.erase();
    raise_again(g.signal);
  }
  std::sort(s.cases.begin(), s.cases.end(), by_case);
  return g;
}

// A folder of solutions, graded step by step: the checks, accepted/ and the limit, the rest.
class FolderGrading {
 public:
  FolderGrading(const SessionOptions& o, Runner& runner, const SolutionFolder& f)
      : o_(o), runner_(runner), f_(f) {
    s_.dir = o.dir;
    s_.lim = o.lim;
    s_.folder = true;
    s_.confinement = o.confinement;
    s_.time.from = o.time_given ? LimitFrom::given : LimitFrom::derived;
    for (const Solution& sol : f.solutions)
      width_ = std::max(width_, escaped(sol.name).size());
    progress_.solutions = f.solutions.size();
  }

  int run() {
    if (!o_.time_given && !has_accepted()) {
      std::fprintf(stderr,
                   "grade_case: no accepted/ solution to derive the time limit from (give --time-limit)\n");
      return 2;
    }
    list_skipped();
    run_accepted();
    print_accepted();
    run_others();
    progress_.erase();
    say(matrix_summary(s_));
    bool failed = false;
    for (const SolutionRecord& r : s_.solutions)
      failed = failed || !r.outcome.held;
    return status_of(o_, s_, failed);
  }

 private:
  bool has_accepted() const {
    return std::any_of(f_.solutions.begin(), f_.solutions.end(),
                       [](const Solution& sol) { return sol.e->kind == Kind::accepted; });
  }

  void list_skipped() {
    if (f_.skipped.empty()) return;
    std::string line = "skipped (not executable):";
    for (const std::string& n : f_.skipped)
      line += " " + escaped(n);
    say(line + "\n");
  }

  void count_case(const CaseResult&) {
    ++progress_.cases_done;
    progress_.show();
  }

  // Runs one solution under lim into a new record.
  SolutionRecord grade_one(const Solution& sol, const Limits& lim) {
    SolutionRecord r;
    r.name = sol.name;
    r.e = sol.e;
    progress_.running = sol.name;
    progress_.show();
    const Runner::Grading g = run_program(runner_, Program{sol.file, {sol.file}}, o_.dir, lim, r, progress_,
                                          [this](const CaseResult& c) { count_case(c); });
    if (g.fault) {  // the grader's own: nothing after it can be trusted
      progress_.erase();
      std::fprintf(stderr, "grade_case: cannot run '%s': %s\n", escaped(sol.name).c_str(), g.fault->c_str());
      std::exit(2);
    }
    if (g.start) {
      r.start_error = g.start;
      r.cases.clear();
    }
    ++progress_.done;
    return r;
  }

  void print_row(const SolutionRecord& r) {
    progress_.erase();
    say(matrix_row(r, width_));
    progress_.show();
  }

  // accepted/ first: the time limit may come from them.
  void run_accepted() {
    Limits lim = o_.lim;
    if (!o_.time_given) lim.seconds = GENEROUS;
    bool first = true;
    for (const Solution& sol : f_.solutions) {
      if (sol.e->kind != Kind::accepted) continue;
      SolutionRecord r = grade_one(sol, lim);
      sum_up(r, false);
      if (!r.start_error && (first || r.slowest > s_.time.cpu)) {
        s_.time.solution = sol.name.substr(sol.name.find('/') + 1);
        s_.time.t = r.slowest_case;
        s_.time.cpu = r.slowest;
        first = false;
      }
      s_.solutions.push_back(std::move(r));
    }
    if (!o_.time_given) s_.lim.seconds = derived_limit(s_.time.cpu);
  }

  // The accepted rows, judged again under the limit now known.
  void print_accepted() {
    progress_.erase();
    say(time_limit_line(s_));
    say(matrix_header(width_));
    for (SolutionRecord& r : s_.solutions) {
      for (CaseResult& c : r.cases) {
        const Verdict v = judge_run(c.f, s_.lim);
        if (v.word != Word::none) c.v = v;
      }
      r.warnings.clear();
      sum_up(r, false);
      if (o_.time_given && !r.start_error && r.slowest * 2 > s_.lim.seconds) {
        char w[96];
        std::snprintf(w, sizeof w, "slowest %s, %.2f s, within 2 × of the limit",
                      cases::label(r.slowest_case).c_str(), r.slowest);
        r.warnings.push_back(w);
      }
      print_row(r);
    }
  }

  void run_others() {
    for (const Solution& sol : f_.solutions) {
      if (sol.e->kind == Kind::accepted) continue;
      const bool tle = sol.e->kind == Kind::time_limit_exceeded;
      Limits lim = s_.lim;
      if (tle) lim.grace = TLE_BOUND;
      SolutionRecord r = grade_one(sol, lim);
      sum_up(r, tle);
      print_row(r);
      s_.solutions.push_back(std::move(r));
    }
  }

  const SessionOptions& o_;
  Runner& runner_;
  const SolutionFolder& f_;
  Session s_;
  std::size_t width_ = 8;
  Progress progress_;
};

}  // namespace

double derived_limit(double slowest) {
  return std::max(0.1, std::ceil(slowest * 2 * 10 - 1e-9) / 10);
}

int grade_single(const SessionOptions& o, Runner& runner, const Program& p) {
  Session s;
  s.dir = o.dir;
  s.lim = o.lim;
  s.confinement = o.confinement;
  s.time.from = o.time_given ? LimitFrom::given : LimitFrom::fallback;
  SolutionRecord r;
  r.name = p.argv[0];
  for (std::size_t k = 1; k < p.argv.size(); ++k)
    r.name += " " + p.argv[k];
  int passed = 0;
  Progress none;
  none.on = false;  // the verdict lines themselves show the progress
  const Runner::Grading g = run_program(runner, p, o.dir, o.lim, r, none, [&passed](const CaseResult& c) {
    say(verdict_line(c));
    passed += c.v.word == Word::ok;
  });
  if (g.start || g.fault) {
    std::fprintf(stderr, "grade_case: cannot run '%s': %s\n", escaped(p.argv[0]).c_str(),
                 g.start ? g.start->c_str() : g.fault->c_str());
    return 2;
  }
  sum_up(r, false);
  s.solutions.push_back(r);
  say(single_summary(r, passed));
  return status_of(o, s, passed != static_cast<int>(r.cases.size()));
}

int grade_folder(const SessionOptions& o, Runner& runner, const SolutionFolder& f) {
  return FolderGrading(o, runner, f).run();
}
