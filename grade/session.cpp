// Both sessions run their commands through grade_command and keep every case's result. A folder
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
#include <functional>

#include "case_names.h"
#include "matrix.h"
#include "report.h"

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
                 solutions * 10, running.c_str());
    std::fflush(stderr);
  }
  void erase() const {
    if (on) std::fputs("\r\033[K", stderr);
  }
};

// Runs one solution on every case, calling on_case as each ends; its cases end up in case order.
// False (with error set) when it could not be run; a signal that ends the grader ends it here,
// after the progress line (if any) is erased.
bool run_solution(const std::string& exe, const std::vector<std::string>& argv, const SessionOptions& o,
                  const Limits& lim, SolutionRecord& s, const Progress& progress,
                  const std::function<void(const CaseResult&)>& on_case, std::string& error) {
  const Grading g = grade_command(exe, argv, o.dir, lim, o.jobs, [&](const CaseResult& c) {
    s.cases.push_back(c);
    on_case(c);
  });
  if (g.signal != 0) {
    progress.erase();
    raise_again(g.signal);
  }
  error = g.error;
  std::sort(s.cases.begin(), s.cases.end(),
            [](const CaseResult& a, const CaseResult& b) { return a.t < b.t; });
  return error.empty();
}

// Fills in the record's figures, flags and outcome from its judged cases. With close_flags, a TLE
// that ended on its own (over the limit, under the bound it ran with) is flagged.
void sum_up(SolutionRecord& s, bool close_flags) {
  s.close.assign(s.cases.size(), false);
  s.slowest = -1;
  s.peak = 0;
  std::vector<std::pair<int, std::string>> verdicts;
  for (std::size_t k = 0; k < s.cases.size(); ++k) {
    const CaseResult& c = s.cases[k];
    if (c.run.cpu > s.slowest) {
      s.slowest = c.run.cpu;
      s.slowest_case = c.t;
    }
    s.peak = std::max(s.peak, c.run.peak);
    s.close[k] = close_flags && c.v.word == "TLE" && c.run.stop != Run::time;
    if (s.close[k]) {
      char w[96];
      std::snprintf(w, sizeof w, "%s close to the limit, %.2f s", cases::label(c.t).c_str(), c.run.cpu);
      s.warnings.push_back(w);
    }
    verdicts.emplace_back(c.t, c.v.word);
  }
  if (s.e != nullptr) s.outcome = check_expectation(*s.e, verdicts);
}

bool any_fail(const Session& s) {
  for (const SolutionRecord& r : s.solutions)
    for (const CaseResult& c : r.cases)
      if (c.v.word == "FAIL") return true;
  return false;
}

// Writes the JSON report when asked for; false (with the message printed) when it cannot.
bool report(const SessionOptions& o, const Session& s) {
  if (o.report.empty()) return true;
  const std::string error = write_report(o.report, s);
  if (error.empty()) return true;
  std::fprintf(stderr, "grade_case: %s\n", error.c_str());
  return false;
}

bool written() {
  if (write_errno == 0) return true;
  std::fprintf(stderr, "grade_case: cannot write standard output: %s\n", std::strerror(write_errno));
  return false;
}

}  // namespace

double derived_limit(double slowest) {
  return std::max(0.1, std::ceil(slowest * 2 * 10 - 1e-9) / 10);
}

int grade_single(const SessionOptions& o, const std::string& exe, const std::vector<std::string>& command) {
  Session s;
  s.dir = o.dir;
  s.lim = o.lim;
  s.time.seconds = o.lim.seconds;
  s.time.how = o.time_given ? "given" : "default";
  SolutionRecord r;
  r.name = command[0];
  for (std::size_t k = 1; k < command.size(); ++k)
    r.name += " " + command[k];
  int passed = 0;
  Progress none;
  none.on = false;  // the verdict lines themselves show the progress
  std::string error;
  const bool ran = run_solution(
      exe, command, o, o.lim, r, none,
      [&](const CaseResult& c) {
        const std::string detail = c.v.detail.empty() ? "" : "   " + c.v.detail;
        char line[512];
        std::snprintf(line, sizeof line, "%s  %-3s %6.2f s %7.1f MiB%s\n", cases::label(c.t).c_str(),
                      c.v.word.c_str(), c.run.cpu, static_cast<double>(c.run.peak) / 1048576.0,
                      detail.c_str());
        say(line);
        passed += c.v.word == "OK";
      },
      error);
  if (!ran) {
    std::fprintf(stderr, "grade_case: cannot run '%s': %s\n", command[0].c_str(), error.c_str());
    return 2;
  }
  sum_up(r, false);
  s.solutions.push_back(r);
  char summary[160];
  std::snprintf(summary, sizeof summary, "%d of %zu cases OK; slowest %s, %.2f s\n", passed, r.cases.size(),
                cases::label(r.slowest_case).c_str(), r.slowest);
  say(summary);
  const bool ok = report(o, s) && written();
  if (!ok || any_fail(s)) return 2;
  return passed == static_cast<int>(r.cases.size()) ? 0 : 1;
}

