// Inputs are run in batches, written as cases 1 to B of the private folder (B a few times the
// runner's jobs, so that every job has work), first the original, then each survivor left, then
// each survivor again on the inputs it was not OK on. A shrinking try is a batch of one. Every
// batch is the next B inputs of the seed's sequence (fewer for the last one before the planned
// number), and a survivor's kill in a batch is the first input there ruled a kill: what the hunt
// finds depends only on the runs' results, never on when they came.
#include "hunt_session.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#include <map>

#include "case_names.h"
#include "hunt_cases.h"
#include "inputs.h"
#include "kill_check.h"
#include "kills.h"
#include "printable.h"
#include "scratch_folder.h"
#include "shrink.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long BATCH = 24;  // inputs run at once

HuntCase kept(const Case& c, const char* strategy, long index) {
  HuntCase k;
  k.strategy = strategy;
  k.index = index;
  k.n = c.n;
  k.m = c.m;
  k.q = c.q;
  k.input = hunt::input_text(c);
  k.answer = hunt::answer_text(c);
  return k;
}

// The slowest of the original's OK runs, CPU seconds.
double slowest_ok(const std::vector<CaseResult>& base) {
  double top = 0;
  for (const CaseResult& c : base)
    if (c.judgement.verdict == Verdict::ok) top = std::max(top, c.figures.cpu);
  return top;
}

// The private folder of the inputs and the runs on them.
class Hunter {
 public:
  Hunter(CaseRunner& runner, const Limits& lim) : runner_(runner), lim_(lim) {}

  // The private folder of the inputs: the grader's alone, removed when the hunt ends.
  Error open_folder() { return folder_.make(temp_parent(), "grade_case-hunt", 0700, "the hunt's inputs"); }

  // Writes the inputs (and their answers) as cases 1 to k.
  Outcome write(const std::vector<HuntCase>& cs) {
    for (std::size_t k = 0; k < cs.size(); ++k) {
      const int t = static_cast<int>(k) + 1;
      for (const auto& [path, text] : {std::pair{cases::input(folder_.path(), t), &cs[k].input},
                                       std::pair{cases::answer(folder_.path(), t), &cs[k].answer}})
        if (!write_synced(path, *text))
          return Outcome::failed_with("cannot write " + escaped(path) + ": " + std::strerror(errno));
    }
    return {};
  }

  // Runs the original on cases 1 to k: each one's result, in case order.
  Outcome run_original(const Program& p, std::size_t k, std::vector<CaseResult>& out) {
    return run(p, k, lim_, out);
  }

  // Runs a survivor on cases 1 to k and again where it is not OK and `base` (the original's) is:
  // each case's ruling. Its runs stop no earlier than a kill by time needs on base's slowest.
  Outcome rule(const Program& p, const std::vector<CaseResult>& base, std::vector<KillRuling>& rulings) {
    const Limits lim = kill_limits(lim_, slowest_ok(base));
    std::vector<CaseResult> first;
    if (Outcome e = run(p, base.size(), lim, first); !e.done()) return e;
    return check_kills(runner_, p, folder_.path(), base, first, lim, rulings);
  }

 private:
  Outcome run(const Program& p, std::size_t k, const Limits& lim, std::vector<CaseResult>& out) {
    assert(k >= 1);
    std::vector<int> numbers;
    for (std::size_t t = 1; t <= k; ++t)
      numbers.push_back(static_cast<int>(t));
    out.assign(k, CaseResult{});
    const ProgramRuns g = runner_.grade(p, folder_.path(), numbers, lim, [&out](const CaseResult& c) {
      out[static_cast<std::size_t>(c.number) - 1] = c;
    });
    if (g.end.signal() != 0) return g.end;
    if (g.cannot_start || g.end.error())
      return Outcome::failed_with("cannot run a build in the hunt: " +
                                  (g.cannot_start ? g.cannot_start->why : *g.end.error()));
    for (const CaseResult& c : out)
      if (c.judgement.verdict == Verdict::fail)
        return Outcome::failed_with("the hunt could not judge a run: " + c.judgement.detail);
    return {};
  }

  CaseRunner& runner_;
  Limits lim_;
  ScratchFolder folder_;
};

