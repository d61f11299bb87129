// A survivor is shown as the setter needs to judge it: its place, the change, and the line of
// the source it is on. Text from outside (the source's own bytes) is escaped like every other.
#include "mutant_report.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "case_names.h"
#include "printable.h"

namespace {

using json = nlohmann::ordered_json;

std::size_t count(const MutantAnalysis& g, MutantStatus s) {
  std::size_t n = 0;
  for (const MutantRecord& r : g.mutants)
    n += r.status == s ? 1 : 0;
  return n;
}

// The labels of the case columns cs.
std::string labels(const MutantAnalysis& g, const std::vector<int>& cs) {
  std::string out;
  for (int c : cs)
    out += (out.empty() ? "" : " ") + cases::label(g.cases[static_cast<std::size_t>(c)]);
  return out;
}

std::string place(const MutantAnalysis& g, const MutantRecord& r) {
  return escaped(g.source) + ":" + std::to_string(r.m.line) + ":" + std::to_string(r.m.col);
}

std::string change(const MutantRecord& r) {
  return escaped(mutation::one_line(r.m.before)) + " → " + escaped(r.m.after);
}

json mark_json(const MutantRecord& r) {
  if (!r.mark) return nullptr;
  return {{"line", r.mark->at},
          {"reason", r.mark->reason.empty() ? json(nullptr) : json(r.mark->reason)},
          {"via", r.mark->via != 0 ? json(r.mark->via) : json(nullptr)}};
}

// The marks file's part of the record: null without --equivalent.
json marks_json(const MutantAnalysis& g) {
  if (g.marks_file.empty()) return nullptr;
  json unmatched = json::array(), killed = json::array();
  for (const mutation::Unmatched& u : g.unmatched)
    unmatched.push_back({{"line", u.at}, {"mark", u.mark}});
  for (const MarkedButKilled& k : g.marked_killed) {
    json by = json::array();
    for (int c : k.by)
      by.push_back(cases::label(c));
    killed.push_back({{"line", k.at},
                      {"id", k.id},
                      {"same_as", k.same_as != 0 ? json(k.same_as) : json(nullptr)},
                      {"killed_by", by}});
  }
  return {{"file", g.marks_file},
          {"unmatched", unmatched},
          {"marked_but_killed", killed},
          {"warnings", mark_warnings(g)}};
}

// The survivors' classes: "  (not reached: line 5 runs on no case)", and those the sanitizer
// build killed, with its first line.
std::string why_alive(const MutantRecord& r) {
  return r.survivor ? "  (" + std::string(survivor_class_text(*r.survivor)) + ": " + escaped(r.evidence) + ")"
                    : "";
}

std::size_t sanitizer_kills(const MutantAnalysis& g) {
  std::size_t n = 0;
  for (const MutantRecord& r : g.mutants)
    n += r.survivor == SurvivorClass::memory_fault ? 1 : 0;
  return n;
}

std::string sanitizer_details(const MutantAnalysis& g) {
  std::string out;
  if (sanitizer_kills(g) > 0)
    out += "killed by the sanitizer build (" + std::to_string(sanitizer_kills(g)) + "):\n";
  for (const MutantRecord& r : g.mutants)
    if (r.survivor == SurvivorClass::memory_fault) {
      out += place(g, r) + "  " + change(r) + why_alive(r) + "\n";
      out += "    " + escaped(mutation::source_line(g.text, r.m.line)) + "\n";
    }
  return out;
}

// The mutants of status s (slower or unsteady), each with the cases that made it so and why:
// "head (N):", then each mutant and its lines ".43: TLE, CPU 0.52 s and ...".
std::string not_killed_details(const MutantAnalysis& g, MutantStatus s, const std::string& head) {
  std::string out;
  std::size_t n = 0;
  for (const MutantRecord& r : g.mutants) {
    if (r.status != s) continue;
    ++n;
    out += place(g, r) + "  " + change(r) + "\n";
    for (std::size_t c = 0; c < r.rulings.size(); ++c) {
      const KillRuling& k = r.rulings[c];
      if (k.call == KillCall::slower || k.call == KillCall::unsteady)
        out += "    " + cases::label(r.cases[c].number) + ": " + kill_call_name(k.call) + ", " +
               verdict_name(k.verdict) + (k.detail.empty() ? "" : ": " + escaped(k.detail)) + "\n";
    }
  }
  return n == 0 ? "" : head + " (" + std::to_string(n) + "):\n" + out;
}

}  // namespace

