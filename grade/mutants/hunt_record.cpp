// The kept inputs are named by the case they were written as (".51"), else by their place in the
// hunt ("input 3").
#include "hunt_record.h"

#include <cstdio>

#include "case_names.h"
#include "mutant_report.h"
#include "printable.h"

namespace {

using json = nlohmann::ordered_json;

std::string name_of(const HuntRecord& h, std::size_t k) {
  return h.cases[k].written != 0 ? cases::label(h.cases[k].written) : "input " + std::to_string(k + 1);
}

std::string sizes(const HuntCase& c) {
  return "n " + std::to_string(c.n) + ", m " + std::to_string(c.m) + ", q " + std::to_string(c.q);
}

const MutantRecord& record(const MutantAnalysis& g, int id) {
  return g.mutants[static_cast<std::size_t>(id) - 1];
}

// "WA, line 3: ..." as a kill is shown; "sanitizer build: RE, ASan: ..." for its sanitizer build's.
std::string how(const HuntKill& k) {
  return std::string(k.sanitizer ? "sanitizer build: " : "") + verdict_name(k.verdict) +
         (k.detail.empty() ? "" : ", " + escaped(k.detail));
}

long reached(const HuntRecord& h, int id) {
  const auto it = h.reached.find(id);
  return it == h.reached.end() ? 0 : it->second;
}

// The survivors no input killed that ran on at least LIKELY_EQUIVALENT_AFTER reaching inputs
// (likely), or on fewer.
std::vector<int> not_killed(const HuntRecord& h, bool likely) {
  std::vector<int> out;
  for (const int id : h.untouched)
    if ((reached(h, id) >= LIKELY_EQUIVALENT_AFTER) == likely) out.push_back(id);
  return out;
}

// "head:" and a line per survivor of ids with the reaching inputs it ran on; "" for none.
std::string with_reach(const MutantAnalysis& g, const HuntRecord& h, const std::vector<int>& ids,
                       const std::string& head) {
  if (ids.empty()) return "";
  std::string out = head + ":\n";
  for (const int id : ids) {
    const long n = reached(h, id);
    out += "    " + mutant_label(g, record(g, id)) + "  (run on " + std::to_string(n) +
           (n == 1 ? " input" : " inputs") + (h.reach_measured ? " that reach its line)\n" : ")\n");
  }
  return out;
}

// How the survivors were run: on the inputs that reach their line or on every one, and with
// their sanitizer builds.
std::string run_how(const HuntRecord& h) {
  std::string out = h.reach_measured
                        ? "each survivor run on the inputs that reach its line (the original's coverage)"
                        : "each survivor run on every input (reach not measured" +
                              (h.reach_note.empty() ? std::string() : ": " + escaped(h.reach_note)) + ")";
  return out + (h.sanitized ? ", and its sanitizer build beside the original's\n" : "\n");
}

// "head:" and a line per mutant of ids; "" when there are none.
std::string listed(const MutantAnalysis& g, const std::vector<int>& ids, const std::string& head) {
  if (ids.empty()) return "";
  std::string out = head + ":\n";
  for (const int id : ids)
    out += "    " + mutant_label(g, record(g, id)) + "\n";
  return out;
}

}  // namespace

