// A ruling compares the two runs' verdicts first, then what makes two runs of a verdict the same
// failure (the line for WA, the end for RE, the times for TLE); nothing else of the runs is read.
// The smallest set: for up to 20 cases, by trying every subset against each distinct pattern of
// killing cases (a bit mask per mutant): a subset kills every killed mutant when it meets each
// pattern; of the subsets of the least size, the one first in case order is the one whose mask,
// read with case 0 as the highest bit, is largest. Beyond 20 cases, by an exact search: for each
// size from 1 up, the sets of that size in case order, where a case is taken only if it kills a
// pattern the cases before it leave (a smallest set has no case without one), a set is dropped as
// soon as a pattern left has no case after the last one taken, or more patterns left that share
// no case than cases it may still take; the first set found is the answer.
#include "kills.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <set>

#include "printable.h"

namespace {

// A run as a ruling shows it: "OK", or "WA (line 3: ...)".
std::string shown(const CaseResult& r) {
  const std::string name = verdict_name(r.judgement.verdict);
  return r.judgement.detail.empty() ? name : name + " (" + r.judgement.detail + ")";
}

// Whether two runs of the same verdict failed the same way.
bool same_failure(const CaseResult& a, const CaseResult& b) {
  switch (a.judgement.verdict) {
    case Verdict::wa:
      if (a.diff && b.diff) return a.diff->line == b.diff->line;
      return a.judgement.detail == b.judgement.detail;
    case Verdict::re:
      if (a.figures.stop == Stop::processes || b.figures.stop == Stop::processes)
        return a.figures.stop == b.figures.stop;
      return a.figures.exited == b.figures.exited && a.figures.code == b.figures.code;
    default:  // MLE, OLE: the verdict is the reason; TLE is ruled by its times
      return true;
  }
}

bool past_limit(const Figures& f, const Limits& limits) {
  return f.stop == Stop::time || f.cpu > limits.seconds;
}

// Two TLE runs: a kill when both are past the CPU limit and TIME_KILL_FACTOR times the original.
KillRuling rule_time(const Figures& original, const CaseResult& first, const CaseResult& second,
                     const Limits& limits) {
  const double slowest = std::min(first.figures.cpu, second.figures.cpu);
  const bool past = past_limit(first.figures, limits) && past_limit(second.figures, limits);
  const bool far = slowest >= TIME_KILL_FACTOR * original.cpu;
  const std::string times =
      original.cpu > 0
          ? formatted("CPU %.2f s and %.2f s, %.1f times the original's %.2f s", first.figures.cpu,
                      second.figures.cpu, slowest / original.cpu, original.cpu)
          : formatted("CPU %.2f s and %.2f s, the original's %.2f s", first.figures.cpu, second.figures.cpu,
                      original.cpu);
  if (past && far)
    return {KillCall::killed, Verdict::tle, times + formatted(", past the %.2f s limit", limits.seconds)};
  return {
      KillCall::slower, Verdict::tle,
      times + formatted("; a kill by time needs %g times the original and both runs past the %.2f s limit",
                        TIME_KILL_FACTOR, limits.seconds)};
}

}  // namespace

const char* kill_call_name(KillCall c) {
  switch (c) {
    case KillCall::killed:
      return "killed";
    case KillCall::slower:
      return "slower";
    case KillCall::unsteady:
      return "unsteady";
    case KillCall::not_killed:
      return "not killed";
    case KillCall::failed:
      return "failed";
  }
  return "";
}

KillRuling rule_kill(const Figures& original, const CaseResult& first, const CaseResult& second,
                     const Limits& limits) {
  const Verdict a = first.judgement.verdict, b = second.judgement.verdict;
  assert(a != Verdict::none && b != Verdict::none && original.cpu >= 0);
  if (a == Verdict::fail || b == Verdict::fail) {
    const CaseResult& failed = a == Verdict::fail ? first : second;
    return {KillCall::failed, Verdict::fail, failed.judgement.detail};
  }
  if (a == Verdict::ok && b == Verdict::ok) return {KillCall::not_killed, Verdict::ok, ""};
  const std::string differ = "the two runs differ: " + shown(first) + ", then " + shown(second);
  if (a != b || !same_failure(first, second)) return {KillCall::unsteady, a != Verdict::ok ? a : b, differ};
  if (a == Verdict::tle) return rule_time(original, first, second, limits);
  return {KillCall::killed, a, first.judgement.detail};
}

Limits kill_limits(const Limits& lim, double original_cpu) {
  assert(lim.seconds > 0 && original_cpu >= 0);
  Limits out = lim;
  const double stop = TIME_KILL_FACTOR * original_cpu * 1.01;  // 1% past: no rounding falls short
  out.stop_factor = std::max(lim.stop_factor, stop / lim.seconds);
  return out;
}