std::string mutant_label(const MutantAnalysis& g, const MutantRecord& r) {
  return place(g, r) + "  " + change(r);
}

const char* mutant_status_name(MutantStatus s) {
  switch (s) {
    case MutantStatus::killed:
      return "killed";
    case MutantStatus::survived:
      return "survived";
    case MutantStatus::equivalent:
      return "equivalent";
    case MutantStatus::duplicate:
      return "duplicate";
    case MutantStatus::not_compiled:
      return "not compiled";
    case MutantStatus::marked:
      return "marked";
    case MutantStatus::slower:
      return "slower";
    case MutantStatus::unsteady:
      return "unsteady";
  }
  return "";
}

MutantStatus scored_status(const std::vector<KillRuling>& rulings) {
  auto any = [&rulings](KillCall call) {
    return std::any_of(rulings.begin(), rulings.end(),
                       [call](const KillRuling& r) { return r.call == call; });
  };
  assert(!any(KillCall::failed));
  return any(KillCall::killed)     ? MutantStatus::killed
         : any(KillCall::slower)   ? MutantStatus::slower
         : any(KillCall::unsteady) ? MutantStatus::unsteady
                                   : MutantStatus::survived;
}

std::vector<std::vector<bool>> kill_matrix(const MutantAnalysis& g) {
  std::vector<std::vector<bool>> kill;
  for (std::size_t k : g.scored) {
    const MutantRecord& r = g.mutants[k];
    assert(r.rulings.size() == r.cases.size());
    std::vector<bool> row;
    for (std::size_t c = 0; c < r.cases.size(); ++c)
      row.push_back(r.rulings[c].call == KillCall::killed || r.cases[c].number == r.sanitizer_case);
    kill.push_back(row);
  }
  return kill;
}

std::string mutant_limit_line(const MutantAnalysis& g) {
  char line[160];
  if (g.time_given)
    std::snprintf(line, sizeof line, "time limit %g s, as given\n", g.limit);
  else
    std::snprintf(line, sizeof line, "time limit %g s: 2 × the original's slowest case, %s, %.2f s\n",
                  g.limit, cases::label(g.time_case).c_str(), g.time_cpu);
  return line;
}

double score_percent(const MutantAnalysis& g) {
  return percent_tenths(g.analysis.killed, g.analysis.mutants);
}

std::string score_line(const MutantAnalysis& g) {
  char line[240];
  const std::string by_sanitizer =
      g.sanitized ? ", " + std::to_string(sanitizer_kills(g)) + " of them by the sanitizer build" : "";
  std::snprintf(line, sizeof line,
                "the %s cases kill %zu of %zu mutants (%.1f%%)%s; %zu equivalent, %zu did not compile\n",
                g.cases.size() == 10 ? "ten" : std::to_string(g.cases.size()).c_str(), g.analysis.killed,
                g.analysis.mutants, score_percent(g), by_sanitizer.c_str(),
                count(g, MutantStatus::equivalent), count(g, MutantStatus::not_compiled));
  std::string out = line;
  const std::size_t slower = count(g, MutantStatus::slower), unsteady = count(g, MutantStatus::unsteady);
  if (slower + unsteady > 0)  // scored, not killed, listed apart
    out.insert(out.size() - 1, "; not killed: " + std::to_string(slower) + " slower, " +
                                   std::to_string(unsteady) + " unsteady");
  return out;
}

std::string marks_line(const MutantAnalysis& g) {
  if (g.marks_file.empty()) return "";
  std::string out = std::to_string(count(g, MutantStatus::marked)) + " marked equivalent by " +
                    escaped(g.marks_file) + ", not scored";
  if (!g.unmatched.empty())
    out += "; " + std::to_string(g.unmatched.size()) +
           (g.unmatched.size() == 1 ? " mark matches no mutant" : " marks match no mutant");
  if (!g.marked_killed.empty())
    out += "; " + std::to_string(g.marked_killed.size()) +
           (g.marked_killed.size() == 1 ? " marked mutant is killed" : " marked mutants are killed");
  return out + "\n";
}

