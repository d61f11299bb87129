// The page is built as one string, section by section, from the record only: the structure (which
// elements, in which order, with which classes) depends on the record's names, verdicts and
// expectations, never on its figures, which reach the page only as text and as the widths and
// places of bars. Every string of the record goes through html_escaped before it is written;
// the rest of the page is this file's own constant text.
#include "page.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "page_parts.h"
#include "page_style.h"
#include "printable.h"
#include "results.h"

using namespace page;

namespace {

// A command line as a shell would take it back: arguments of safe characters as they are, the
// others in single quotes.
std::string shell_words(const json& args) {
  // The result is plain text with shell quoting only. The footer passes it through html_escaped
  // afterwards, so quotes and ampersands still have to be escaped by the caller.
  std::string line;
  if (!args.is_array()) return line;
  for (const json& a : args) {
    const std::string s = str(a);
    // An empty argument is not plain: it has to appear as '' or it would vanish from the line. The
    // test is an allow-list, so a character not named here, a space or a non-ASCII byte for
    // instance, leads to quoting.
    const bool plain = !s.empty() && s.find_first_not_of(
                                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789_-+=/.,:@%") == std::string::npos;
    std::string word = plain ? s : "'";
    if (!plain) {
      // Nothing can be escaped inside single quotes, so a quote in the argument closes the string,
      // adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
      for (const char c : s)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
      word += "'";
    }
    // No word is ever empty, since an empty argument is written as '', so an empty line means that
    // this is the first word and needs no space before it.
    line += (line.empty() ? "" : " ") + word;
  }
  return line;
}

// A standard error as the report holds it (as it was) cut into its lines, each shown on one line:
// valid UTF-8 as it is, control bytes and bytes that are not UTF-8 escaped.
std::vector<std::string> stderr_lines(const std::string& text) {
  std::vector<std::string> lines;
  // A newline ends a line and does not start another, so "a\n" gives one line and "a\n\n" gives
  // "a" and an empty one. Without a last newline, find returns npos, which min turns into the
  // text's size; from then passes the end and the loop stops.
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    lines.push_back(shown(std::string_view(text).substr(from, end - from)));
    from = end + 1;
  }
  // Empty text still gives one empty line, so the result always has a first element.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

// The cases of the record, in order: its list of cases (else the labels of its first solution
// that ran, else .41 ... .50, as a record of an earlier grader has them).
std::vector<std::string> case_labels(const json& report) {
  std::vector<std::string> labels;
  // An empty list counts as none, so the fallbacks below apply to it too.
  if (at(report, "cases").is_array() && !at(report, "cases").empty()) {
    for (const json& c : at(report, "cases"))
      labels.push_back(str(c));
    return labels;
  }
  // Only the first solution with a non-empty list is read. The matrix draws its columns from these
  // labels and looks each solution's cases up by them, so a case that only a later solution has
  // gets no column here.
  for (const json& s : at(report, "solutions"))
    if (at(s, "cases").is_array() && !at(s, "cases").empty()) {
      for (const json& c : at(s, "cases"))
        labels.push_back(str(at(c, "case")));
      return labels;
    }
  for (int t = 41; t <= 50; ++t)
    labels.push_back("." + std::to_string(t));
  return labels;
}

// Whether a solution's row is marked: not as expected, or for a single command, not OK on all.
bool broken(const json& report, const json& s) {
  // A boolean settles the question whatever the verdicts are: a solution that is expected to fail,
  // and does, is not marked although its cases are not OK.
  const json& held = at(s, "as_expected");
  if (held.is_boolean()) return !held.get<bool>();
  if (str(at(report, "mode")) == "solutions") return true;  // no expectation held: cannot start
  const json& cs = at(s, "cases");
  // Without any case there is nothing to show that the command passed, and any_of over an empty
  // list would give false, so this has to be tested first.
  if (!cs.is_array() || cs.empty()) return true;
  return std::any_of(cs.begin(), cs.end(),
                     [](const json& c) { return verdict_in(str(at(c, "verdict"))) != Verdict::ok; });
}

// Writes the title and the list of facts and leaves the header element open: page_html closes it
// after limit_axis, whose section therefore lies inside it.
void header(Page& p, const json& report) {
  const json& lim = at(report, "limits");
  p.add("<header>\n<h1>grade_case: " +
        std::string(str(at(report, "mode")) == "solutions" ? "a folder of solutions"
                    : str(at(report, "mode")) == "mutants" ? "mutants"
                                                           : "one command") +
        "</h1>\n<dl class=\"facts\">\n");
  p.add("<dt>cases folder</dt><dd><code>" + esc(at(report, "cases_folder")) + "</code></dd>\n");
  const std::string from = str(at(lim, "time_limit_from"));
  // This string gathers markup and is added as it stands, so each text of the record has to be
  // escaped as it is joined on.
  std::string time = "<span class=\"num\" id=\"time-limit\">" + limit_seconds(num(at(lim, "time_seconds"))) +
                     "</span> of CPU time, " + html_escaped(from);
  const json& d = at(lim, "derived_from");
  // The derivation is spelled out only for a derived limit, for example "derived: the slowest case
  // of accepted/direct, .44, ..., × 2". The factor counts as 2 when the record has none, the same
  // default as in bounds_of.
  if (from == "derived" && d.is_object()) {
    time += ": the slowest case of " + esc(at(d, "solution")) + ", " + esc(at(d, "case")) + ", " +
            seconds(num(at(d, "cpu_seconds"))) + ", × " + formatted("%g", num(at(d, "factor"), 2));
    // The rounding is mentioned only when the record has a number for it.
    if (has_number(at(d, "resolution_seconds")))
      time += ", rounded up to a multiple of " + limit_seconds(num(at(d, "resolution_seconds")));
  }
  time += "; wall time " + limit_seconds(num(at(lim, "wall_seconds")));
  p.add("<dt>time limit</dt><dd>" + time + "</dd>\n");
  p.add("<dt>memory limit</dt><dd class=\"num\">" + mib(num(at(lim, "memory_bytes"))) + "</dd>\n");
  p.add("<dt>output limit</dt><dd class=\"num\">" + mib(num(at(lim, "output_bytes"))) + "</dd>\n");
  p.add("<dt>processes</dt><dd>" + formatted("%g", num(at(lim, "processes"))) + " at once</dd>\n");
  const json& k = at(report, "confinement");
  std::string how;
  // Confinement is claimed only on an explicit true: a flag that is absent or not a boolean reads
  // as not confined. The flags below follow the same rule, so a gap in the record never overstates
  // what was in force.
  if (!at(k, "confined").is_boolean() || !at(k, "confined").get<bool>()) {
    how = "not confined (--no-confine)";
  } else {
    how = at(k, "landlock_abi").is_number() ? "Landlock ABI " + formatted("%g", num(at(k, "landlock_abi")))
                                            : "no Landlock";
    how += at(k, "seccomp").is_boolean() && at(k, "seccomp").get<bool>() ? ", seccomp" : ", no seccomp";
  }
  // Joined on in both cases, since how a run's processes are grouped is reported for unconfined
  // runs too.
  how += at(k, "pid_namespace").is_boolean() && at(k, "pid_namespace").get<bool>()
             ? "; a PID namespace per run"
             : "; a process group per run";
  if (at(k, "user_namespace").is_boolean() && at(k, "user_namespace").get<bool>())
    how += ", in a user namespace";
  if (at(k, "process_limit_by").is_string())
    how += "; processes counted by " + esc(at(k, "process_limit_by"));
  p.add("<dt>confinement</dt><dd>" + how);
  // The list of what was not had goes inside the same dd element, so the element is closed only
  // after it.
  if (at(k, "not_had").is_array() && !at(k, "not_had").empty()) {
    p.add("<ul class=\"not-had\">");
    for (const json& line : at(k, "not_had"))
      p.add("<li>" + esc(line) + "</li>");
    p.add("</ul>");
  }
  p.add("</dd>\n</dl>\n");
}

// One bound of the time limit, from a solution's slowest case.
struct BoundRow {
  // Tells how value comes from cpu: a lower bound is cpu times factor, an upper bound is cpu
  // divided by factor.
  bool lower = true;
  std::string name, label;
  double cpu = 0, value = 0;
  bool at_least = false;  // the slowest case was stopped: the solution would have taken longer
  double factor = 2;      // a lower bound's multiplier, an upper bound's divisor
};

// Collects one row for each solution that bounds the limit, in the record's order, which is also
// the order of the lanes in limit_axis.
std::vector<BoundRow> bounds_of(const json& report) {
  std::vector<BoundRow> rows;
  // A package's multipliers where the report gives them; else twice and 1.5.
  const json& d = at(at(report, "limits"), "derived_from");
  const double ac = d.is_object() ? num(at(d, "factor"), 2) : 2,
               tle = d.is_object() ? num(at(d, "tle_factor"), 1.5) : 1.5;
  for (const json& s : at(report, "solutions")) {
    const std::string kind = str(at(s, "time_limit_bound"));
    // A solution that bounds nothing, or has no slowest case to take a time from, gives no row.
    if ((kind != "lower" && kind != "upper") || !at(s, "slowest_case").is_string()) continue;
    BoundRow b;
    b.lower = kind == "lower";
    b.name = name_of(s);
    b.label = str(at(s, "slowest_case"));
    b.cpu = num(at(s, "slowest_cpu_seconds"));
    b.factor = b.lower ? ac : tle;
    // With the default factors, a slowest case of 0.28 s gives a lower bound of 0.28 × 2 = 0.56 s,
    // and one of 3 s gives an upper bound of 3 / 1.5 = 2 s.
    b.value = b.lower ? b.cpu * ac : b.cpu / tle;
    // Only the slowest case matters here, as the bound comes from its time. If that run was
    // stopped, its CPU time is a minimum, and limit_axis writes both figures with "≥".
    for (const json& c : at(s, "cases"))
      if (str(at(c, "case")) == b.label && !at(c, "stopped_for").is_null()) b.at_least = true;
    rows.push_back(b);
  }
  return rows;
}

// The step of ticks for an axis up to `top`: the resolution (else 10^k), times 1, 2, 5, 10, 20, ...
// until at most 20 ticks fit.
double tick_step(double top, double resolution) {
  assert(top > 0);
  // Without a resolution the base is the power of ten that gives from 10 to just under 100 ticks:
  // for top = 1.15, log10(0.115) is about -0.94, its floor is -1, and the base is 0.1, which makes
  // 11.5 ticks.
  const double base = resolution > 0 ? resolution : std::pow(10.0, std::floor(std::log10(top / 10)));
  double step = base;
  // The integer division (k + 1) / 3 raises the power of ten at every third step, so k = 0, 1, 2,
  // 3 give base times 2, 5, 10, 20. For top = 3.45 and a resolution of 0.1, 34.5 ticks are too
  // many, and the step becomes 0.2 with 17.25. The bound on k ends the loop when the resolution is
  // tiny beside top.
  for (int k = 0; top / step > 20 && k < 60; ++k)
    step = base * std::pow(10.0, (k + 1) / 3) * (k % 3 == 0 ? 2 : k % 3 == 1 ? 5 : 1);
  return step;
}

// The time limit's bounds on one axis: a lane per bound, with the chosen limit across all lanes
// and the resolution's step below it shaded, and the ticks; also a table, so the figures read as
// text.
void limit_axis(Page& p, const json& report) {
  const std::vector<BoundRow> rows = bounds_of(report);
  // Without a bound the whole section is left out, heading included.
  if (rows.empty()) return;
  const json& lim = at(report, "limits");
  const double limit = num(at(lim, "time_seconds"));
  const double resolution = num(at(at(lim, "derived_from"), "resolution_seconds"));
  // The axis has to hold the limit and every bound, with 15% more so that the furthest mark does
  // not sit on the right edge. For a limit of 0.6 s and an upper bound of 2 s, top is 2.3 and the
  // limit lies about 26% along.
  double top = limit;
  for (const BoundRow& b : rows)
    top = std::max(top, b.value);
  top *= 1.15;
  // A zero top would divide by zero in place and fail the assertion in tick_step.
  if (top <= 0) top = 1;
  const auto place = [top](double x) { return percent(x / top); };
  // One string serves all lanes, the bounds' and the limit's own, so the line falls at the same
  // place in each row.
  std::string lane_limit = "<span class=\"limit\" style=\"left:" + place(limit) + "\"></span>";
  // The shaded part ends at the limit: for 0.6 s with a resolution of 0.1 s it runs from 0.5 to
  // 0.6. The max and the min matter when the resolution is larger than the limit: the shading then
  // starts at 0 and is as wide as the limit. A limit that was given was not rounded, so it has no
  // shading.
  if (resolution > 0 && str(at(lim, "time_limit_from")) == "derived")
    lane_limit = "<span class=\"step\" style=\"left:" + place(std::max(0.0, limit - resolution)) +
                 ";width:" + percent(std::min(resolution, limit) / top) + "\"></span>" + lane_limit;
  p.add("<section id=\"bounds\">\n<h2>Where the time limit lies</h2>\n");
  p.add(
      "<table class=\"axis-table\">\n<thead><tr><th>bound</th><th>solution</th><th>slowest "
      "case</th><th>CPU</th>"
      "<th></th><th>bound</th><th>on one axis</th></tr></thead>\n<tbody>\n");
  // The value -1 means that no bound of that kind has been seen; the sentences on the margin test
  // for it, as a record may have bounds of one kind only.
  double highest_lower = -1, lowest_upper = -1;
  bool upper_at_least = false;  // the lowest upper bound is a stopped run's: at least that
  for (const BoundRow& b : rows) {
    // The closest bound on each side of the limit is kept, the highest lower and the lowest upper,
    // because those two alone decide how much room the limit has.
    if (b.lower) {
      highest_lower = std::max(highest_lower, b.value);
    } else if (lowest_upper < 0 || b.value < lowest_upper) {
      lowest_upper = b.value;
      upper_at_least = b.at_least;
    }
    const std::string kind = b.lower ? "lower" : "upper";
    p.add("<tr class=\"bound " + kind + "\"><td>" + kind + "</td><td>" + html_escaped(b.name) + "</td><td>" +
          html_escaped(b.label) + "</td><td class=\"num\">" + (b.at_least ? "≥ " : "") + seconds(b.cpu) +
          "</td><td>" + (b.lower ? "× " : "÷ ") + formatted("%g", b.factor) +
          "</td><td class=\"num value\">" + (b.at_least ? "≥ " : "") + seconds(b.value) +
          "</td><td class=\"track\"><div class=\"lane\">" + lane_limit + "<span class=\"point " + kind +
          "\" style=\"left:" + place(b.value) + "\"></span></div></td></tr>\n");
  }
  // The ticks, one every step, are a background repeated at the step's width: figures in a style,
  // so that the page's elements do not depend on them.
  const double step = tick_step(top, resolution);
  const std::string ticks = "<span class=\"ticks\" style=\"background-size:" + percent(step / top) +
                            " 100%\"></span><span class=\"tick-label\" style=\"left:0\">0</span>";
  p.add("<tr class=\"bound limit\"><td>limit</td><td colspan=\"4\">ticks every " + limit_seconds(step) +
        "</td><td class=\"num value\">" + limit_seconds(limit) +
        "</td><td class=\"track\"><div class=\"lane\">" + ticks + lane_limit +
        "</div></td></tr>\n</tbody>\n</table>\n");
  // The condition for naming the shaded step is the one that drew it in lane_limit; the two have
  // to change together, or the text would describe a mark that is not there.
  std::string margin = "<p class=\"margin\">On the axis, the line is the limit";
  margin += resolution > 0 && str(at(lim, "time_limit_from")) == "derived"
                ? ", the shaded step below it the resolution it was rounded up by. "
                : ". ";
  // For a highest lower bound of 0.56 s and a limit of 0.6 s, the margin given is 0.04 s.
  if (highest_lower >= 0)
    margin += "The highest lower bound, " + seconds(highest_lower) + ", is " +
              seconds(limit - highest_lower) + " under the limit. ";
  // The "at least" wording needs an upper bound at or over the limit. A bound below the limit
  // takes the last branch, stopped or not, where the capitals of UNDER draw the eye to it.
  if (lowest_upper >= 0 && upper_at_least && lowest_upper >= limit)
    // A run stopped at its bound says only that the solution takes longer: no margin is known.
    margin += "The lowest upper bound is at least " + seconds(lowest_upper) +
              " (its run was stopped there, so the solution takes longer): at least " +
              seconds(lowest_upper - limit) + " over the limit.";
  else if (lowest_upper >= 0)
    margin += "The lowest upper bound, " + seconds(lowest_upper) + ", is " + seconds(lowest_upper - limit) +
              (lowest_upper >= limit ? " over" : " UNDER") + " the limit.";
  p.add(margin + "</p>\n</section>\n");
}

// The anchor of a case's details: the row's number and the case's label without its dot.
std::string detail_id(std::size_t row, const std::string& label) {
  // Only digits and lower-case letters of the label are kept, so row 3 and ".42" give "d-3-42",
  // and slashes, hyphens and capitals drop out as well. The row number keeps the same case of two
  // solutions apart. The matrix makes its links and case_details its targets with this function,
  // so both have to pass the same row and label.
  std::string id = "d-" + std::to_string(row) + "-";
  for (const char c : label)
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) id += c;
  return id;
}

// The swatches use the same classes as the matrix's cells, so a verdict looks alike in both. CE is
// written by hand because it is no case's verdict: the matrix puts it in the cells of a solution
// whose build failed.
void legend(Page& p) {
  p.add("<p class=\"legend\">");
  for (const Verdict w :
       {Verdict::ok, Verdict::wa, Verdict::tle, Verdict::mle, Verdict::ole, Verdict::re, Verdict::fail})
    p.add(std::string("<span><span class=\"verdict ") + verdict_class(w) + "\">" + verdict_name(w) +
          "</span></span>");
  p.add("<span><span class=\"verdict v-ce\">CE</span> did not compile: no case ran</span>");
  p.add(
      "<span><span class=\"swatch bar\"><span class=\"fill\" style=\"width:50%\"></span></span> CPU time, "
      "the bar's width twice the limit</span><span>│ the limit</span><span><span "
      "style=\"border-left:2px dotted var(--tle)\">&nbsp;</span>the CPU time the run was stopped at (at the "
      "right end: there or later)</span>"
      "<span>* TLE close to the limit</span></p>\n");
}

// Draws one row per solution and one cell per label of case_labels, whether or not the solution
// has that case, so that the columns line up.
void matrix(Page& p, const json& report) {
  const std::vector<std::string> labels = case_labels(report);
  const double limit = num(at(at(report, "limits"), "time_seconds"));
  // A bar's full width stands for twice the limit, which puts the limit's mark in the middle of
  // each bar: with a limit of 0.6 s, a run of 0.28 s fills 0.28 / 1.2, about 23%. Without a limit
  // the scale is 1, to avoid dividing by zero.
  const double scale = limit > 0 ? 2 * limit : 1;
  p.add("<section id=\"matrix\">\n<h2>Solutions by case</h2>\n");
  legend(p);
  p.add(
      "<div class=\"scroll\"><table class=\"matrix\">\n<thead><tr><th "
      "class=\"name\">solution</th><th>expected</th>");
  for (const std::string& l : labels)
    p.add("<th class=\"case\">" + html_escaped(l) + "</th>");
  p.add("<th>slowest</th><th>peak</th><th>result</th></tr></thead>\n<tbody>\n");
  // Counts all solutions, marked or not. It goes into data-row and into the links to the details,
  // so it has to advance exactly as the count in case_details does.
  std::size_t row = 0;
  for (const json& s : at(report, "solutions")) {
    const bool bad = broken(report, s);
    p.add("<tr class=\"solution " + std::string(bad ? "broken" : "held") + "\" data-row=\"" +
          std::to_string(row) + "\"><th class=\"name\" scope=\"row\">" + breakable(name_of(s)) +
          "</th><td class=\"rule\">" + esc(at(s, "rule")) + "</td>");
    const double bound = num(at(s, "cpu_bound_seconds"));
    // A solution that did not build, or cannot start, ran no case: its cells say which.
    const json& errors = at(at(s, "build"), "errors");
    // Error text in the build's record is the sign of a failed build; the same flag later prints
    // that text in the result column.
    const bool ce = errors.is_string();
    // Calling rfind with position 0 tests for a prefix only. A failed build is ruled out first, so
    // it is shown as CE whatever its result says.
    const bool unstarted = !ce && str(at(s, "result")).rfind("cannot start", 0) == 0;
    for (const std::string& l : labels) {
      // Cases are matched by label and not by position, so a list that is shorter or in another
      // order still fills the right columns.
      const json* found = nullptr;
      for (const json& c : at(s, "cases"))
        if (str(at(c, "case")) == l) found = &c;
      if (found == nullptr) {
        // CE is for a failed build, the long dash for a solution that could not start, and the
        // short dash for a case that is merely absent. The last two leave data-verdict empty.
        const char* word = ce ? "CE" : unstarted ? "—" : "–";
        p.add(std::string("<td class=\"cell ") + (ce ? "v-ce" : "v-none") + "\" data-case=\"" +
              html_escaped(l) + "\" data-verdict=\"" + (ce ? "CE" : "") + "\"><span class=\"verdict\">" +
              word + "</span></td>");
        continue;
      }
      const json& c = *found;
      const std::string v = str(at(c, "verdict"));
      const Verdict w = verdict_in(v);
      const bool close = at(c, "close_to_limit").is_boolean() && at(c, "close_to_limit").get<bool>();
      const std::string word = html_escaped(v) + (close ? "*" : "");
      p.add(std::string("<td class=\"cell ") + verdict_class(w) + "\" data-case=\"" + html_escaped(l) +
            "\" data-verdict=\"" + html_escaped(v) + "\">");
      // An OK case has no entry in case_details, so a link from it would lead nowhere; every other
      // verdict links to its entry.
      if (w == Verdict::ok)
        p.add("<span class=\"verdict\">" + word + "</span>");
      else
        p.add("<a class=\"verdict\" href=\"#" + detail_id(row, l) + "\">" + word + "</a>");
      const double cpu = num(at(c, "cpu_seconds"));
      // Fill, limit and bound are all divided by the same scale, so their places within a bar can
      // be compared directly.
      p.add("<div class=\"bar\"><span class=\"fill\" style=\"width:" + percent(cpu / scale) +
            "\"></span><span class=\"limit\" style=\"left:" + percent(limit / scale) +
            "\"></span><span class=\"bound\" style=\"left:" + percent(bound / scale) + "\"></span>");
      p.add("</div><div class=\"figs\"><span class=\"cpu\">" + seconds(cpu) + "</span><span class=\"peak\">" +
            mib(num(at(c, "peak_bytes"))) + "</span></div></td>");
    }
    // Without a slowest case the two figures stay blank: a zero would read as a measurement.
    const bool ran = at(s, "slowest_case").is_string();
    p.add("<td class=\"fig num\">" + (ran ? seconds(num(at(s, "slowest_cpu_seconds"))) : std::string()) +
          "</td><td class=\"fig num\">" + (ran ? mib(num(at(s, "peak_bytes"))) : std::string()) +
          "</td><td class=\"result\">");
    if (bad) p.add("<span class=\"mark\">✗ not as expected:</span> ");
    p.add("<span class=\"why\">" + esc(at(s, "result")) + "</span>");
    if (ce)  // the compiler's first error lines, from the first that names an error
      p.add("<pre class=\"errors\">" + esc(errors) + "</pre>");
    for (const json& w : at(s, "warnings"))
      p.add("<br><span class=\"warning\">⚠ " + esc(w) + "</span>");
    p.add("</td></tr>\n");
    // Reached for every solution, as the loop over the solutions has no early exit; a continue
    // added above would shift the links of all later rows.
    ++row;
  }
  p.add("</tbody>\n</table></div>\n</section>\n");
}

// What a case not OK shows when opened.
std::string case_body(const json& report, const json& c) {
  const json& lim = at(report, "limits");
  const std::string v = str(at(c, "verdict"));
  const Verdict w = verdict_in(v);
  std::string b;
  // Each verdict brings the figures that explain it, next to the limit it broke where there is
  // one. A verdict without a branch, such as FAIL, or a WA without a recorded difference, shows
  // only what the two general parts further down add.
  const json& d = at(c, "difference");
  if (w == Verdict::wa && d.is_object()) {
    b += "<p>first difference on line <span class=\"num line\">" + formatted("%.0f", num(at(d, "line"))) +
         "</span></p>\n<table class=\"diff\"><tr><th>read</th><td><pre class=\"read\">" + esc(at(d, "read")) +
         "</pre></td></tr><tr><th>expected</th><td><pre class=\"expected\">" + esc(at(d, "expected")) +
         "</pre></td></tr></table>\n";
  } else if (w == Verdict::tle) {
    b += "<p>CPU <span class=\"num\">" + seconds(num(at(c, "cpu_seconds"))) +
         "</span> against the limit of " + limit_seconds(num(at(lim, "time_seconds"))) + "; wall " +
         seconds(num(at(c, "wall_seconds"))) + " against " + limit_seconds(num(at(lim, "wall_seconds"))) +
         "</p>\n";
  } else if (w == Verdict::mle) {
    b += "<p>peak <span class=\"num\">" + mib(num(at(c, "peak_bytes"))) + "</span> against the limit of " +
         mib(num(at(lim, "memory_bytes"))) + "</p>\n";
  } else if (w == Verdict::ole) {
    b += "<p>output <span class=\"num\">" + mib(num(at(c, "output_bytes"))) +
         "</span> against the limit of " + mib(num(at(lim, "output_bytes"))) + "</p>\n";
  } else if (w == Verdict::re) {
    // A signal goes before an exit status, so a record with both shows the signal.
    if (at(c, "signal").is_number())
      b += "<p>killed by signal <span class=\"num\">" + formatted("%.0f", num(at(c, "signal"))) +
           "</span> (" + esc(at(c, "signal_name")) + ")</p>\n";
    else if (at(c, "exit_status").is_number())
      b += "<p>exit status <span class=\"num\">" + formatted("%.0f", num(at(c, "exit_status"))) +
           "</span></p>\n";
  }
  // Does not depend on the verdict, so it can follow any of the paragraphs above.
  if (at(c, "stopped_for").is_string())
    b += "<p>stopped by the grader for " + esc(at(c, "stopped_for")) + "</p>\n";
  if (at(c, "stderr").is_string()) {
    const std::vector<std::string> lines = stderr_lines(str(at(c, "stderr")));
    constexpr std::size_t FIRST = 10;
    // The line break is added after the escaping: html_escaped would turn it into a visible
    // backslash and n, and the lines would run together in the pre element.
    std::string first;
    for (std::size_t k = 0; k < lines.size() && k < FIRST; ++k)
      first += html_escaped(lines[k]) + "\n";
    b += "<p>standard error (of its last 4 KiB, the first lines):</p>\n<pre class=\"stderr\">" + first +
         "</pre>\n";
    // The lines past the tenth are folded, not dropped: 13 lines show 10 and then "3 lines more",
    // and 11 show "1 line more". With 10 or fewer there is no fold at all.
    if (lines.size() > FIRST) {
      std::string rest;
      for (std::size_t k = FIRST; k < lines.size(); ++k)
        rest += html_escaped(lines[k]) + "\n";
      const std::size_t more = lines.size() - FIRST;
      b += "<details><summary>" + std::to_string(more) + (more == 1 ? " line" : " lines") +
           " more</summary><pre>" + rest + "</pre></details>\n";
    }
  }
  return b;
}

// Writes the entries that the matrix's cells link to. Everything is gathered in a string first, so
// that the section and its heading are written only if some case is not OK.
void case_details(Page& p, const json& report) {
  std::string all;
  std::size_t row = 0;
  for (const json& s : at(report, "solutions")) {
    std::string one;
    for (const json& c : at(s, "cases")) {
      const std::string v = str(at(c, "verdict"));
      const Verdict w = verdict_in(v);
      if (w == Verdict::ok) continue;
      const std::string l = str(at(c, "case"));
      one += std::string("<details class=\"case ") + verdict_class(w) + "\" id=\"" + detail_id(row, l) +
             "\" data-verdict=\"" + html_escaped(v) + "\"><summary><span class=\"verdict\">" +
             html_escaped(v) + "</span><b>" + html_escaped(l) + "</b> <span class=\"detail\">" +
             esc(at(c, "detail")) + "</span></summary>\n" + case_body(report, c) + "</details>\n";
    }
    // A solution whose cases are all OK, or that ran none, gets no heading.
    if (!one.empty())
      all += "<div class=\"solution-details\" data-row=\"" + std::to_string(row) + "\"><h3>" +
             html_escaped(name_of(s)) + "</h3>\n" + one + "</div>\n";
    // Advances for solutions without an entry too, or the anchors would no longer match the row
    // numbers in the matrix's links.
    ++row;
  }
  if (all.empty()) return;
  p.add("<section id=\"details\">\n<h2>Cases not OK</h2>\n" + all + "</section>\n");
}

// Ends the page with the summary, the exit status and the command that was run; the last two are
// left out when the record lacks them.
void footer(Page& p, const json& report) {
  const json& sum = at(report, "summary");
  p.add("<footer>\n<p class=\"summary\">" + esc(at(sum, "line")) + "</p>\n");
  if (at(sum, "exit_status").is_number()) {
    const int status = static_cast<int>(num(at(sum, "exit_status")));
    // Any status other than 0 and 1 gets the third meaning.
    const char* meaning = status == 0   ? "all as expected"
                          : status == 1 ? "some not as expected"
                                        : "a case got FAIL or a solution could not be started";
    p.add("<p>exit status <span class=\"num\" id=\"exit-status\">" + std::to_string(status) + "</span> (" +
          meaning + ")</p>\n");
  }
  if (at(report, "command_line").is_array())
    p.add("<p>command: <code class=\"command\">" + html_escaped(shell_words(at(report, "command_line"))) +
          "</code></p>\n");
  p.add("<p>" + esc(at(report, "program")) + " " + esc(at(report, "version")) + "</p>\n</footer>\n");
}

// The length of the UTF-8 sequence that starts text[i], or 0 when it is not well formed (an
// overlong form, a surrogate, past U+10FFFF, or cut short).
std::size_t utf8_length(std::string_view text, std::size_t i) {
  // The cast to unsigned matters where char is signed: a byte such as 0xe2 would otherwise be
  // negative and fail the comparisons below. The caller has to pass an i inside the text.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // the range of the second byte
  // The bytes 0xc0 and 0xc1 could only start overlong forms of ASCII, so two-byte sequences begin
  // at 0xc2.
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    // After 0xe0 a second byte below 0xa0 would encode a value under U+0800, which fits in two
    // bytes; after 0xed one above 0x9f would encode a surrogate.
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    // After 0xf0 a second byte below 0x90 would encode a value under U+10000, which fits in three
    // bytes; after 0xf4 one above 0x8f would pass U+10FFFF.
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    // Continuation bytes with no lead byte end here, as do 0xf5 and above. ASCII would as well,
    // but html_escaped handles it before calling.
    return 0;
  }
  // The length has to be tested first, as it keeps the reads of the following bytes inside the
  // text. The bytes e2 82 ac give 3, while e2 82 at the end of the text gives 0.
  if (i + n > text.size() || b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xbf) return 0;
  return n;
}

}  // namespace