namespace {

// Every subset of at most 20 cases (2^cases of them).
std::vector<int> smallest_by_subsets(const std::set<std::vector<int>>& patterns, std::size_t cases) {
  std::vector<std::uint32_t> masks;
  for (const std::vector<int>& p : patterns) {
    std::uint32_t m = 0;
    for (const int c : p)
      m |= 1u << c;
    masks.push_back(m);
  }
  auto reversed = [cases](std::uint32_t mask) {  // case 0 the highest bit
    std::uint32_t r = 0;
    for (std::size_t c = 0; c < cases; ++c)
      if ((mask >> c & 1u) != 0) r |= 1u << (cases - 1 - c);
    return r;
  };
  std::uint32_t best = 0;
  int best_size = -1;
  for (std::uint32_t set = 0; set < (1u << cases); ++set) {
    const int size = __builtin_popcount(set);
    if (best_size >= 0 && size > best_size) continue;
    bool all = true;
    for (const std::uint32_t p : masks)
      if ((p & set) == 0) {
        all = false;
        break;
      }
    if (!all) continue;
    if (best_size < 0 || size < best_size || reversed(set) > reversed(best)) {
      best = set;
      best_size = size;
    }
  }
  std::vector<int> out;
  for (std::size_t c = 0; c < cases; ++c)
    if ((best >> c & 1u) != 0) out.push_back(static_cast<int>(c));
  return out;
}

// The exact search, for any number of cases.
std::vector<int> smallest_by_search(const std::set<std::vector<int>>& pattern_set, std::size_t cases) {
  const std::vector<std::vector<int>> patterns(pattern_set.begin(), pattern_set.end());
  std::vector<std::vector<std::size_t>> of_case(cases);  // the patterns each case kills
  for (std::size_t p = 0; p < patterns.size(); ++p)
    for (const int c : patterns[p])
      of_case[static_cast<std::size_t>(c)].push_back(p);
  std::vector<int> hits(patterns.size(), 0);  // cases taken that kill each pattern
  std::vector<int> taken;
  std::size_t left = patterns.size();
  const std::function<bool(std::size_t, std::size_t)> extend = [&](std::size_t from, std::size_t room) {
    if (left == 0) return true;
    if (room == 0) return false;
    // Patterns left that share no case: each needs a case of its own.
    std::vector<bool> used(cases, false);
    std::size_t apart = 0;
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      if (hits[p] != 0) continue;
      if (patterns[p].back() < static_cast<int>(from)) return false;  // no case after the last taken
      if (std::none_of(patterns[p].begin(), patterns[p].end(),
                       [&](int c) { return used[static_cast<std::size_t>(c)]; })) {
        ++apart;
        for (const int c : patterns[p])
          used[static_cast<std::size_t>(c)] = true;
      }
    }
    if (apart > room) return false;
    for (std::size_t c = from; c < cases; ++c) {
      if (std::none_of(of_case[c].begin(), of_case[c].end(), [&](std::size_t p) { return hits[p] == 0; }))
        continue;
      for (const std::size_t p : of_case[c])
        left -= hits[p]++ == 0 ? 1 : 0;
      taken.push_back(static_cast<int>(c));
      if (extend(c + 1, room - 1)) return true;
      taken.pop_back();
      for (const std::size_t p : of_case[c])
        left += --hits[p] == 0 ? 1 : 0;
    }
    return false;
  };
  for (std::size_t size = 1; size <= cases; ++size)
    if (extend(0, size)) return taken;
  return {};
}

}  // namespace

KillAnalysis analyse_kills(const std::vector<std::vector<bool>>& kill, std::size_t cases) {
  KillAnalysis a;
  a.mutants = kill.size();
  a.kills.assign(cases, 0);
  a.unique.assign(cases, 0);
  std::set<std::vector<int>> patterns;
  for (const std::vector<bool>& row : kill) {
    assert(row.size() == cases);
    std::vector<int> killers;
    for (std::size_t c = 0; c < cases; ++c)
      if (row[c]) {
        killers.push_back(static_cast<int>(c));
        ++a.kills[c];
      }
    if (killers.empty()) continue;
    ++a.killed;
    if (killers.size() == 1) ++a.unique[static_cast<std::size_t>(killers[0])];
    patterns.insert(std::move(killers));
  }
  for (std::size_t c = 0; c < cases; ++c)
    if (a.unique[c] == 0) a.redundant.push_back(static_cast<int>(c));
  a.by_subsets = cases <= SUBSETS_UP_TO;
  if (!patterns.empty())
    a.minimal = a.by_subsets ? smallest_by_subsets(patterns, cases) : smallest_by_search(patterns, cases);
  return a;
}