std::string hunt_lines(const MutantAnalysis& g, const HuntRecord& h) {
  if (!h.ran) return "";
  char head[400];
  std::snprintf(
      head, sizeof head, "hunt (seed %llu, %s): %ld of %ld inputs in %.1f s for %zu survivors%s\n",
      static_cast<unsigned long long>(h.seed), h.bounds.c_str(), h.inputs, h.planned, h.seconds,
      h.hunted.size(),
      h.cut_short ? formatted(" (cut short by --hunt-seconds %g)", h.budget.value_or(0)).c_str() : "");
  std::string out = head;
  if (h.repeated > 0)  // the line's end: "...survivors" then this
    out.insert(out.find('\n'), formatted("; %ld of the inputs repeat one before, not run again", h.repeated));
  out += run_how(h);
  if (h.original_wrong)
    out += "the original is wrong on an input of the hunt (" + sizes(h.against_original) + ", drawn by " +
           h.against_original.strategy + "): " + escaped(h.original_verdict) + "\n";
  for (std::size_t k = 0; k < h.cases.size(); ++k) {
    const HuntCase& c = h.cases[k];
    out += name_of(h, k) + " (" + sizes(c) + ", drawn by " + c.strategy + ") kills " +
           std::to_string(c.kills.size()) + (c.kills.size() == 1 ? " survivor:\n" : " survivors:\n");
    for (std::size_t i = 0; i < c.kills.size(); ++i)
      out += "    " + mutant_label(g, record(g, c.kills[i])) + "  (" + how(c.how[i]) + ")\n";
  }
  if (!h.cases.empty()) {
    std::string fewest;
    for (const int k : h.fewest)
      fewest += (fewest.empty() ? "" : " ") + name_of(h, static_cast<std::size_t>(k));
    out += "fewest new cases that kill every killed survivor: " + fewest + "\n";
  }
  out += listed(g, h.unrepeated, "killed once, but the kill did not repeat on the final runs (not killed)");
  const std::string reaching = h.reach_measured ? " that reach their line" : "";
  out += with_reach(g, h, not_killed(h, true),
                    "likely equivalent (no input killed them, each run on at least " +
                        std::to_string(LIKELY_EQUIVALENT_AFTER) + " inputs" + reaching + ")");
  out += with_reach(g, h, not_killed(h, false),
                    "not killed, but run on too few inputs" + reaching + " to call them likely equivalent (" +
                        std::to_string(LIKELY_EQUIVALENT_AFTER) + " are needed)");
  if (!h.cases.empty() && h.into.empty()) out += "(--hunt-into DIR writes these inputs as cases)\n";
  return out;
}

namespace {

// A kept input's kills: each survivor with the verdict and the ruling's detail.
json kills_json(const HuntCase& c) {
  json out = json::array();
  for (std::size_t i = 0; i < c.kills.size(); ++i)
    out.push_back({{"id", c.kills[i]},
                   {"verdict", verdict_name(c.how[i].verdict)},
                   {"detail", c.how[i].detail},
                   {"sanitizer", c.how[i].sanitizer}});
  return out;
}

}  // namespace

json hunt_json(const HuntRecord& h) {
  if (!h.ran) return nullptr;
  json cs = json::array();
  for (std::size_t k = 0; k < h.cases.size(); ++k) {
    const HuntCase& c = h.cases[k];
    cs.push_back({{"name", name_of(h, k)},
                  {"case", c.written != 0 ? json(cases::label(c.written)) : json(nullptr)},
                  {"strategy", c.strategy},
                  {"index", c.index},
                  {"n", c.n},
                  {"m", c.m},
                  {"q", c.q},
                  {"kills", kills_json(c)},
                  {"input", c.input.size() <= 4096 ? json(c.input) : json(nullptr)}});
  }
  json fewest = json::array();
  for (const int k : h.fewest)
    fewest.push_back(name_of(h, static_cast<std::size_t>(k)));
  json wrong = nullptr;
  if (h.original_wrong)
    wrong = {
        {"strategy", h.against_original.strategy},
        {"index", h.against_original.index},
        {"verdict", h.original_verdict},
        {"input", h.against_original.input.size() <= 4096 ? json(h.against_original.input) : json(nullptr)}};
  json reached_by = json::array();
  for (const auto& [id, n] : h.reached)
    reached_by.push_back({{"id", id}, {"inputs", n}});
  return {{"seed", h.seed},
          {"planned_inputs", h.planned},
          {"inputs", h.inputs},
          {"repeated_inputs", h.repeated},
          {"bounds", h.bounds},
          {"budget_seconds", h.budget ? json(*h.budget) : json(nullptr)},
          {"cut_short", h.cut_short},
          {"seconds", h.seconds},
          {"hunted", h.hunted},
          {"reach_measured", h.reach_measured},
          {"reach_note", h.reach_note.empty() ? json(nullptr) : json(h.reach_note)},
          {"sanitized", h.sanitized},
          {"reaching_inputs", reached_by},
          {"cases", cs},
          {"fewest", fewest},
          {"not_killed", h.untouched},
          {"likely_equivalent", not_killed(h, true)},
          {"likely_equivalent_after", LIKELY_EQUIVALENT_AFTER},
          {"unrepeated", h.unrepeated},
          {"into", h.into.empty() ? json(nullptr) : json(h.into)},
          {"original_wrong", wrong}};
}
