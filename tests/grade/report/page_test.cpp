// grade_case's HTML page as a pure function of the report's record: the escaping as a table; a
// record made by report_json from a session of every verdict, with hostile names and standard
// error, against the page's structure (balanced, nothing that loads, the matrix in the record's
// order, a detail per case not OK, the time limit's bounds); a page whose figures change keeps
// its structure; the mutants section from its documented fields.
#include "page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expectations.h"
#include "page_support.h"
#include "report.h"

namespace {

using json = nlohmann::ordered_json;

CaseResult a_case(int t, Verdict w, double cpu) {
  CaseResult c;
  c.number = t;
  c.judgement.verdict = w;
  c.figures.exited = true;
  c.figures.cpu = cpu;
  c.figures.wall = cpu + 0.01;
  c.figures.peak = 3 << 20;
  c.figures.size = 100;
  return c;
}

SolutionRecord a_solution(const std::string& name, const std::string& folder, Verdict w) {
  SolutionRecord r;
  r.name = name;
  r.expectation = default_expectation(folder);
  for (int t = 41; t <= 50; ++t)
    r.cases.push_back(a_case(t, w, 0.01 * (t - 40)));
  r.slowest = 0.1;
  r.slowest_case = 50;
  r.peak = 3 << 20;
  r.cpu_bound = 10;
  r.wall_bound = 21;
  r.outcome = {true, "as expected"};
  return r;
}

const char* const hostile_name = "wrong_answer/<script>alert(1)</script>";
// A standard error as it was, held so by the report.
const char* const hostile_err = "</details><img src=x onerror=alert(1)>\nsecond line\n";

// A folder's session with a derived limit of 0.3 s: every verdict, a WA with its difference, an
// RE with hostile standard error, a close TLE, a solution that could not start.
GradingRecord a_session() {
  GradingRecord s;
  s.dir = "cases & <more>";
  s.folder = true;
  s.lim.seconds = 0.3;
  s.time = {LimitFrom::derived, "fast", 50, 0.1, 0.1};
  s.confinement.confined = true;
  s.confinement.landlock_abi = 6;
  s.confinement.seccomp = true;
  s.solutions.push_back(a_solution("accepted/fast", "accepted", Verdict::ok));
  SolutionRecord wa = a_solution(hostile_name, "wrong_answer", Verdict::ok);
  wa.cases[3].judgement = {Verdict::wa, "line 7: read \"1 <b>\", expected \"2 &amp;\""};
  wa.cases[3].diff = Difference{7, "\"1 <b>\"", "\"2 &amp;\""};
  s.solutions.push_back(wa);
  SolutionRecord tle = a_solution("time_limit_exceeded/slow", "time_limit_exceeded", Verdict::ok);
  tle.cases[0].judgement = {Verdict::tle, "CPU 0.45 s, wall 0.46 s, limit 0.30 s"};
  tle.cases[0].figures.cpu = 0.45;
  tle.cases[0].figures.stop = Stop::time;
  tle.cases[1].judgement = {Verdict::tle, "CPU 0.35 s"};
  tle.cases[1].figures.cpu = 0.35;
  tle.cases[1].close = true;
  tle.slowest = 0.45;
  tle.slowest_case = 41;
  tle.cpu_bound = 0.45;
  s.solutions.push_back(tle);
  SolutionRecord re = a_solution("run_time_error/crash", "run_time_error", Verdict::re);
  for (CaseResult& c : re.cases) {
    c.judgement.detail = "exit status 3";
    c.figures.code = 3;
    c.stderr_tail = hostile_err;
  }
  re.cases[9].figures.exited = false;
  re.cases[9].figures.code = 11;
  re.outcome = {false, "expected some RE, got <RE> on all"};
  s.solutions.push_back(re);
  SolutionRecord mle = a_solution("memory_limit_exceeded/hog", "memory_limit_exceeded", Verdict::mle);
  mle.cases[4].judgement = {Verdict::ole, "over 64 MiB"};
  mle.cases[5].judgement = {Verdict::fail, "cannot read the answer file"};
  s.solutions.push_back(mle);
  SolutionRecord dead = a_solution("accepted/missing", "accepted", Verdict::ok);
  dead.cases.clear();
  dead.start_error = SolutionFailure{"no such file"};
  dead.outcome = {false, "cannot start: no such file"};
  s.solutions.push_back(dead);
  s.summary = "4 of 6 solutions as expected; time limit 0.3 s\n";
  s.exit_status = 2;
  s.command_line = {"grade_case", "--solutions", "it's", "--html", "-"};
  return s;
}

std::string lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

}  // namespace

