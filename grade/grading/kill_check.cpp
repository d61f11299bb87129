// The cases to check run again in one grade (each a run of its own, -j at a time); their results
// come back in any order and are matched by case number.
#include "kill_check.h"

#include <cassert>
#include <map>

Outcome check_kills(CaseRunner& runner, const Program& p, const std::string& dir,
                    const std::vector<CaseResult>& original, const std::vector<CaseResult>& first,
                    const Limits& lim, std::vector<KillRuling>& rulings) {
  assert(original.size() == first.size());
  rulings.assign(first.size(), KillRuling{});
  std::vector<int> again;
  for (std::size_t c = 0; c < first.size(); ++c) {
    assert(original[c].number == first[c].number);
    if (original[c].judgement.verdict == Verdict::ok && first[c].judgement.verdict != Verdict::ok)
      again.push_back(first[c].number);
  }
  if (again.empty()) return {};
  std::map<int, CaseResult> second;
  const ProgramRuns g =
      runner.grade(p, dir, again, lim, [&second](const CaseResult& c) { second.emplace(c.number, c); });
  if (g.end.signal() != 0) return g.end;
  if (g.cannot_start || g.end.error())
    return Outcome::failed_with("cannot run a mutant again: " +
                                (g.cannot_start ? g.cannot_start->why : *g.end.error()));
  for (std::size_t c = 0; c < first.size(); ++c) {
    const auto it = second.find(first[c].number);
    if (original[c].judgement.verdict != Verdict::ok || first[c].judgement.verdict == Verdict::ok) continue;
    if (it == second.end()) return Outcome::failed_with("a mutant's second run was not handed back");
    rulings[c] = rule_kill(original[c].figures, first[c], it->second, lim);
    if (rulings[c].call == KillCall::failed)  // FAIL is the grader's, as on a first run
      return Outcome::failed_with("the grader could not judge a mutant's second run: " + rulings[c].detail);
  }
  return {};
}
