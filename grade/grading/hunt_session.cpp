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
#include <unordered_set>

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

constexpr long BATCH = 60;          // inputs run at once: every job busy through a survivor's runs
constexpr long ORDER_WINDOW = 240;  // the plan is tried smallest first within windows this long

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

// The results of `all` (in case order 1..k) at the case numbers of `numbers`, in that order.
std::vector<CaseResult> at_numbers(const std::vector<CaseResult>& all, const std::vector<int>& numbers) {
  std::vector<CaseResult> out;
  for (const int t : numbers)
    out.push_back(all[static_cast<std::size_t>(t) - 1]);
  return out;
}

// Cases 1 to k.
std::vector<int> first_cases(std::size_t k) {
  std::vector<int> numbers;
  for (std::size_t t = 1; t <= k; ++t)
    numbers.push_back(static_cast<int>(t));
  return numbers;
}

// The private folder of the inputs and the runs on them.
class Hunter {
 public:
  Hunter(CaseRunner& runner, const Limits& lim) : runner_(runner), lim_(lim) {}

  // The private folder of the inputs: the grader's alone, removed when the hunt ends.
  Error open_folder() { return folder_.make(temp_parent(), "grade_case-hunt", 0700, "the hunt's inputs"); }
  const std::string& folder() const { return folder_.path(); }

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

  // Runs the original (or its sanitizer build, under lim) on cases 1 to k: each one's result, in
  // case order.
  Outcome run_original(const Program& p, std::size_t k, std::vector<CaseResult>& out) {
    return run(p, first_cases(k), lim_, out);
  }
  Outcome run_original(const Program& p, std::size_t k, const Limits& lim, std::vector<CaseResult>& out) {
    return run(p, first_cases(k), lim, out);
  }

  // Runs a survivor on the cases of `base` (the original's results there) and again where it is
  // not OK and base is: each case's ruling. Its runs stop no earlier than a kill by time needs on
  // base's slowest. With `sanitizer`, p is a sanitizer build, base the original's, lim theirs,
  // and the rulings are check_sanitizer_kills'.
  Outcome rule(const Program& p, const std::vector<CaseResult>& base, std::vector<KillRuling>& rulings,
               const Limits* sanitizer = nullptr, std::vector<CaseResult>* firsts = nullptr) {
    const Limits lim = kill_limits(sanitizer != nullptr ? *sanitizer : lim_, slowest_ok(base));
    std::vector<int> numbers;
    for (const CaseResult& c : base)
      numbers.push_back(c.number);
    rulings.clear();
    if (numbers.empty()) return {};
    std::vector<CaseResult> first;
    if (Outcome e = run(p, numbers, lim, first); !e.done()) return e;
    if (firsts != nullptr) *firsts = first;
    if (sanitizer != nullptr)
      return check_sanitizer_kills(runner_, p, folder_.path(), base, first, lim, rulings);
    return check_kills(runner_, p, folder_.path(), base, first, lim, rulings);
  }