TEST(PageEscaping, AsATable) {
  struct R {
    std::string in, out;
  };
  const R table[] = {
      {"plain text 0.25 s", "plain text 0.25 s"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a & b", "a &amp; b"},
      {"&amp;", "&amp;amp;"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"tab\tline\nend\r", "tab\\tline\\nend\\r"},
      {std::string("nul\0bel\x07"
                   "del\x7f",
                   12),
       "nul\\x00bel\\x07del\\x7f"},
      {"× ÷ é → ≥ 😀", "× ÷ é → ≥ 😀"},                                              // well-formed UTF-8 kept
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},                                  // not UTF-8
      {"cut \xe2\x86", "cut \xef\xbf\xbd\xef\xbf\xbd"},                            // a sequence cut short
      {"overlong \xc0\xaf", "overlong \xef\xbf\xbd\xef\xbf\xbd"},                  // '/' in two bytes
      {"overlong \xe0\x80\xaf", "overlong \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // in three
      {"overlong \xf0\x80\x80\xaf", "overlong \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // in four
      {"lowest \xe0\xa0\x80 \xf0\x90\x80\x80", "lowest \xe0\xa0\x80 \xf0\x90\x80\x80"},  // U+0800, U+10000
      {"surrogate \xed\xa0\x80", "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"past \xf4\x90\x80\x80", "past \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      // The bidirectional controls shown as the terminal shows them, so no name passes for another.
      {"ok\xe2\x80\xaetxt.cpp", "ok\\xe2\\x80\\xaetxt.cpp"},  // U+202E
      {"\xd8\x9c \xe2\x80\x8e \xe2\x81\xa6",
       "\\xd8\\x9c \\xe2\\x80\\x8e \\xe2\\x81\\xa6"},  // U+061C, U+200E, U+2066
      {"", ""},
  };
  for (const R& r : table)
    EXPECT_EQ(html_escaped(r.in), r.out) << r.in;
}

// A solution's name may wrap only between its parts: after '/', '_' and '.', escaped as ever.
TEST(PageEscaping, NamesBreakBetweenTheirParts) {
  EXPECT_EQ(breakable("wrong_answer/off_by_one.c"), "wrong_<wbr>answer/<wbr>off_<wbr>by_<wbr>one.<wbr>c");
  EXPECT_EQ(breakable("a<b>/c&d"), "a&lt;b&gt;/<wbr>c&amp;d");
  EXPECT_EQ(breakable("plain"), "plain");
  EXPECT_EQ(breakable(""), "");
}

TEST(Page, HostileTextStaysText) {
  const std::string html = page_html(report_json(a_session()));
  const std::string l = lower(html);
  EXPECT_EQ(l.find("<script"), std::string::npos);
  EXPECT_EQ(l.find("<img"), std::string::npos);
  EXPECT_NE(html.find("wrong_<wbr>answer/<wbr>&lt;script&gt;alert(1)&lt;/<wbr>script&gt;"),
            std::string::npos);
  EXPECT_NE(html.find("&lt;/details&gt;&lt;img src=x onerror=alert(1)&gt;\nsecond line\n"),
            std::string::npos);
  EXPECT_NE(html.find("cases &amp; &lt;more&gt;"), std::string::npos);
  EXPECT_NE(html.find("&lt;RE&gt;"), std::string::npos);
  EXPECT_EQ(page::unbalanced(html), "");
}

// Nothing on the page loads anything: no script, no element that fetches, no address but the
// page's own anchors, each of which names an element of the page.
TEST(Page, SelfContained) {
  const std::string html = page_html(report_json(a_session()));
  const std::string l = lower(html);
  for (const char* banned : {"url(", "@import", "http:", "https:", "@font-face", "//"})
    EXPECT_EQ(l.find(banned), std::string::npos) << banned;
  for (const page::Tag& t : page::tags(l)) {
    for (const char* element : {"script", "link", "img", "iframe", "object", "embed", "svg", "video", "audio",
                                "base", "form", "picture", "source"})
      EXPECT_NE(t.name, element);
    for (const char* attribute : {" src=", " srcset=", " on", " background=", " action=", " poster="})
      EXPECT_EQ(t.attributes.find(attribute), std::string::npos) << t.name << t.attributes;
  }
  std::vector<std::string> ids;
  for (const page::Tag& t : page::tags(html))
    if (const std::string id = page::attribute(t.attributes, "id"); !id.empty()) {
      EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << "id twice: " << id;
      ids.push_back(id);
    }
  std::size_t anchors = 0;
  for (const page::Tag& t : page::tags(html)) {
    const std::string href = page::attribute(t.attributes, "href");
    if (href.empty()) continue;
    ++anchors;
    ASSERT_EQ(href[0], '#') << href;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), href.substr(1)), 1) << href;
  }
  EXPECT_EQ(anchors, 1u + 2u + 10u + 10u);  // a link from every cell not OK to its details
}