std::vector<std::string> mark_warnings(const MutantAnalysis& g) {
  std::vector<std::string> out;
  const std::string file = escaped(g.marks_file) + ":";
  for (const mutation::Unmatched& u : g.unmatched)
    out.push_back(file + std::to_string(u.at) + ": no mutant of " + escaped(g.source) +
                  " matches this mark (" + shown(u.mark) + ")");
  for (const MarkedButKilled& k : g.marked_killed) {
    std::string by;
    for (const int c : k.by)
      by += (by.empty() ? "" : " ") + cases::label(c);
    const MutantRecord& r = g.mutants[static_cast<std::size_t>(k.id) - 1];
    out.push_back(file + std::to_string(k.at) + ": mutant " + std::to_string(k.id) + " (" + place(g, r) +
                  "  " + change(r) + ") is marked equivalent, but " + by +
                  (k.by.size() == 1 ? " kills" : " kill") + " it" +
                  (k.same_as != 0 ? " (as mutant " + std::to_string(k.same_as) + ", the same program)" : "") +
                  ": it stays in the score");
  }
  return out;
}

std::string mutant_details(const MutantAnalysis& g) {
  std::string out;
  const std::size_t survived = count(g, MutantStatus::survived);
  if (!g.coverage_note.empty()) out += "coverage not measured: " + escaped(g.coverage_note) + "\n";
  if (!g.sanitizer_note.empty()) out += "no sanitizer build: " + escaped(g.sanitizer_note) + "\n";
  if (survived > 0) out += "survivors (" + std::to_string(survived) + "):\n";
  for (const MutantRecord& r : g.mutants) {
    if (r.status != MutantStatus::survived) continue;
    out += place(g, r) + "  " + change(r) + why_alive(r) + "\n";
    out += "    " + escaped(mutation::source_line(g.text, r.m.line)) + "\n";
    for (const MutantRecord& d : g.mutants)
      if (d.status == MutantStatus::duplicate && d.same_as == r.m.id)
        out += place(g, d) + "  " + change(d) + "  (the same binary)\n";
  }
  out += sanitizer_details(g);
  out += not_killed_details(g, MutantStatus::slower,
                            "slower on some case, not killed (both runs TLE, but not a kill by time)");
  out +=
      not_killed_details(g, MutantStatus::unsteady, "unsteady, not killed (the two runs of a case disagree)");
  out += "case  kills  alone\n";
  for (std::size_t c = 0; c < g.analysis.kills.size(); ++c) {
    char line[64];
    std::snprintf(line, sizeof line, "%-4s  %5zu  %5zu\n", cases::label(g.cases[c]).c_str(),
                  g.analysis.kills[c], g.analysis.unique[c]);
    out += line;
  }
  out += "fewest cases that kill every killed mutant: " +
         (g.analysis.minimal.empty() ? std::string("none") : labels(g, g.analysis.minimal)) + " (" +
         std::to_string(g.analysis.minimal.size()) + " of " + std::to_string(g.cases.size()) +
         (g.analysis.by_subsets ? ", every subset tried" : ", by an exact search") + ")\n";
  out += "cases that kill nothing the others do not: " +
         (g.analysis.redundant.empty() ? std::string("none") : labels(g, g.analysis.redundant)) + "\n";
  return out;
}

