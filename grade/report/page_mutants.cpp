// The page's section of mutants: the score, the case x mutant grid of verdicts, the survivors.
#include <string>
#include <vector>

#include "coverage.h"
#include "page.h"
#include "page_parts.h"
#include "printable.h"

namespace page {

namespace {

// A survivor's class and its evidence: " <span class="class">not reached</span>: line 5 runs on no case".
std::string class_of(const json& x) {
  const std::optional<SurvivorClass> c = survivor_class_keyed(str(at(x, "class")));
  if (!c) return "";
  return " <span class=\"class\">" + std::string(survivor_class_text(*c)) +
         "</span>: " + esc(at(x, "evidence"));
}

// The mutants of one accepted solution (the record's "mutants" object, with one of its "records"
// per mutant; the fields are in docs/report.md): the score, the case x mutant grid of verdicts, the
// survivors with their source line.
// The scored mutants that are not killed and not plain survivors: "; not killed: 2 slower, 1
// unsteady" as the score's line says it, "" when there are none (or the record has no counts).
std::string not_killed_counts(const json& score) {
  const double slower = num(at(score, "slower")), unsteady = num(at(score, "unsteady"));
  if (slower + unsteady <= 0) return "";
  return "; not killed: " + formatted("%.0f", slower) + " slower, " + formatted("%.0f", unsteady) +
         " unsteady";
}

// The score's paragraph: the kills of the scored mutants, the scored ones not killed by time or
// an unsteady run, and what is not scored.
void score_paragraph(Page& p, const json& m) {
  const json& score = at(m, "score");
  const double killed = num(at(score, "killed")), scored = num(at(score, "scored"));
  p.add("<p class=\"score\">the cases kill <b class=\"num\">" + formatted("%.0f", killed) + "</b> of " +
        formatted("%.0f", scored) + " mutants (" +
        formatted("%.1f%%",
                  percent_tenths(static_cast<std::size_t>(killed), static_cast<std::size_t>(scored))) +
        ")" +
        (at(score, "by_sanitizer").is_number()
             ? ", " + formatted("%.0f", num(at(score, "by_sanitizer"))) + " of them by the sanitizer build"
             : std::string()) +
        "; " + formatted("%.0f", num(at(score, "equivalent"))) + " equivalent, " +
        formatted("%.0f", num(at(score, "not_compiled"))) + " did not compile" + not_killed_counts(score) +
        (at(m, "marks").is_object()
             ? "; " + formatted("%.0f", num(at(score, "marked"))) + " marked equivalent by <code>" +
                   esc(at(at(m, "marks"), "file")) + "</code>, not scored"
             : "") +
        "</p>\n");
}

// The ruling of record x on the case labelled `label`, or nullptr (its first run was OK).
const json* ruling_of(const json& x, const std::string& label) {
  const json& rs = at(x, "rulings");
  if (!rs.is_array()) return nullptr;
  for (const json& r : rs)
    if (str(at(r, "case")) == label) return &r;
  return nullptr;
}

// The grid of verdicts: a column per mutant scored (killed, surviving, slower, unsteady), a row
// per case.
void kill_grid(Page& p, const json& m) {
  std::vector<const json*> shown;
  for (const json& x : at(m, "records")) {
    const std::string st = str(at(x, "status"));
    if (st == "killed" || st == "survived" || st == "slower" || st == "unsteady") shown.push_back(&x);
  }
  std::vector<std::string> labels;
  for (const json& l : at(m, "cases"))
    labels.push_back(str(l));
  p.add("<div class=\"scroll\"><table class=\"grid\">\n<thead><tr><th>case</th>");
  for (std::size_t k = 0; k < shown.size(); ++k)
    p.add("<th title=\"" + formatted("%.0f", num(at(*shown[k], "id"))) + "\">" + std::to_string(k + 1) +
          "</th>");
  p.add("<th>kills</th></tr></thead>\n<tbody>\n");
  for (std::size_t r = 0; r < labels.size(); ++r) {
    p.add("<tr class=\"mutant-case\"><th>" + html_escaped(labels[r]) + "</th>");
    int kills = 0;
    for (const json* x : shown) {
      const json& vs = at(*x, "verdicts");
      std::string v = vs.is_array() && r < vs.size() ? str(vs[r]) : "";
      const json* ruling = ruling_of(*x, labels[r]);
      const bool sanitizer = v == "OK" && str(at(*x, "sanitizer_case")) == labels[r];
      if (sanitizer) v = "RE";  // the sanitizer build's kill
      const Verdict w = verdict_in(v);
      // A kill is a case ruled one on its two runs; a first run not OK that was not (slower,
      // unsteady) is shown with its letter, unmarked, its ruling in the title.
      const bool kill = sanitizer || (ruling != nullptr && str(at(*ruling, "call")) == "killed");
      kills += kill ? 1 : 0;
      const std::string letter = v.empty()            ? ""
                                 : w == Verdict::ok   ? "·"
                                 : w == Verdict::fail ? "F"
                                                      : html_escaped(v.substr(0, 1));
      const std::string title = ruling != nullptr ? " title=\"" + esc(at(*ruling, "call")) + ": " +
                                                        esc(at(*ruling, "detail")) + "\""
                                                  : "";
      p.add(std::string("<td class=\"") + (kill ? verdict_class(w) : "v-none") + "\" data-verdict=\"" +
            html_escaped(v) + "\"" + title + ">" +
            (kill ? "<span class=\"verdict\">" + letter + "</span>" : letter) + "</td>");
    }
    p.add("<td class=\"num\">" + std::to_string(kills) + "</td></tr>\n");
  }
  p.add(
      "</tbody>\n</table></div>\n<p>A cell: the verdict of the mutant (column) on the case (row); · OK, "
      "W WA, T TLE, M MLE, O OLE, R RE (also the sanitizer build's), F FAIL; a kill is marked, a letter "
      "unmarked is a first run not OK that its second did not make a kill (slower, unsteady).</p>\n");
}

// One survivor's item: where it is, its operator and class, the setter's mark, and its line
// before and after.
std::string survivor_item(const json& m, const json& x, bool marked) {
  std::string survivors;
  const std::string before = str(at(x, "before")), after = str(at(x, "after"));
  const std::string line = str(at(x, "source_line"));
  const double col = num(at(x, "column"));
  survivors += marked ? "<li class=\"survivor marked\">" : "<li class=\"survivor\">";
  survivors += "<code>" + esc(at(m, "source")) + ":" + formatted("%.0f", num(at(x, "line"))) + ":" +
               formatted("%.0f", col) + "</code> " + esc(at(x, "operator")) + ": <code>" +
               html_escaped(before) + "</code> → <code>" + html_escaped(after) + "</code>" + class_of(x);
  if (marked) {
    const json& reason = at(at(x, "mark"), "reason");
    survivors += " <b class=\"mark\">marked equivalent</b>" +
                 (reason.is_string() ? ": " + html_escaped(str(reason)) : std::string());
  }
  const std::size_t at_col = col >= 1 ? static_cast<std::size_t>(col) - 1 : std::string::npos;
  if (!line.empty()) {
    survivors += "<pre class=\"before\">" + html_escaped(line) + "</pre>";
    if (at_col < line.size() && line.compare(at_col, before.size(), before) == 0)
      survivors += "<pre class=\"after\">" +
                   html_escaped(line.substr(0, at_col) + after + line.substr(at_col + before.size())) +
                   "</pre>";
  }
  return survivors + "</li>\n";
}

// The mutants of `status` (slower, unsteady) under a heading of their own, each with the rulings
// of its cases.
void not_killed_list(Page& p, const json& m, const std::string& status, const std::string& heading) {
  std::string items;
  for (const json& x : at(m, "records")) {
    if (str(at(x, "status")) != status) continue;
    std::string why;
    for (const json& r : at(x, "rulings"))
      if (str(at(r, "call")) == status)
        why += "<li>" + esc(at(r, "case")) + ": " + esc(at(r, "verdict")) + ", " + esc(at(r, "detail")) +
               "</li>";
    items += "<li class=\"" + status + "\"><code>" + esc(at(m, "source")) + ":" +
             formatted("%.0f", num(at(x, "line"))) + ":" + formatted("%.0f", num(at(x, "column"))) +
             "</code> <code>" + esc(at(x, "before")) + "</code> → <code>" + esc(at(x, "after")) +
             "</code><ul>" + why + "</ul></li>\n";
  }
  if (!items.empty()) p.add("<h3>" + heading + "</h3>\n<ul class=\"not-killed\">\n" + items + "</ul>\n");
}

}  // namespace

void mutants_section(Page& p, const json& report) {
  const json& m = at(report, "mutants");
  if (!m.is_object()) return;
  p.add("<section id=\"mutants\">\n<h2>Mutants of <code>" + esc(at(m, "source")) + "</code></h2>\n");
  score_paragraph(p, m);
  kill_grid(p, m);
  std::string kept, faults;  // the survivors, and those the sanitizer build killed
  for (const json& x : at(m, "records")) {
    // A survivor the setter marked equivalent is listed among them, as marked, with the reason;
    // those the sanitizer build killed are listed apart.
    const bool marked = str(at(x, "status")) == "marked";
    const bool fault = str(at(x, "class")) == "memory_fault" && !marked;
    if (str(at(x, "status")) != "survived" && !marked && !fault) continue;
    (fault ? faults : kept) += survivor_item(m, x, marked);
  }
  p.add(kept.empty() ? "<p>No mutant survived.</p>\n"
                     : "<h3>Survivors</h3>\n<ul class=\"survivors\">\n" + kept + "</ul>\n");
  not_killed_list(p, m, "slower", "Slower on some case, not killed (both runs TLE, not a kill by time)");
  not_killed_list(p, m, "unsteady", "Unsteady, not killed (the two runs of a case disagree)");
  if (!faults.empty())
    p.add("<h3>Killed by the sanitizer build</h3>\n<ul class=\"survivors\">\n" + faults + "</ul>\n");
  p.add("</section>\n");
}

}  // namespace page