// The matrix holds the record's verdicts in its order, one cell per case (a row that could not
// start has ten empty ones), marks the rows not as expected, and every case not OK has its
// details with what its verdict needs.
// A solution that did not compile: its cells say CE, its row holds the compiler's first error
// lines (escaped), and the legend names CE; one that cannot start shows a dash of its own.
TEST(Page, ACompileErrorIsShownAsOne) {
  GradingRecord s = a_session();
  SolutionRecord ce = a_solution("wrong_answer/broken.cpp", "wrong_answer", Verdict::ok);
  ce.cases.clear();
  ce.build = BuildNote{"cpp",
                       {"/usr/bin/g++", "broken.cpp", "-o", "{binary}"},
                       true,
                       false,
                       SolutionFailure{"broken.cpp:1:21: error: 'x' was not declared <here>"}};
  ce.outcome = {false, "compile error"};
  s.solutions.push_back(ce);
  const std::string html = page_html(report_json(s));
  const std::vector<std::vector<std::string>> rows = page::verdict_rows(html);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), std::vector<std::string>(10, "CE"));
  EXPECT_EQ(page::count_of(html, "<span class=\"verdict\">CE</span>"), 10u);
  EXPECT_NE(
      html.find(
          "<pre class=\"errors\">broken.cpp:1:21: error: &#39;x&#39; was not declared &lt;here&gt;</pre>"),
      std::string::npos);
  EXPECT_NE(html.find("<span class=\"verdict v-ce\">CE</span> did not compile"), std::string::npos);
  EXPECT_EQ(page::count_of(html, "<span class=\"verdict\">—</span>"), 10u);  // accepted/missing
}

TEST(Page, MatrixAndDetailsFollowTheRecord) {
  const json record = report_json(a_session());
  const std::string html = page_html(record);
  const std::vector<std::vector<std::string>> rows = page::verdict_rows(html);
  ASSERT_EQ(rows.size(), record["solutions"].size());
  std::size_t not_ok = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const json& cs = record["solutions"][k]["cases"];
    std::vector<std::string> want(10, "");
    for (std::size_t c = 0; c < cs.size(); ++c) {
      want[c] = cs[c]["verdict"];
      not_ok += want[c] != "OK";
    }
    EXPECT_EQ(rows[k], want) << k;
  }
  EXPECT_EQ(page::count_of(html, "<tr class=\"solution broken\""),
            2u);  // the RE row and the one that cannot start
  EXPECT_EQ(page::count_of(html, "<details class=\"case "), not_ok);
  const std::string wa = page::element(html, "d-1-44");
  EXPECT_NE(wa.find("data-verdict=\"WA\""), std::string::npos) << wa;
  EXPECT_NE(wa.find("line <span class=\"num line\">7</span>"), std::string::npos) << wa;
  EXPECT_NE(wa.find("<pre class=\"read\">&quot;1 &lt;b&gt;&quot;</pre>"), std::string::npos) << wa;
  EXPECT_NE(wa.find("<pre class=\"expected\">&quot;2 &amp;amp;&quot;</pre>"), std::string::npos) << wa;
  const std::string tle = page::element(html, "d-2-41");
  EXPECT_NE(tle.find("CPU <span class=\"num\">0.45 s</span> against the limit of 0.3 s"), std::string::npos)
      << tle;
  EXPECT_NE(tle.find("stopped by the grader for time"), std::string::npos) << tle;
  EXPECT_NE(html.find(">TLE*</a>"), std::string::npos);  // close to the limit
  EXPECT_NE(page::element(html, "d-3-41").find("exit status <span class=\"num\">3</span>"),
            std::string::npos);
  EXPECT_NE(page::element(html, "d-3-50").find("killed by signal <span class=\"num\">11</span>"),
            std::string::npos);
  EXPECT_NE(page::element(html, "d-4-41")
                .find("peak <span class=\"num\">3.0 MiB</span> against the limit of 256.0 MiB"),
            std::string::npos);
  EXPECT_NE(page::element(html, "d-4-45")
                .find("output <span class=\"num\">0.0 MiB</span> against the limit of 64.0 MiB"),
            std::string::npos);
  EXPECT_NE(
      html.find(
          "<span class=\"mark\">✗ not as expected:</span> <span class=\"why\">cannot start: no such file"),
      std::string::npos);
  EXPECT_NE(html.find("exit status <span class=\"num\" id=\"exit-status\">2</span>"), std::string::npos);
  EXPECT_NE(
      html.find(
          "<code class=\"command\">grade_case --solutions &#39;it&#39;\\&#39;&#39;s&#39; --html -</code>"),
      std::string::npos);
  EXPECT_NE(html.find("<p class=\"summary\">4 of 6 solutions as expected; time limit 0.3 s</p>"),
            std::string::npos);
}