// Each part is escaped on its own and the tag is added afterwards, since escaping the joined
// string would show the tag as text. The separators are ASCII, so a cut never falls inside a UTF-8
// sequence. The name "a/b_c.c" is cut into "a/", "b_", "c." and "c".
std::string breakable(std::string_view name) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t k = 0; k < name.size(); ++k)
    if (name[k] == '/' || name[k] == '_' || name[k] == '.') {
      out += html_escaped(name.substr(from, k + 1 - from)) + "<wbr>";
      from = k + 1;
    }
  return out + html_escaped(name.substr(from));
}

// Goes through the text once and never looks at its own output again, so text that already holds
// "&lt;" becomes "&amp;lt;" and is shown as it was written. Escaping a string twice would
// therefore show.
std::string html_escaped(std::string_view text) {
  std::string t;
  t.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8_length(text, i);
      // Only one byte is passed over, and the next is tried as a new start: a sequence cut short
      // after e2 82 gives two replacement characters, and a valid character after a bad byte is
      // kept.
      if (n == 0) {
        t += "\xef\xbf\xbd";  // U+FFFD
        ++i;
      } else if (bidi_control(text.substr(i, n), n)) {  // as the terminal shows it: \xe2\x80\xae
        t += escaped(text.substr(i, n));
        i += n;
      } else {
        t.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '&':
        t += "&amp;";
        break;
      case '<':
        t += "&lt;";
        break;
      case '>':
        t += "&gt;";
        break;
      case '"':
        t += "&quot;";
        break;
      case '\'':
        t += "&#39;";
        break;
      // Tabs and line ends become two visible characters, so a value stays on one line. A caller
      // that wants a real line break has to add it after escaping, as case_body does.
      case '\t':
        t += "\\t";
        break;
      case '\n':
        t += "\\n";
        break;
      case '\r':
        t += "\\r";
        break;
      default:
        // The remaining control characters, DEL included, become four characters: the byte 0x1b is
        // written as \x1b.
        if (c < 0x20 || c == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          t += hex;
        } else {
          t += static_cast<char>(c);
        }
    }
  }
  return t;
}

// Puts the sections together in reading order; each appends to the same Page, so the order of the
// calls is the order of the page.
std::string page_html(const json& report) {
  assert(report.is_object());
  Page p;
  p.add(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>grade_case: " +
      esc(at(report, "cases_folder")) + "</title>\n<style>" + page_style + "</style>\n</head>\n<body>\n");
  // These two calls and the closing tag after them belong together: header opens the element,
  // limit_axis may add its section to it, and main can start only once it is closed.
  header(p, report);
  limit_axis(p, report);
  p.add("</header>\n<main>\n");
  matrix(p, report);
  case_details(p, report);
  mutants_section(p, report);
  p.add("</main>\n");
  footer(p, report);
  p.add("</body>\n</html>\n");
  return p.out;
}