// The first input of the batch on which the original is neither OK nor TLE, kept in out (once).
void note_original_wrong(const std::vector<HuntCase>& batch, const std::vector<CaseResult>& base,
                         HuntRecord& out) {
  for (std::size_t k = 0; k < batch.size() && !out.original_wrong; ++k) {
    const Judgement& j = base[k].judgement;
    if (j.verdict != Verdict::ok && j.verdict != Verdict::tle) {
      out.original_wrong = true;
      out.against_original = batch[k];
      out.original_verdict = std::string(verdict_name(j.verdict)) + (j.detail.empty() ? "" : " " + j.detail);
    }
  }
}

// One hunt: its options, the survivors left, the record filled in as it goes.
class Hunt {
 public:
  Hunt(CaseRunner& runner, const Limits& lim, const HuntOptions& h, const Program& original,
       const std::vector<Hunted>& survivors, const std::function<void(const std::string&)>& show,
       HuntRecord& out)
      : hunter_(runner, lim), h_(h), original_(original), survivors_(survivors), show_(show), out_(out) {}

  Outcome run(const std::string& cases_dir) {
    out_ = HuntRecord{};
    out_.ran = true;
    out_.seed = h_.seed;
    out_.planned = h_.inputs;
    out_.bounds = hunt::bounds_text(h_.bounds);
    out_.budget = h_.seconds;
    for (const Hunted& s : survivors_)
      out_.hunted.push_back(s.id);
    if (Error e = hunter_.open_folder()) return Outcome::failed_with(*e);
    left_ = survivors_;
    while (!left_.empty() && out_.inputs < h_.inputs && !out_of_time())
      if (Outcome e = batch(); !e.done()) return e;
    for (const Hunted& s : left_)
      out_.untouched.push_back(s.id);
    std::sort(out_.untouched.begin(), out_.untouched.end());
    if (!out_.cases.empty())
      if (Outcome e = fewest(cases_dir); !e.done()) return e;
    out_.seconds = spent();
    return {};
  }

 private:
  double spent() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  // Whether the budget is spent; once it is, the hunt is cut short (and says so).
  bool out_of_time() {
    if (h_.seconds && spent() >= *h_.seconds) out_.cut_short = true;
    return out_.cut_short;
  }

  // The next inputs of the seed's sequence: the original on them, each survivor left, the first
  // kill of each shrunk and kept.
  Outcome batch() {
    const long from = out_.inputs, size = std::min(BATCH, h_.inputs - from);
    std::vector<hunt::Input> drawn;
    std::vector<HuntCase> cs;
    for (long k = 0; k < size; ++k) {
      drawn.push_back(hunt::draw_input(h_.seed, static_cast<int>(from + k), h_.bounds));
      cs.push_back(kept(drawn.back().c, drawn.back().strategy, from + k));
    }
    out_.inputs += size;
    show_("[hunt: " + std::to_string(out_.inputs) + " of " + std::to_string(h_.inputs) + " inputs, " +
          std::to_string(survivors_.size() - left_.size()) + " of " + std::to_string(survivors_.size()) +
          " survivors killed]");
    std::vector<CaseResult> base;
    if (Outcome e = hunter_.write(cs); !e.done()) return e;
    if (Outcome e = hunter_.run_original(original_, cs.size(), base); !e.done()) return e;
    note_original_wrong(cs, base, out_);
    std::vector<std::pair<std::size_t, std::size_t>> found;  // (survivor in left, input in batch)
    for (std::size_t s = 0; s < left_.size(); ++s) {
      std::vector<KillRuling> rulings;
      if (Outcome e = hunter_.rule(left_[s].program, base, rulings); !e.done()) return e;
      const auto first = std::find_if(rulings.begin(), rulings.end(),
                                      [](const KillRuling& r) { return r.call == KillCall::killed; });
      if (first != rulings.end()) found.push_back({s, static_cast<std::size_t>(first - rulings.begin())});
    }
    // Each kill shrunk while it still kills (the batch's files are written over by the tries).
    std::vector<bool> gone(left_.size(), false);
    for (const auto& [s, k] : found) {
      Case small;
      if (Outcome e = shrunk(drawn[k].c, left_[s].program, small); !e.done()) return e;
      killer_[left_[s].id] = out_.cases.size();
      out_.cases.push_back(kept(small, drawn[k].strategy, cs[k].index));
      gone[s] = true;
    }
    std::vector<Hunted> still;
    for (std::size_t s = 0; s < left_.size(); ++s)
      if (!gone[s]) still.push_back(left_[s]);
    left_ = std::move(still);
    return {};
  }