 private:
  // Runs p on cases `numbers`: their results, in that order.
  Outcome run(const Program& p, const std::vector<int>& numbers, const Limits& lim,
              std::vector<CaseResult>& out) {
    assert(!numbers.empty());
    std::map<int, std::size_t> at;
    for (std::size_t k = 0; k < numbers.size(); ++k)
      at[numbers[k]] = k;
    out.assign(numbers.size(), CaseResult{});
    const ProgramRuns g = runner_.grade(p, folder_.path(), numbers, lim,
                                        [&out, &at](const CaseResult& c) { out[at.at(c.number)] = c; });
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

// Whether an input whose counts are `lines` (nullopt: not measured) reaches `line` (0: any): it
// runs there, or has no code of its own in the coverage build.
bool reaches(const std::optional<LineCounts>& lines, int line) {
  if (!lines || line == 0) return true;
  const auto it = lines->find(line);
  return it == lines->end() || it->second > 0;
}

// The order the planned inputs are tried in: window after window of ORDER_WINDOW of the seed's
// sequence, each by size (draw_size), then by place. Within a window the small inputs, which
// kill most and shrink at once, come first; across windows the strategies' mix stays the seed's
// (a plan sorted whole would try its thousands of tiniest, alike, first). O(N log W): only the
// sizes are drawn.
std::vector<long> smallest_first(const HuntOptions& h) {
  std::vector<long> order;
  for (long from = 0; from < h.inputs; from += ORDER_WINDOW) {
    std::vector<std::pair<long, long>> keyed;
    for (long k = from; k < std::min(h.inputs, from + ORDER_WINDOW); ++k)
      keyed.push_back({hunt::draw_size(h.seed, static_cast<int>(k), h.bounds), k});
    std::sort(keyed.begin(), keyed.end());
    for (const auto& [size, k] : keyed)
      order.push_back(k);
  }
  return order;
}

// A kill found in a batch: the survivor (its place in left), the input, and whether by its
// sanitizer build.
struct Found {
  std::size_t survivor, input;
  bool sanitizer;
};

// One hunt: its options, the survivors left, the record filled in as it goes.
class Hunt {
 public:
  Hunt(CaseRunner& runner, const Limits& lim, const HuntOptions& h, const Program& original,
       const std::vector<Hunted>& survivors, const std::function<void(const std::string&)>& show,
       const HuntTools& tools, HuntRecord& out)
      : hunter_(runner, lim),
        h_(h),
        original_(original),
        survivors_(survivors),
        show_(show),
        tools_(tools),
        out_(out) {}

  Outcome run(const std::string& cases_dir) {
    out_ = HuntRecord{};
    out_.ran = true;
    out_.seed = h_.seed;
    out_.planned = h_.inputs;
    out_.bounds = hunt::bounds_text(h_.bounds);
    out_.budget = h_.seconds;
    out_.reach_measured = static_cast<bool>(tools_.reach);
    out_.reach_note = tools_.reach ? "" : tools_.reach_note;
    out_.sanitized = sanitizing();
    for (const Hunted& s : survivors_) {
      out_.hunted.push_back(s.id);
      out_.reached[s.id] = 0;
    }
    if (Error e = hunter_.open_folder()) return Outcome::failed_with(*e);
    order_ = smallest_first(h_);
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
  double spent() const {
    return h_.clock ? h_.clock() - clock_start_
                    : std::chrono::duration<double>(Clock::now() - start_).count();
  }

  // Whether the budget is spent; once it is, the hunt is cut short (and says so).
  bool out_of_time() {
    if (h_.seconds && spent() >= *h_.seconds) out_.cut_short = true;
    return out_.cut_short;
  }

  bool sanitizing() const {
    return tools_.sanitized_original && std::any_of(survivors_.begin(), survivors_.end(),
                                                    [](const Hunted& s) { return s.sanitized.has_value(); });
  }

  // The next inputs of the order: the original on them (and its sanitizer build), each survivor
  // left on those that reach its line, the first kill of each shrunk and kept.
  Outcome batch() {
    std::vector<hunt::Input> drawn;
    std::vector<HuntCase> cs;
    while (static_cast<long>(cs.size()) < BATCH && out_.inputs < h_.inputs) {
      const long index = order_[static_cast<std::size_t>(out_.inputs++)];
      hunt::Input in = hunt::draw_input(h_.seed, static_cast<int>(index), h_.bounds);
      const std::string text = hunt::input_text(in.c);
      if (!tried_.insert(std::hash<std::string>{}(text)).second) {  // tried already: not again
        ++out_.repeated;
        continue;
      }
      cs.push_back(kept(in.c, in.strategy, index));
      drawn.push_back(std::move(in));
    }
    if (cs.empty()) return {};
    show_("[hunt: " + std::to_string(out_.inputs) + " of " + std::to_string(h_.inputs) + " inputs, " +
          std::to_string(survivors_.size() - left_.size()) + " of " + std::to_string(survivors_.size()) +
          " survivors killed]");
    if (Outcome e = hunter_.write(cs); !e.done()) return e;
    if (Outcome e = base_runs(cs.size()); !e.done()) return e;
    note_original_wrong(cs, base_, out_);
    std::vector<Found> found;
    // The budget is looked at before each survivor's runs: a hunt cut short stops within one
    // survivor's runs on one batch (those not run have not counted the batch as reaching inputs).
    for (std::size_t s = 0; s < left_.size() && !out_of_time(); ++s) {
      std::optional<Found> f;
      if (Outcome e = first_kill(s, f); !e.done()) return e;
      if (f) found.push_back(*f);
    }
    // Each kill taken by an input this batch kept already when one kills it too, else shrunk while
    // it still kills (the batch's files are written over by the tries).
    std::vector<bool> gone(left_.size(), false);
    const std::size_t first_kept = out_.cases.size();
    for (const Found& f : found) {
      std::optional<std::size_t> by;
      if (Outcome e = kept_kill(first_kept, left_[f.survivor], f.sanitizer, by); !e.done()) return e;
      if (!by) {
        Case small;
        if (Outcome e = shrunk(drawn[f.input].c, left_[f.survivor], f.sanitizer, small); !e.done()) return e;
        by = out_.cases.size();
        out_.cases.push_back(kept(small, drawn[f.input].strategy, cs[f.input].index));
      }
      killer_[left_[f.survivor].id] = *by;
      gone[f.survivor] = true;
    }
    std::vector<Hunted> still;
    for (std::size_t s = 0; s < left_.size(); ++s)
      if (!gone[s]) still.push_back(left_[s]);
    left_ = std::move(still);
    return {};
  }

  // The original's runs on cases 1 to k (and its sanitizer build's when the hunt runs them), and
  // their line counts when the reach is measured.
  Outcome base_runs(std::size_t k) {
    if (Outcome e = hunter_.run_original(original_, k, base_); !e.done()) return e;
    sanitized_base_.clear();
    if (sanitizing())
      if (Outcome e =
              hunter_.run_original(*tools_.sanitized_original, k, tools_.original_limits, sanitized_base_);
          !e.done())
        return e;
    lines_.assign(k, std::nullopt);
    if (tools_.reach)
      if (Outcome e = tools_.reach(hunter_.folder(), first_cases(k), lines_); !e.done()) return e;
    return {};
  }

  // Survivor s's first kill in the batch, among the inputs that reach its line and the original is
  // OK on. Its sanitizer build runs first where the original's is OK too: it kills where two of
  // its runs report alike, and only where it is not OK (a wrong answer, a crash, a report, a time)
  // does the plain build run, ruled as ever; where the sanitizer build is OK its plain build gives
  // the same answer but for undefined behaviour, and is not run. Without sanitizer builds the
  // plain one runs on them all. The first kill is the first input of either, the plain build's
  // on a tie. Its count of reaching inputs grows by those it ran on.
  Outcome first_kill(std::size_t s, std::optional<Found>& f) {
    const Hunted& h = left_[s];
    std::vector<int> on, screened, plain;
    for (std::size_t k = 0; k < base_.size(); ++k) {
      if (base_[k].judgement.verdict != Verdict::ok || !reaches(lines_[k], h.line)) continue;
      on.push_back(static_cast<int>(k) + 1);
      const bool screen =
          h.sanitized && !sanitized_base_.empty() && sanitized_base_[k].judgement.verdict == Verdict::ok;
      (screen ? screened : plain).push_back(static_cast<int>(k) + 1);
    }
    out_.reached[h.id] += static_cast<long>(on.size());
    std::vector<KillRuling> rulings;
    std::vector<CaseResult> firsts;
    std::size_t first = base_.size();  // the first killing input's place, base_.size() for none
    bool by_sanitizer = false;
    if (!screened.empty()) {
      if (Outcome e = hunter_.rule(*h.sanitized, at_numbers(sanitized_base_, screened), rulings,
                                   &tools_.limits, &firsts);
          !e.done())
        return e;
      for (std::size_t k = 0; k < screened.size(); ++k) {
        const std::size_t at = static_cast<std::size_t>(screened[k]) - 1;
        if (rulings[k].call == KillCall::killed && at < first) {
          first = at;
          by_sanitizer = true;
        }
        if (firsts[k].judgement.verdict != Verdict::ok) plain.push_back(screened[k]);
      }
      std::sort(plain.begin(), plain.end());
    }
    if (Outcome e = hunter_.rule(h.program, at_numbers(base_, plain), rulings); !e.done()) return e;
    for (std::size_t k = 0; k < plain.size(); ++k) {
      const std::size_t at = static_cast<std::size_t>(plain[k]) - 1;
      if (rulings[k].call == KillCall::killed && at <= first) {
        first = at;
        by_sanitizer = false;
        break;
      }
    }
    if (first < base_.size()) f = Found{s, first, by_sanitizer};
    return {};
  }

  // The first input kept since `from` that kills the survivor (by its sanitizer build when
  // `sanitizer`), in the order kept; none when none does. Many survivors of a batch die on one
  // small input: a kill taken so costs its runs there, not a shrinking.
  Outcome kept_kill(std::size_t from, const Hunted& survivor, bool sanitizer,
                    std::optional<std::size_t>& by) {
    for (std::size_t k = from; k < out_.cases.size() && !by && !out_of_time(); ++k) {
      bool killed = false;
      if (Outcome e = kills(out_.cases[k], survivor, sanitizer, killed); !e.done()) return e;
      if (killed) by = k;
    }
    return {};
  }

  // c shrunk while it still kills the survivor (by its sanitizer build when `sanitizer`), within
  // the bounds, until the tries or the budget are spent (a try past the budget is not run: it
  // does not kill).
  Outcome shrunk(const Case& c, const Hunted& survivor, bool sanitizer, Case& small) {
    Outcome stopped;  // a try that did not run to its end: the shrinking stops with it
    small = hunt::shrink(
        c, h_.bounds,
        [&](const Case& t) {
          if (!stopped.done() || out_of_time()) return false;
          bool killed = false;
          stopped = kills(kept(t, "", 0), survivor, sanitizer, killed);
          return stopped.done() && killed;
        },
        h_.shrink_tries);
    return stopped;
  }

  // Whether c kills the survivor: the original OK on it and two runs of the survivor a kill (of
  // its sanitizer build, the original's sanitizer build OK there too). Reach is not asked: an
  // input that kills reaches.
  Outcome kills(const HuntCase& c, const Hunted& survivor, bool sanitizer, bool& killed) {
    killed = false;
    std::vector<CaseResult> base;
    std::vector<KillRuling> rulings;
    if (Outcome e = hunter_.write({c}); !e.done()) return e;
    if (Outcome e = hunter_.run_original(original_, 1, base); !e.done()) return e;
    if (base[0].judgement.verdict != Verdict::ok) return {};
    if (sanitizer) {
      if (Outcome e = hunter_.run_original(*tools_.sanitized_original, 1, tools_.original_limits, base);
          !e.done())
        return e;
      if (base[0].judgement.verdict != Verdict::ok) return {};
    }
    if (Outcome e = sanitizer ? hunter_.rule(*survivor.sanitized, base, rulings, &tools_.limits)
                              : hunter_.rule(survivor.program, base, rulings);
        !e.done())
      return e;
    killed = rulings[0].call == KillCall::killed;
    return {};
  }

  Outcome final_rows(std::vector<std::vector<HuntKill>>& rows, std::vector<int>& ids);
  Outcome fewest(const std::string& cases_dir);

  Hunter hunter_;
  const HuntOptions& h_;
  const Program& original_;
  const std::vector<Hunted>& survivors_;
  const std::function<void(const std::string&)>& show_;
  const HuntTools& tools_;
  HuntRecord& out_;
  const Clock::time_point start_ = Clock::now();
  const double clock_start_ = h_.clock ? h_.clock() : 0;
  std::vector<long> order_;  // the planned inputs' indices in the seed's sequence, in the order tried
  std::unordered_set<std::size_t> tried_;  // the hashes of the inputs' texts run so far
  std::vector<Hunted> left_;
  std::map<int, std::size_t> killer_;  // survivor id -> the kept input that killed it first
  // The batch's: the original's runs, its sanitizer build's (empty when not run), the line counts.
  std::vector<CaseResult> base_, sanitized_base_;
  std::vector<std::optional<LineCounts>> lines_;
};

// Every kept input on every survivor found killed, each kill ruled again on two runs, of its plain
// build and of its sanitizer build: a row per survivor that some kept input still kills, a cell
// per kept input (how it kills there; verdict OK where it does not).
Outcome Hunt::final_rows(std::vector<std::vector<HuntKill>>& rows, std::vector<int>& ids) {
  std::vector<CaseResult> base, sanitized;
  const std::size_t k = out_.cases.size();
  if (Outcome e = hunter_.write(out_.cases); !e.done()) return e;
  if (Outcome e = hunter_.run_original(original_, k, base); !e.done()) return e;
  if (sanitizing())
    if (Outcome e = hunter_.run_original(*tools_.sanitized_original, k, tools_.original_limits, sanitized);
        !e.done())
      return e;
  for (const Hunted& s : survivors_) {
    if (killer_.count(s.id) == 0) continue;
    std::vector<KillRuling> plain, by_sanitizer;
    if (Outcome e = hunter_.rule(s.program, base, plain); !e.done()) return e;
    if (!sanitized.empty() && s.sanitized)
      if (Outcome e = hunter_.rule(*s.sanitized, sanitized, by_sanitizer, &tools_.limits); !e.done())
        return e;
    std::vector<HuntKill> row(k, HuntKill{Verdict::ok, "", false});
    bool any = false;
    for (std::size_t c = 0; c < k; ++c) {
      if (plain[c].call == KillCall::killed)
        row[c] = {plain[c].verdict, plain[c].detail, false};
      else if (!by_sanitizer.empty() && by_sanitizer[c].call == KillCall::killed)
        row[c] = {by_sanitizer[c].verdict, by_sanitizer[c].detail, true};
      any = any || row[c].verdict != Verdict::ok;
    }
    if (!any) {
      out_.unrepeated.push_back(s.id);
      continue;
    }
    rows.push_back(std::move(row));
    ids.push_back(s.id);
  }
  std::sort(out_.unrepeated.begin(), out_.unrepeated.end());
  return {};
}

// Which kept input kills which survivor on the final runs (nothing forced: a kill that does not
// repeat is not kept), the kept inputs that still kill something, the fewest for all, and those
// written into h.into when given.
Outcome Hunt::fewest(const std::string& cases_dir) {
  std::vector<std::vector<HuntKill>> rows;
  std::vector<int> ids;
  if (Outcome e = final_rows(rows, ids); !e.done()) return e;
  std::vector<HuntCase> still;  // the kept inputs that kill some survivor on the final runs
  std::vector<std::vector<bool>> matrix(rows.size());
  for (std::size_t k = 0; k < out_.cases.size(); ++k) {
    HuntCase c = std::move(out_.cases[k]);
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (rows[r][k].verdict != Verdict::ok) {
        c.kills.push_back(ids[r]);
        c.how.push_back(rows[r][k]);
      }
    if (c.kills.empty()) continue;
    for (std::size_t r = 0; r < rows.size(); ++r)
      matrix[r].push_back(rows[r][k].verdict != Verdict::ok);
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
                           const std::string& cases_dir, const std::function<void(const std::string&)>& show,
                           const HuntTools& tools) {
  assert(h.inputs >= 1 && (!h.seconds || *h.seconds > 0) && hunt::valid_bounds(h.bounds));
  HuntOutcome hunted;
  Hunt hunt(runner, lim, h, original, survivors, show, tools, hunted.found);
  hunted.end = hunt.run(cases_dir);
  return hunted;
}