// A case's standard error: its first ten lines shown, and the rest (the 11th on) under a line
// that says how many more, none lost and none shown twice.
TEST(Page, TheFirstTenLinesOfStandardErrorThenHowManyMore) {
  auto lines = [](int from, int to) {
    std::string text;
    for (int k = from; k <= to; ++k)
      text += "line " + std::to_string(k) + "\n";
    return text;
  };
  const struct {
    int lines;
    const char* more;  // the summary of the rest, "" for none
  } rows[] = {{1, ""}, {10, ""}, {11, "1 line more"}, {12, "2 lines more"}, {25, "15 lines more"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lines);
    GradingRecord s = a_session();
    s.solutions[3].cases[0].stderr_tail = lines(1, row.lines);  // run_time_error/crash on .41
    const std::string html = page_html(report_json(s));
    EXPECT_NE(html.find("<pre class=\"stderr\">" + lines(1, std::min(row.lines, 10)) + "</pre>\n"),
              std::string::npos);
    const std::string rest = "<details><summary>" + std::string(row.more) + "</summary><pre>" +
                             lines(11, row.lines) + "</pre></details>";
    if (row.more[0] != '\0') {
      EXPECT_NE(html.find(rest), std::string::npos) << html;
    } else {
      EXPECT_EQ(html.find("more</summary>"), std::string::npos);
    }
    EXPECT_EQ(page::count_of(html, "line 1\n"), 1u);
    EXPECT_EQ(page::count_of(html, "line " + std::to_string(row.lines) + "\n"), 1u);
  }
}

// Every lower bound is its slowest case x 2, every upper one its slowest ÷ 1.5 (at least that
// much when that case was stopped), beside the limit and its resolution.
TEST(Page, TheBoundsOfADerivedLimit) {
  const std::string html = page_html(report_json(a_session()));
  const std::string bounds = page::element(html, "bounds");
  ASSERT_FALSE(bounds.empty());
  EXPECT_EQ(page::count_of(bounds, "<tr class=\"bound lower\">"), 4u);  // those that started
  EXPECT_EQ(page::count_of(bounds, "<tr class=\"bound upper\">"), 1u);
  EXPECT_NE(bounds.find(
                "<td>accepted/fast</td><td>.50</td><td class=\"num\">0.10 s</td><td>× 2</td><td class=\"num "
                "value\">0.20 s</td>"),
            std::string::npos);
  EXPECT_NE(bounds.find("<td>time_limit_exceeded/slow</td><td>.41</td><td class=\"num\">≥ 0.45 s</td><td>÷ "
                        "1.5</td><td class=\"num value\">≥ 0.30 s</td>"),
            std::string::npos)
      << bounds;
  EXPECT_NE(bounds.find("ticks every 0.1 s"), std::string::npos);
  EXPECT_NE(html.find("rounded up to a multiple of 0.1 s"), std::string::npos);
  // The lowest upper bound is a stopped run's: all that is known is that it lies beyond.
  EXPECT_NE(
      bounds.find("The lowest upper bound is at least 0.30 s (its run was stopped there, so the solution "
                  "takes longer): at least 0.00 s over the limit."),
      std::string::npos)
      << bounds;
  GradingRecord unstopped = a_session();
  for (SolutionRecord& r : unstopped.solutions)
    for (CaseResult& c : r.cases)
      c.figures.stop = Stop::none;
  EXPECT_NE(page::element(page_html(report_json(unstopped)), "bounds")
                .find("The lowest upper bound, 0.30 s, is 0.00 s over the limit."),
            std::string::npos);
  // A given limit has no bounds to show.
  GradingRecord given = a_session();
  given.time = {LimitFrom::given, "", 0, 0, 0};
  for (SolutionRecord& r : given.solutions)
    r.expectation->for_time_limit = false;
  EXPECT_EQ(page::element(page_html(report_json(given)), "bounds"), "");
}