  // c shrunk while it still kills the survivor, within the bounds, until the tries or the budget
  // are spent (a try past the budget is not run: it does not kill).
  Outcome shrunk(const Case& c, const Program& survivor, Case& small) {
    Outcome stopped;  // a try that did not run to its end: the shrinking stops with it
    small = hunt::shrink(
        c, h_.bounds,
        [&](const Case& t) {
          if (!stopped.done() || out_of_time()) return false;
          bool killed = false;
          stopped = kills(t, survivor, killed);
          return stopped.done() && killed;
        },
        h_.shrink_tries);
    return stopped;
  }

  // Whether c kills the survivor: the original OK on it and two runs of the survivor a kill.
  Outcome kills(const Case& c, const Program& survivor, bool& killed) {
    killed = false;
    std::vector<CaseResult> base;
    std::vector<KillRuling> rulings;
    if (Outcome e = hunter_.write({kept(c, "", 0)}); !e.done()) return e;
    if (Outcome e = hunter_.run_original(original_, 1, base); !e.done()) return e;
    if (base[0].judgement.verdict != Verdict::ok) return {};
    if (Outcome e = hunter_.rule(survivor, base, rulings); !e.done()) return e;
    killed = rulings[0].call == KillCall::killed;
    return {};
  }

  Outcome fewest(const std::string& cases_dir);

  Hunter hunter_;
  const HuntOptions& h_;
  const Program& original_;
  const std::vector<Hunted>& survivors_;
  const std::function<void(const std::string&)>& show_;
  HuntRecord& out_;
  const Clock::time_point start_ = Clock::now();
  std::vector<Hunted> left_;
  std::map<int, std::size_t> killer_;  // survivor id -> the kept input that killed it first
};

// Every kept input on every survivor found killed, each kill ruled again on two runs: which kills
// which (nothing forced: a kill that does not repeat is not kept), the kept inputs that still kill
// something, the fewest for all, and those written into h.into when given.
Outcome Hunt::fewest(const std::string& cases_dir) {
  std::vector<CaseResult> base;
  if (Outcome e = hunter_.write(out_.cases); !e.done()) return e;
  if (Outcome e = hunter_.run_original(original_, out_.cases.size(), base); !e.done()) return e;
  std::vector<std::vector<KillRuling>> rows;
  std::vector<int> ids;
  for (const Hunted& s : survivors_) {
    if (killer_.count(s.id) == 0) continue;
    std::vector<KillRuling> rulings;
    if (Outcome e = hunter_.rule(s.program, base, rulings); !e.done()) return e;
    if (std::none_of(rulings.begin(), rulings.end(),
                     [](const KillRuling& r) { return r.call == KillCall::killed; })) {
      out_.unrepeated.push_back(s.id);
      continue;
    }
    rows.push_back(std::move(rulings));
    ids.push_back(s.id);
  }
  std::sort(out_.unrepeated.begin(), out_.unrepeated.end());
  std::vector<HuntCase> still;  // the kept inputs that kill some survivor on the final runs
  std::vector<std::vector<bool>> matrix(rows.size());
  for (std::size_t k = 0; k < out_.cases.size(); ++k) {
    HuntCase c = std::move(out_.cases[k]);
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (rows[r][k].call == KillCall::killed) {
        c.kills.push_back(ids[r]);
        c.how.push_back({rows[r][k].verdict, rows[r][k].detail});
      }
    if (c.kills.empty()) continue;
    for (std::size_t r = 0; r < rows.size(); ++r)
      matrix[r].push_back(rows[r][k].call == KillCall::killed);
    still.push_back(std::move(c));
  }
  out_.cases = std::move(still);
  out_.fewest = analyse_kills(matrix, out_.cases.size()).minimal;
  if (!h_.into.empty())
    if (Error e = write_hunt_cases(h_.into, cases_dir, out_)) return Outcome::failed_with(*e);
  return {};
}

}  // namespace

HuntOutcome hunt_survivors(CaseRunner& runner, const Limits& lim, const HuntOptions& h,
                           const Program& original, const std::vector<Hunted>& survivors,
                           const std::string& cases_dir,
                           const std::function<void(const std::string&)>& show) {
  assert(h.inputs >= 1 && (!h.seconds || *h.seconds > 0) && hunt::valid_bounds(h.bounds));
  HuntOutcome hunted;
  Hunt hunt(runner, lim, h, original, survivors, show, hunted.found);
  hunted.end = hunt.run(cases_dir);
  return hunted;
}
