// A CaseRunner that runs nothing: it hands back figures of the test's own, as a real run of them
// would end (stopped at the bound it ran with, its output compared), per case number or from the
// case's input text and how many times the program ran on it before. The sessions' rules (the
// derived limit, the re-judge, a kill ruled on two runs, the hunt's order) are seen through it
// without a process.
#pragma once

#include <signal.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "case_names.h"
#include "case_runner.h"
#include "verdict.h"

// What a fake program does on one case.
struct FakeCase {
  FakeCase() = default;
  FakeCase(double cpu_, double wall_, bool wrong_ = false, int exit_code_ = 0, std::string err_ = "")
      : cpu(cpu_), wall(wall_), wrong(wrong_), exit_code(exit_code_), err(std::move(err_)) {}
  double cpu = 0.1;
  double wall = 0.2;
  bool wrong = false;  // its output differs from the answer's first line (WA), else it is right
  int exit_code = 0;   // not 0: it exits so (RE), with `err` as its standard error
  std::string err;
};

// A program of the fake: its figures per case (the default for any other), or a way of not
// running to the end.
struct FakeProgram {
  std::map<int, FakeCase> cases;
  bool cannot_start = false;
  int signal_after = -1;  // >= 0: an ending signal arrives after that many cases
  // When set, what it does on a case from the case's input text and how many times before it ran
  // on that text (0 the first time); the map and the default are for the others.
  std::function<std::optional<FakeCase>(const std::string& input, int before)> on_input;
};

class FakeRunner : public CaseRunner {
 public:
  std::map<std::string, FakeProgram> programs;  // by exe
  struct Call {
    std::string exe;
    Limits lim;
  };
  std::vector<Call> calls;         // every grade asked for, in order
  std::function<void()> on_grade;  // called at every grade asked for, before it runs

  std::map<std::string, std::vector<std::string>> inputs;  // by exe: the inputs on_input saw, in order

  ProgramRuns run_cases(const Program& p, const std::vector<TestCase>& cases, const Limits& lim,
                        const std::function<void(const CaseResult&)>& done) override {
    calls.push_back({p.exe, lim});
    if (on_grade) on_grade();
    const FakeProgram& f = programs[p.exe];
    ProgramRuns runs;
    if (f.cannot_start) {
      runs.cannot_start = SolutionFailure{"Exec format error"};
      return runs;
    }
    int handed = 0;
    for (const TestCase& t : cases) {
      const int number = t.number;
      if (handed == f.signal_after) {
        runs.end = Outcome::stopped_by(SIGTERM);
        return runs;
      }
      const auto it = f.cases.find(number);
      FakeCase fc = it == f.cases.end() ? FakeCase{} : it->second;
      if (f.on_input) {
        const std::string input = read_input_text(t.input);
        inputs[p.exe].push_back(input);
        if (const std::optional<FakeCase> by = f.on_input(input, runs_on[{p.exe, input}]++)) fc = *by;
      }
      CaseResult c;
      c.number = number;
      c.label = t.label;
      c.figures.exited = true;
      c.figures.cpu = fc.cpu;
      c.figures.wall = fc.wall;
      if (fc.cpu > lim.stop_cpu()) {  // the runner stops it at its bound
        c.figures.stop = Stop::time;
        c.figures.cpu = lim.stop_cpu();
        c.figures.exited = false;
        c.figures.code = SIGKILL;
      }
      c.figures.code = c.figures.exited ? fc.exit_code : c.figures.code;
      c.stderr_tail = fc.err;
      c.judgement = judge_case(c, lim);
      if (c.judgement.verdict == Verdict::none) {  // its output decides
        c.output =
            fc.wrong ? Judgement{Verdict::wa, "line 1: read '0', expected '1'"} : Judgement{Verdict::ok, ""};
        if (fc.wrong) c.diff = Difference{1, "'0'", "'1'"};
        c.judgement = judge_case(c, lim);
      }
      done(c);
      ++handed;
    }
    return runs;
  }

  // No child of the fake's is ever started on it.
  Supervisor& supervisor() override { return supervisor_; }

  // The limits the calls for exe ran under.
  std::vector<Limits> limits_of(const std::string& exe) const {
    std::vector<Limits> out;
    for (const Call& c : calls)
      if (c.exe == exe) out.push_back(c.lim);
    return out;
  }

 private:
  sigset_t none_ = [] {
    sigset_t s;
    sigemptyset(&s);
    return s;
  }();
  Supervisor supervisor_{none_, 1, false};
  std::map<std::pair<std::string, std::string>, int> runs_on;  // (exe, input) -> runs so far

  static std::string read_input_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};
