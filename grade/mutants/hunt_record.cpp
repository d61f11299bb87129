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

}  // namespace

std::string hunt_lines(const MutantAnalysis& g, const HuntRecord& h) {
  if (!h.ran) return "";
  char head[200];
  std::snprintf(head, sizeof head, "hunt (seed %llu): %ld inputs in %.1f s for %zu survivors\n",
                static_cast<unsigned long long>(h.seed), h.inputs, h.seconds, h.hunted.size());
  std::string out = head;
  if (h.original_wrong)
    out += "the original is wrong on an input of the hunt (" + sizes(h.against_original) + ", drawn by " +
           h.against_original.strategy + "): " + escaped(h.original_verdict) + "\n";
  for (std::size_t k = 0; k < h.cases.size(); ++k) {
    const HuntCase& c = h.cases[k];
    out += name_of(h, k) + " (" + sizes(c) + ", drawn by " + c.strategy + ") kills " +
           std::to_string(c.kills.size()) + (c.kills.size() == 1 ? " survivor:\n" : " survivors:\n");
    for (const int id : c.kills)
      out += "    " + mutant_label(g, record(g, id)) + "\n";
  }
  if (!h.cases.empty()) {
    std::string fewest;
    for (const int k : h.fewest)
      fewest += (fewest.empty() ? "" : " ") + name_of(h, static_cast<std::size_t>(k));
    out += "fewest new cases that kill every killed survivor: " + fewest + "\n";
  }
  if (!h.untouched.empty()) {
    out += "likely equivalent (no input of " + std::to_string(h.inputs) + " killed them):\n";
    for (const int id : h.untouched)
      out += "    " + mutant_label(g, record(g, id)) + "\n";
  }
  if (!h.cases.empty() && h.into.empty()) out += "(--hunt-into DIR writes these inputs as cases)\n";
  return out;
}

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
                  {"kills", c.kills},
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
  return {{"seed", h.seed},
          {"budget_seconds", h.budget},
          {"seconds", h.seconds},
          {"inputs", h.inputs},
          {"hunted", h.hunted},
          {"cases", cs},
          {"fewest", fewest},
          {"likely_equivalent", h.untouched},
          {"into", h.into.empty() ? json(nullptr) : json(h.into)},
          {"original_wrong", wrong}};
}