// A problem package's multipliers: its lower bounds are its ac_to_time_limit times their slowest
// case, its upper bounds their slowest case over its time_limit_to_tle.
TEST(Page, TheBoundsOfAPackagesDerivedLimit) {
  GradingRecord s = a_session();
  s.package = PackageValidation{};
  s.time.factor = 5;
  s.time.tle_factor = 3;
  const std::string bounds = page::element(page_html(report_json(s)), "bounds");
  EXPECT_NE(bounds.find(
                "<td>accepted/fast</td><td>.50</td><td class=\"num\">0.10 s</td><td>× 5</td><td class=\"num "
                "value\">0.50 s</td>"),
            std::string::npos)
      << bounds;
  EXPECT_NE(bounds.find("<td>time_limit_exceeded/slow</td><td>.41</td><td class=\"num\">≥ 0.45 s</td><td>÷ "
                        "3</td><td class=\"num value\">≥ 0.15 s</td>"),
            std::string::npos)
      << bounds;
}

// The figures (times, peaks, sizes, the limit) reach the page only as text and styles: a record
// whose figures all differ makes the same elements.
TEST(Page, StructureDoesNotDependOnFigures) {
  GradingRecord a = a_session(), b = a_session();
  b.lim.seconds = 7.5;
  b.time.cpu = 3;
  for (SolutionRecord& r : b.solutions) {
    r.slowest *= 40;
    r.cpu_bound = 0.01;
    for (CaseResult& c : r.cases) {
      c.figures.cpu = c.figures.cpu * 97 + 3;
      c.figures.wall *= 50;
      c.figures.peak = c.figures.peak * 13 + 7;
      c.figures.size = 1 << 30;
    }
  }
  const std::string pa = page_html(report_json(a)), pb = page_html(report_json(b));
  EXPECT_NE(pa, pb);
  EXPECT_EQ(page::structure(pa), page::structure(pb));
}

