// The cases to check run again in one grade (each a run of its own, -j at a time); their results
// come back in any order and are matched by case number.
#include "kill_check.h"

#include <cassert>
#include <map>

#include "sanitizer_report.h"

namespace {

// The kind of a run's sanitizer report, "" for a run that is OK or reported nothing.
std::string reported(const CaseResult& c) {
  // An OK run counts as reporting nothing whatever its stderr holds, so text there that looks like
  // a report cannot make a kill.
  return c.judgement.verdict == Verdict::ok ? "" : sanitizer_kind(c.stderr_tail);
}

// The cases numbered `again` run once more: each one's result by number. Not done: as check_kills.
Outcome second_runs(CaseRunner& runner, const Program& p, const std::string& dir,
                    const std::vector<int>& again, const Limits& lim, std::map<int, CaseResult>& second) {
  // With nothing to repeat no run is started and second stays as it was, which the caller reads as
  // no case ruled on.
  if (again.empty()) return {};
  const ProgramRuns g =
      runner.grade(p, dir, again, lim, [&second](const CaseResult& c) { second.emplace(c.number, c); });
  // The signal is tested before the errors, so an interrupted grade is returned as the signal
  // itself and not as a failure to run the mutant.
  if (g.end.signal() != 0) return g.end;
  if (g.cannot_start || g.end.error())
    return Outcome::failed_with("cannot run a mutant again: " +
                                (g.cannot_start ? g.cannot_start->why : *g.end.error()));
  // Once this loop passes, every number asked for has an entry, so a caller may take a missing
  // entry to mean that the case was not selected.
  for (const int number : again)
    if (second.count(number) == 0) return Outcome::failed_with("a mutant's second run was not handed back");
  return {};
}

}  // namespace

Outcome check_kills(CaseRunner& runner, const Program& p, const std::string& dir,
                    const std::vector<CaseResult>& original, const std::vector<CaseResult>& first,
                    const Limits& lim, std::vector<KillRuling>& rulings) {
  assert(original.size() == first.size());
  rulings.assign(first.size(), KillRuling{});
  std::vector<int> again;
  for (std::size_t c = 0; c < first.size(); ++c) {
    assert(original[c].number == first[c].number);
    // With original OK, OK, TLE and first WA, OK, WA, only the first case is run again; the other
    // two keep the default ruling set above.
    if (original[c].judgement.verdict == Verdict::ok && first[c].judgement.verdict != Verdict::ok)
      again.push_back(first[c].number);
  }
  if (again.empty()) return {};
  // Results arrive in any order, so they are kept by case number and matched back to their index
  // in first below.
  std::map<int, CaseResult> second;
  const ProgramRuns g =
      runner.grade(p, dir, again, lim, [&second](const CaseResult& c) { second.emplace(c.number, c); });
  if (g.end.signal() != 0) return g.end;
  if (g.cannot_start || g.end.error())
    return Outcome::failed_with("cannot run a mutant again: " +
                                (g.cannot_start ? g.cannot_start->why : *g.end.error()));
  for (std::size_t c = 0; c < first.size(); ++c) {
    const auto it = second.find(first[c].number);
    // The same test that chose the cases to repeat; a case it lets through must have a second run,
    // so its absence is an error and not a survival.
    if (original[c].judgement.verdict != Verdict::ok || first[c].judgement.verdict == Verdict::ok) continue;
    if (it == second.end()) return Outcome::failed_with("a mutant's second run was not handed back");
    rulings[c] = rule_kill(original[c].figures, first[c], it->second, lim);
    if (rulings[c].call == KillCall::failed)  // FAIL is the grader's, as on a first run
      return Outcome::failed_with("the grader could not judge a mutant's second run: " + rulings[c].detail);
  }
  return {};
}

Outcome check_sanitizer_kills(CaseRunner& runner, const Program& p, const std::string& dir,
                              const std::vector<CaseResult>& original, const std::vector<CaseResult>& first,
                              const Limits& lim, std::vector<KillRuling>& rulings) {
  assert(original.size() == first.size());
  rulings.assign(first.size(), KillRuling{});
  std::vector<int> again;
  for (std::size_t c = 0; c < first.size(); ++c) {
    assert(original[c].number == first[c].number);
    // A first run that failed without a sanitizer report is not repeated and keeps its default
    // ruling.
    if (original[c].judgement.verdict == Verdict::ok && !reported(first[c]).empty())
      again.push_back(first[c].number);
  }
  std::map<int, CaseResult> second;
  if (Outcome e = second_runs(runner, p, dir, again, lim, second); !e.done()) return e;
  for (std::size_t c = 0; c < first.size(); ++c) {
    const auto it = second.find(first[c].number);
    if (it == second.end()) continue;
    // The kinds are compared, not the full reports. A first run always reports something here, so
    // a second run that is OK or silent gives "" and the ruling is unsteady.
    const bool same = reported(it->second) == reported(first[c]);
    rulings[c] = {same ? KillCall::killed : KillCall::unsteady, first[c].judgement.verdict,
                  same ? sanitizer_report(first[c].stderr_tail)
                       : "the sanitizer build reported " + reported(first[c]) + " on one run and " +
                             (reported(it->second).empty() ? "nothing" : reported(it->second)) +
                             " on the other"};
    // When sanitizer_report extracts no text from the stderr tail, the kind stands in, so a ruling
    // made here has a detail.
    if (rulings[c].detail.empty()) rulings[c].detail = reported(first[c]);
  }
  return {};
}