namespace {

// One mutant's record: where it is, what became of it, its verdicts and class, its mark.
json record_json(const MutantAnalysis& g, const MutantRecord& r) {
  json verdicts = nullptr, killed_by = nullptr, rulings = nullptr;
  if (!r.cases.empty()) {
    verdicts = json::array();
    killed_by = json::array();
    rulings = json::array();
    for (std::size_t c = 0; c < r.cases.size(); ++c) {
      const std::string label = cases::label(r.cases[c].number);
      verdicts.push_back(verdict_name(r.cases[c].judgement.verdict));
      const KillRuling& k = r.rulings[c];
      if (k.call == KillCall::killed) killed_by.push_back(label);
      if (k.call != KillCall::not_killed)
        rulings.push_back({{"case", label},
                           {"call", kill_call_name(k.call)},
                           {"verdict", verdict_name(k.verdict)},
                           {"detail", k.detail}});
    }
  }
  return {{"id", r.m.id},
          {"line", r.m.line},
          {"column", r.m.col},
          {"operator", mutation::op_name(r.m.op)},
          {"before", r.m.before},
          {"after", r.m.after},
          {"source_line", mutation::source_line(g.text, r.m.line)},
          {"status", mutant_status_name(r.status)},
          {"same_as", r.status == MutantStatus::duplicate ? json(r.same_as) : json(nullptr)},
          {"message", r.status == MutantStatus::not_compiled ? json(r.message) : json(nullptr)},
          {"verdicts", verdicts},
          {"killed_by", killed_by},
          {"rulings", rulings},
          {"class", r.survivor ? json(survivor_class_key(*r.survivor)) : json(nullptr)},
          {"evidence", r.survivor ? json(r.evidence) : json(nullptr)},
          {"sanitizer_case", r.sanitizer_case != 0 ? json(cases::label(r.sanitizer_case)) : json(nullptr)},
          {"mark", mark_json(r)}};
}

}  // namespace

json mutants_json(const MutantAnalysis& g) {
  json records = json::array();
  for (const MutantRecord& r : g.mutants)
    records.push_back(record_json(g, r));
  json matrix = json::array(), rows = json::array();
  for (std::size_t k : g.scored) {
    rows.push_back(g.mutants[k].m.id);
    json row = json::array();
    for (const CaseResult& c : g.mutants[k].cases)
      row.push_back(verdict_name(c.judgement.verdict));
    matrix.push_back(row);
  }
  json cs = json::array(), per_case = json::array();
  for (std::size_t c = 0; c < g.analysis.kills.size(); ++c) {
    const std::string label = cases::label(g.cases[c]);
    cs.push_back(label);
    per_case.push_back({{"case", label}, {"kills", g.analysis.kills[c]}, {"alone", g.analysis.unique[c]}});
  }
  auto labelled = [&g](const std::vector<int>& v) {
    json a = json::array();
    for (int c : v)
      a.push_back(cases::label(g.cases[static_cast<std::size_t>(c)]));
    return a;
  };
  return {{"source", g.source},
          {"language", language_name(g.language)},
          {"compile", g.command},
          {"time_limit_seconds", g.limit},
          {"time_limit_from", g.time_given ? "given" : "derived"},
          {"original_slowest", {{"case", cases::label(g.time_case)}, {"cpu_seconds", g.time_cpu}}},
          {"score",
           {{"killed", g.analysis.killed},
            {"scored", g.analysis.mutants},
            {"percent", score_percent(g)},
            {"equivalent", count(g, MutantStatus::equivalent)},
            {"duplicates", count(g, MutantStatus::duplicate)},
            {"not_compiled", count(g, MutantStatus::not_compiled)},
            {"marked", count(g, MutantStatus::marked)},
            {"slower", count(g, MutantStatus::slower)},
            {"unsteady", count(g, MutantStatus::unsteady)},
            {"by_sanitizer", g.sanitized ? json(sanitizer_kills(g)) : json(nullptr)},
            {"total", g.mutants.size()}}},
          {"cases", cs},
          {"matrix", {{"rows", rows}, {"verdicts", matrix}}},
          {"per_case", per_case},
          {"minimal_set", labelled(g.analysis.minimal)},
          {"minimal_set_by", g.analysis.by_subsets ? "every subset" : "exact search"},
          {"add_nothing", labelled(g.analysis.redundant)},
          {"coverage_note", g.coverage_note.empty() ? json(nullptr) : json(g.coverage_note)},
          {"sanitizer_note", g.sanitizer_note.empty() ? json(nullptr) : json(g.sanitizer_note)},
          {"sanitizer_time_limit_seconds", g.sanitized ? json(g.sanitizer_limit) : json(nullptr)},
          {"build_seconds", g.build_seconds},
          {"run_seconds", g.run_seconds},
          {"survivor_seconds", g.survivor_seconds},
          {"records", records},
          {"marks", marks_json(g)},
          {"hunt", hunt_json(g.hunt)}};
}
