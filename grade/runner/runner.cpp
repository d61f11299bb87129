// One round of the grading: start runs up to N on the supervisor, let it poll them for a round,
// hand the finished ones to the comparing thread, report the judged ones.
#include "runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>

#include "case_files.h"
#include "case_names.h"
#include "compare.h"
#include "output_validator.h"
#include "printable.h"
#include "verdict.h"

Runner::Runner(int jobs) : jobs_(jobs) {
  assert(jobs >= 1);
}

Runner::~Runner() {
  if (supervisor_ != nullptr) supervisor_->stop_all();
}

Error Runner::prepare(const SandboxWish& wish) {
  assert(sandbox_ == nullptr);
  SandboxWish w = wish;
  w.slots = jobs_;  // a run user for each run going at once
  if (Error e = Sandbox::build(w, sandbox_)) return e;
  supervisor_ = std::make_unique<Supervisor>(sandbox_->held(), jobs_, geteuid() == 0);
  return std::nullopt;
}

ConfinementReport Runner::report() const {
  ConfinementReport k = sandbox_->report();
  k.realtime_polls = supervisor_ != nullptr && supervisor_->realtime_allowed();
  return k;
}

ProgramRuns Runner::run_cases(const Program& p, const std::vector<TestCase>& numbers, const Limits& lim,
                              const std::function<void(const CaseResult&)>& done) {
  assert(sandbox_ != nullptr && !numbers.empty() && supervisor_->idle());
  std::map<int, const TestCase*> by_number;  // each run knows its case by number
  for (const TestCase& t : numbers)
    by_number[t.number] = &t;
  assert(by_number.size() == numbers.size());
  Supervisor& sup = *supervisor_;
  sup.update_priority();  // before the first run starts: its setup is the grader's too
  ProgramRuns g;
  std::size_t at = 0;
  while (at < numbers.size() || !sup.idle() || comparing_.pending() > 0) {
    // Runs are started until the slots are full, or until the runs going are due a measure.
    const auto started_from = Supervisor::Clock::now();
    for (std::optional<int> slot;
         at < numbers.size() && (slot = sup.free_slot()) && !sup.measure_due(started_from);) {
      const TestCase& t = numbers[at++];
      const int next = t.number;
      int in = -1;
      if (const Error e = open_case_file(t.input, t.input, in)) {
        CaseResult c;  // swapped since the check before the grading: the grader's failure
        c.number = next;
        c.label = t.label;
        c.output = Judgement{Verdict::fail, *e};
        c.judgement = judge_case(c, lim);
        done(c);
        continue;
      }
      std::unique_ptr<Run> r = Run::make(*sandbox_, groups_);
      if (Error e = r->start(next, p, in, lim, *slot)) {
        g.end = Outcome::failed_with(std::move(*e));
        return abandon(g);
      }
      if (r->start_failure()) {
        g.cannot_start = r->start_failure();
        return abandon(g);
      }
      sup.add(std::move(r), *slot, static_cast<std::size_t>(next));
    }
    if (const int sig = sup.round(); sig != 0) {
      g.end = Outcome::stopped_by(sig);
      return g;  // every run stopped and reaped
    }
    for (Supervisor::Ended& e : sup.take_ended()) {
      if (const auto* v = dynamic_cast<ValidatorRun*>(e.child.get())) {
        CaseResult c = v->judged();
        c.judgement = judge_case(c, lim);
        done(c);
        continue;
      }
      assert(dynamic_cast<Run*>(e.child.get()) != nullptr);  // the runner adds runs and validators only
      Run& r = static_cast<Run&>(*e.child);
      finish(r, *by_number.at(r.case_number()), lim, done);
    }
    for (CaseResult& c : comparing_.take()) {
      c.judgement = judge_case(c, lim);
      done(c);
    }
  }
  return g;
}

void Runner::finish(Run& r, const TestCase& t, const Limits& lim,
                    const std::function<void(const CaseResult&)>& done) {
  CaseResult c;
  c.number = r.case_number();
  c.label = t.label;
  c.figures = r.figures();
  std::string first, tail;
  r.standard_error(first, tail);
  c.stderr_first = shown(first);
  c.stderr_tail = tail;  // as it is, escaped only by its printer
  c.judgement = judge_case(c, lim);
  const int fd = r.take_output();
  if (c.judgement.verdict != Verdict::none) {
    close(fd);
    done(c);
    return;
  }
  const OutputCheck& check = checks_.of(c.number);
  if (check.kind == CheckKind::custom)
    start_validator(std::move(c), fd, t, lim, done);
  else
    comparing_.submit(std::move(c), fd, t.answer, check);
}

void Runner::set_checks(CaseChecks checks, std::optional<ValidatorSetup> validator) {
  assert(supervisor_ == nullptr || supervisor_->idle());
  checks_ = std::move(checks);
  validator_ = std::move(validator);
}

void Runner::start_validator(CaseResult c, int fd, const TestCase& tc, const Limits& lim,
                             const std::function<void(const CaseResult&)>& done) {
  assert(validator_.has_value());
  const std::optional<int> slot = supervisor_->free_slot();
  assert(slot.has_value());  // the run that ended left its slot
  const int t = c.number;
  CaseResult kept = c;
  std::unique_ptr<ValidatorRun> v;
  if (Error e = ValidatorRun::start(*validator_, std::move(c), fd, tc.input, tc.answer, checks_.of(t).words,
                                    &groups_, v)) {
    kept.output = Judgement{Verdict::fail, *e};
    kept.judgement = judge_case(kept, lim);
    done(kept);
    return;
  }
  supervisor_->add(std::move(v), *slot, static_cast<std::size_t>(t));
}

ProgramRuns Runner::abandon(const ProgramRuns& g) {
  supervisor_->stop_all();  // each run killed and reaped
  while (comparing_.pending() > 0) {
    comparing_.take();
    usleep(1000);
  }
  return g;
}