// The mutants' fields (documented with the report's): the score, a grid of the scored ones by
// case, the survivors with their line before and after.
TEST(Page, Mutants) {
  json record = report_json(a_session());
  EXPECT_EQ(page::element(page_html(record), "mutants"), "");
  const json ten_ok = json::array({"OK", "OK", "OK", "OK", "OK", "OK", "OK", "OK", "OK", "OK"});
  json killed = ten_ok;
  killed[2] = "WA";
  killed[7] = "TLE";
  record["mutants"] = {{"source", "direct<1>.cpp"},
                       {"score", {{"killed", 1}, {"scored", 2}, {"equivalent", 1}, {"not_compiled", 3}}},
                       {"cases", {".41", ".42", ".43", ".44", ".45", ".46", ".47", ".48", ".49", ".50"}},
                       {"records",
                        {{{"id", 1},
                          {"line", 12},
                          {"column", 21},
                          {"operator", "relational"},
                          {"before", "<"},
                          {"after", "<="},
                          {"source_line", "  for (int i = 0; i < n; ++i) {"},
                          {"status", "survived"},
                          {"verdicts", ten_ok}},
                         {{"id", 2},
                          {"line", 13},
                          {"column", 5},
                          {"operator", "literal"},
                          {"before", "0"},
                          {"after", "1"},
                          {"source_line", "    0;"},
                          {"status", "killed"},
                          {"verdicts", killed}},
                         {{"id", 3},
                          {"line", 14},
                          {"column", 5},
                          {"operator", "literal"},
                          {"before", "1"},
                          {"after", "2"},
                          {"source_line", "    1;"},
                          {"status", "equivalent"},
                          {"verdicts", nullptr}}}}};
  const std::string html = page_html(record);
  EXPECT_EQ(page::unbalanced(html), "");
  const std::string m = page::element(html, "mutants");
  ASSERT_FALSE(m.empty());
  EXPECT_NE(m.find("<code>direct&lt;1&gt;.cpp</code>"), std::string::npos);
  EXPECT_NE(m.find("kill <b class=\"num\">1</b> of 2 mutants (50.0%); 1 equivalent, 3 did not compile"),
            std::string::npos);
  EXPECT_EQ(page::count_of(m, "<tr class=\"mutant-case\">"), 10u);
  EXPECT_EQ(page::count_of(m, "data-verdict=\"OK\""), 18u);  // the equivalent one has no column
  EXPECT_EQ(page::count_of(m, "data-verdict=\"WA\""), 1u);
  EXPECT_EQ(page::count_of(m, "data-verdict=\"TLE\""), 1u);
  EXPECT_EQ(page::count_of(m, "<li class=\"survivor\">"), 1u);
  EXPECT_NE(
      m.find("<code>direct&lt;1&gt;.cpp:12:21</code> relational: <code>&lt;</code> → <code>&lt;=</code>"),
      std::string::npos);
  EXPECT_NE(m.find("<pre class=\"before\">  for (int i = 0; i &lt; n; ++i) {</pre>"), std::string::npos);
  EXPECT_NE(m.find("<pre class=\"after\">  for (int i = 0; i &lt;= n; ++i) {</pre>"), std::string::npos);
}

// Each survivor's class and evidence, and the mutants the sanitizer build killed: apart, counted in
// the score, their killing case an RE cell of the grid.
TEST(Page, MutantClasses) {
  json record = report_json(a_session());
  const json two_ok = json::array({"OK", "OK"});
  auto mutant = [&](int id, const char* status, const char* cls, const std::string& evidence,
                    json sanitizer) {
    return json{
        {"id", id},           {"line", 10 + id}, {"column", 3},           {"operator", "literal"},
        {"before", "0"},      {"after", "1"},    {"source_line", "  0;"}, {"status", status},
        {"verdicts", two_ok}, {"class", cls},    {"evidence", evidence},  {"sanitizer_case", sanitizer}};
  };
  record["mutants"] = {
      {"source", "s.c"},
      {"score", {{"killed", 1}, {"scored", 3}, {"equivalent", 0}, {"not_compiled", 0}, {"by_sanitizer", 1}}},
      {"cases", {".41", ".42"}},
      {"records",
       {mutant(1, "survived", "not_reached", "line 11 runs on no case", nullptr),
        mutant(2, "survived", "same_answers", "line 12 runs on 2 of 2 <cases>", nullptr),
        mutant(3, "killed", "memory_fault", ".42: ==2==ERROR: AddressSanitizer: heap-buffer-overflow",
               ".42")}}};
  const std::string html = page_html(record);
  EXPECT_EQ(page::unbalanced(html), "");
  const std::string m = page::element(html, "mutants");
  EXPECT_NE(m.find("(33.3%), 1 of them by the sanitizer build; 0 equivalent"), std::string::npos) << m;
  EXPECT_EQ(page::count_of(m, "<li class=\"survivor\">"), 3u);
  const std::size_t faults = m.find("<h3>Killed by the sanitizer build</h3>");
  ASSERT_NE(faults, std::string::npos) << m;
  EXPECT_LT(m.find("<span class=\"class\">not reached</span>: line 11 runs on no case"), faults);
  EXPECT_LT(
      m.find("<span class=\"class\">reached, same answers</span>: line 12 runs on 2 of 2 &lt;cases&gt;"),
      faults);
  EXPECT_GT(m.find("<span class=\"class\">memory fault</span>: .42: ==2==ERROR: AddressSanitizer: "
                   "heap-buffer-overflow"),
            faults);
  // The grid: the sanitizer's kill on .42 alone, every other cell OK.
  EXPECT_EQ(page::count_of(m, "data-verdict=\"RE\""), 1u);
  EXPECT_EQ(page::count_of(m, "data-verdict=\"OK\""), 5u);
  EXPECT_LT(m.find("<th>.42</th>"), m.find("data-verdict=\"RE\""));
}