int grade_folder(const SessionOptions& o, const SolutionFolder& f) {
  Session s;
  s.dir = o.dir;
  s.lim = o.lim;
  s.time.seconds = o.lim.seconds;
  s.time.how = o.time_given ? "given" : "derived";
  std::size_t width = 8;
  bool have_accepted = false;
  for (const Solution& sol : f.solutions) {
    width = std::max(width, sol.name.size());
    have_accepted = have_accepted || std::string(sol.e->folder) == "accepted";
  }
  if (!o.time_given && !have_accepted) {
    std::fprintf(stderr,
                 "grade_case: no accepted/ solution to derive the time limit from (give --time-limit)\n");
    return 2;
  }
  if (!f.skipped.empty()) {
    std::string line = "skipped (not executable):";
    for (const std::string& n : f.skipped)
      line += " " + n;
    say(line + "\n");
  }
  Progress progress;
  progress.solutions = f.solutions.size();
  auto run = [&](const Solution& sol, const Limits& lim, SolutionRecord& r) {
    r.name = sol.name;
    r.e = sol.e;
    progress.running = sol.name;
    progress.show();
    std::string error;
    const auto count = [&](const CaseResult&) {
      ++progress.cases_done;
      progress.show();
    };
    if (!run_solution(sol.file, {sol.file}, o, lim, r, progress, count, error)) {
      progress.erase();
      std::fprintf(stderr, "grade_case: cannot run '%s': %s\n", sol.name.c_str(), error.c_str());
      return false;
    }
    ++progress.done;
    return true;
  };
  auto print_row = [&](const SolutionRecord& r) {
    progress.erase();
    say(matrix_row(r, width));
    progress.show();
  };

  // accepted/ first: the time limit may come from them.
  Limits lim = o.lim;
  if (!o.time_given) lim.seconds = GENEROUS;
  for (const Solution& sol : f.solutions) {
    if (std::string(sol.e->folder) != "accepted") continue;
    SolutionRecord r;
    if (!run(sol, lim, r)) return 2;
    sum_up(r, false);
    if (r.slowest > s.time.from_cpu || s.time.from.empty()) {
      s.time.from = sol.name.substr(sol.name.find('/') + 1);
      s.time.from_case = r.slowest_case;
      s.time.from_cpu = r.slowest;
    }
    s.solutions.push_back(r);
  }
  if (!o.time_given) {
    s.time.seconds = derived_limit(s.time.from_cpu);
    s.lim.seconds = s.time.seconds;
  }
  progress.erase();
  say(time_limit_line(s.time));
  say(matrix_header(width));
  for (SolutionRecord& r : s.solutions) {  // judged again under the limit now known
    for (CaseResult& c : r.cases) {
      const Verdict v = judge_run(c.run, s.lim);
      if (!v.word.empty()) c.v = v;
    }
    r.warnings.clear();
    sum_up(r, false);
    if (o.time_given && r.slowest * 2 > s.lim.seconds) {
      char w[96];
      std::snprintf(w, sizeof w, "slowest %s, %.2f s, within 2 × of the limit",
                    cases::label(r.slowest_case).c_str(), r.slowest);
      r.warnings.push_back(w);
    }
    print_row(r);
  }
  for (const Solution& sol : f.solutions) {
    if (std::string(sol.e->folder) == "accepted") continue;
    const bool tle = std::string(sol.e->folder) == "time_limit_exceeded";
    Limits run_lim = s.lim;
    if (tle) run_lim.grace = TLE_BOUND;
    SolutionRecord r;
    if (!run(sol, run_lim, r)) return 2;
    sum_up(r, tle);
    s.solutions.push_back(r);
    print_row(r);
  }
  progress.erase();
  say(matrix_summary(s));
  const bool ok = report(o, s) && written();
  if (!ok || any_fail(s)) return 2;
  for (const SolutionRecord& r : s.solutions)
    if (!r.outcome.held) return 1;
  return 0;
}
