// The mutants of a source: exactly the expected ones on a tiny fixture that has an operator of
// every row but swap beside the same operators in places that must stay as they are (a comment, a
// preprocessor line and its continuation, a raw string, a character literal, template argument
// lists of the library's and of the source's own); integer literals in every base; applying a
// mutant changes only its place; the same text gives the same ids; which names are swapped; the
// records and the printing of a source with CR LF line ends.
#include "mutants.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mutant_report.h"

namespace {

using mutation::Mutant;

const std::string fixture = R"src(#include <vector>  // a < b + 1
#define TWICE(x) ((x) * 2 + \
                  1)
/* if (a < b) n--; */
template <class T, int N = 3>
struct Box {};
int f(int n, const char* s) {
  std::vector<int> v(3);
  Box<int, 2 + 1> b;
  const char* r = R"x(a < b)" + 1)x";
  char c = '<';
  int t = 0;
  for (int i = 0; i < n; ++i) t += i;
  if (t > 2 && s) t--;
  return t - v.size();
}
)src";

std::string shown(const Mutant& m) {
  return std::to_string(m.id) + " " + std::to_string(m.line) + ":" + std::to_string(m.col) + " " +
         mutation::op_name(m.op) + " " + m.before + " -> " + m.after;
}

std::vector<std::string> all_shown(const std::string& source) {
  std::vector<std::string> out;
  for (const Mutant& m : mutation::mutants_of(source))
    out.push_back(shown(m));
  return out;
}

TEST(Mutants, FixtureGivesExactlyTheExpectedOnes) {
  const std::vector<std::string> expected = {
      "1 8:22 literal 3 -> 4",
      "2 8:22 literal 3 -> 2",
      "3 12:11 literal 0 -> 1",
      "4 13:16 literal 0 -> 1",
      "5 13:19 negate i < n -> !(i < n)",
      "6 13:21 relational < -> <=",
      "7 13:21 relational < -> >",
      "8 13:21 relational < -> >=",
      "9 13:21 relational < -> ==",
      "10 13:21 relational < -> !=",
      "11 13:23 bound n -> n + 1",
      "12 13:23 bound n -> n - 1",
      "13 13:26 increment ++ -> --",
      "14 13:31 statement t += i; -> ;",
      "15 13:33 compound += -> -=",
      "16 13:33 compound += -> *=",
      "17 13:33 compound += -> /=",
      "18 13:33 compound += -> %=",
      "19 14:7 negate t > 2 && s -> !(t > 2 && s)",
      "20 14:9 relational > -> <",
      "21 14:9 relational > -> <=",
      "22 14:9 relational > -> >=",
      "23 14:9 relational > -> ==",
      "24 14:9 relational > -> !=",
      "25 14:11 literal 2 -> 3",
      "26 14:11 literal 2 -> 1",
      "27 14:13 logical && -> ||",
      "28 14:19 statement t--; -> ;",
      "29 14:20 increment -- -> ++",
      "30 15:12 arithmetic - -> +",
      "31 15:12 arithmetic - -> *",
      "32 15:12 arithmetic - -> /",
      "33 15:12 arithmetic - -> %",
  };
  EXPECT_EQ(all_shown(fixture), expected);
}

TEST(Mutants, SameTextSameMutants) {
  EXPECT_EQ(all_shown(fixture), all_shown(fixture));
  EXPECT_EQ(all_shown(fixture + "\n// more\n"), all_shown(fixture));
}

TEST(Mutants, AppliedChangesOnlyItsPlace) {
  for (const Mutant& m : mutation::mutants_of(fixture)) {
    const std::string s = mutation::applied(fixture, m);
    EXPECT_EQ(s.substr(0, m.offset), fixture.substr(0, m.offset)) << shown(m);
    EXPECT_EQ(s.substr(m.offset, m.after.size()), m.after) << shown(m);
    EXPECT_EQ(s.substr(m.offset + m.after.size()), fixture.substr(m.offset + m.before.size())) << shown(m);
    EXPECT_EQ(mutation::source_line(fixture, m.line).substr(static_cast<std::size_t>(m.col - 1), 1),
              m.before.substr(0, 1))
        << shown(m);
  }
}

// Each line a statement of a function body; the literal's mutants, in the source's own base.
TEST(Mutants, IntegerLiteralsInEveryBase) {
  const struct {
    const char* literal;
    std::vector<std::string> after;
  } rows[] = {
      {"0", {"1"}},
      {"1", {"2", "0"}},
      {"32768", {"32769", "32767"}},
      {"10u", {"11u", "9u"}},
      {"7LL", {"8LL", "6LL"}},
      {"0x1f", {"0x20", "0x1e"}},
      {"010", {"011", "07"}},
      {"01", {"02", "0"}},
      {"0b10", {"0b11", "0b1"}},
      {"1'000", {"1001", "999"}},
      {"1.5", {}},
      {"1e5", {}},
      {"0x1p3", {}},
      {"2.f", {}},
  };
  for (const auto& row : rows) {
    const std::string source = std::string("void g() { x(") + row.literal + "); }";
    std::vector<std::string> after;
    for (const Mutant& m : mutation::mutants_of(source)) {
      if (m.op != mutation::Op::literal) continue;
      EXPECT_EQ(m.before, row.literal);
      after.push_back(m.after);
    }
    EXPECT_EQ(after, row.after) << row.literal;
  }
}

// Places no operator may touch, each beside one it must.
TEST(Mutants, NothingOutsideCode) {
  const struct {
    const char* source;
    std::size_t mutants;  // all of them are of the code's one `a - b`
  } rows[] = {
      {"// a < b\nint g(int a, int b) { return a - b; }", 4},
      {"// a line comment that goes on \\\n a < b\nint g(int a, int b) { return a - b; }", 4},  // spliced
      {"int x; // CR LF\r\nint g(int a, int b) { return a - b; }\r\n", 4},
      {"// spliced at a CR LF \\\r\n a < b\r\nint g(int a, int b) { return a - b; }\r\n", 4},
      {"/* a < b\n c++ */ int g(int a, int b) { return a - b; }", 4},
      {"#if A < 2\n#endif\nint g(int a, int b) { return a - b; }", 4},
      {"#define M(a) \\\n  a + 1\nint g(int a, int b) { return a - b; }", 4},
      {"int g(int a, int b) { const char* s = \"a<b\\\" + 1\"; return a - b; }", 4},
      {"int g(int a, int b) { char c = '+'; return a - b; }", 4},
      {"int g(int a, int b) { auto s = u8R\"(\" a < b )\"; return a - b; }", 4},
      {"int g(int a, int b) { std::map<int, std::vector<int>> m; return a - b; }", 4},
      {"int g(int a, int b) { return static_cast<long>(a) - b; }", 4},
      {"bool operator<(A x, A y);\nint g(int a, int b) { return a - b; }", 4},
      {"int g(int a, int b) { int* p = &a; return a - b; }", 4},
  };
  for (const auto& row : rows) {
    const std::vector<Mutant> ms = mutation::mutants_of(row.source);
    EXPECT_EQ(ms.size(), row.mutants) << row.source;
    for (const Mutant& m : ms)
      EXPECT_EQ(m.before, "-") << row.source;
  }
}

// Which statements are deleted: expression statements in blocks, never a declaration, a return
// or a statement of a for's header.
TEST(Mutants, StatementsDeleted) {
  const struct {
    const char* source;
    std::vector<std::string> deleted;
  } rows[] = {
      {"void g() { f(); x = y; ++z; }", {"f();", "x = y;", "++z;"}},
      {"void g() { int a; T b; std::vector<T> c; T* d; const T& e = f; return; }", {}},
      {"void g() { if (a) f(); else h(); while (b) k(); do m(); while (c); }",
       {"f();", "h();", "k();", "m();"}},
      {"void g() { for (i = 0; i; i = j) f(); }", {"f();"}},
      {"struct S { int a; void g() { a = 1; } };", {"a = 1;"}},
      {"void g() { sort(b, e, [](int x, int y) { h(x); return x < y; }); }",
       {"sort(b, e, [](int x, int y) { h(x); return x < y; });", "h(x);"}},
      {"int a = f(); int b[] = {1, 2};", {}},
  };
  for (const auto& row : rows) {
    std::vector<std::string> deleted;
    for (const Mutant& m : mutation::mutants_of(row.source))
      if (m.op == mutation::Op::statement) deleted.push_back(m.before);
    EXPECT_EQ(deleted, row.deleted) << row.source;
  }
}

// Which names are swapped: two subscripts in a row, two neighbouring arguments of a call, each one
// plain name, the two not the same; nothing else.
TEST(Mutants, NamesSwapped) {
  const struct {
    const char* source;
    std::vector<std::string> swapped;  // before -> after
  } rows[] = {
      {"void g() { x = a[i][j]; }", {"i][j -> j][i"}},
      {"void g() { x = a[i] [ j ][k]; }", {"i] [ j -> j] [ i", "j ][k -> k ][j"}},
      {"void g() { x = a[i][i] + a[i + 1][j] + a[i][j + 1] + a[i](j) + a[0][j]; }", {}},
      {"void g() { f(x, y); }", {"x, y -> y, x"}},
      {"void g() { s.f(x,\n  y, z); }", {"x,\n  y -> y,\n  x", "y, z -> z, y"}},
      {"void g() { auto p = std::make_pair(x, y); T t(u, v); }", {"x, y -> y, x", "u, v -> v, u"}},
      {"void g() { f(x, 1, y); h(x, g(y), z); k(x, x); m(x.a, y); n(&x, y); }", {}},
      {"void g() { f(this, y); f(true, false); f(nullptr, y); }", {}},
      {"int g(int x, int y) { if (x, y) {} while (x, y) {} return (x, y); }", {}},
      {"void g() { f(\"x, y\"); /* f(x, y) */ }", {}},
      {"#define F(x, y) f(x, y)\nvoid g() { std::max<int>(x, y); }", {}},
      {"void g() { f(a[i][j], y); }", {"i][j -> j][i"}},
  };
  for (const auto& row : rows) {
    std::vector<std::string> swapped;
    for (const Mutant& m : mutation::mutants_of(row.source))
      if (m.op == mutation::Op::swap) swapped.push_back(m.before + " -> " + m.after);
    EXPECT_EQ(swapped, row.swapped) << row.source;
  }
}

// The records and the printing of a source with CR LF line ends: a mutant's line and column (in
// bytes, from 1, on the first line too) are where its text is, its source line is printed and
// recorded without the CR, and a killed mutant's record names only the cases ruled a kill on two
// runs (a TLE ruled slower is in its rulings, not among its kills).
TEST(Mutants, TheRecordsOfACrLfSource) {
  MutantAnalysis g;
  g.source = "crlf.c";
  g.text = "int g(int a) { return a < 1; }\r\nint f(int a, int b) {\r\n  return a < b;\r\n}\r\n";
  g.cases = {41, 42, 43};
  std::vector<Mutant> ms;  // the first mutant of each `<`
  for (const Mutant& m : mutation::mutants_of(g.text))
    if (m.before == "<" && (ms.empty() || ms.back().line != m.line)) ms.push_back(m);
  ASSERT_EQ(ms.size(), 2u);
  const Verdict survived[] = {Verdict::ok, Verdict::ok, Verdict::ok};
  const Verdict killed[] = {Verdict::wa, Verdict::ok, Verdict::tle};
  const KillRuling ruled[] = {{KillCall::killed, Verdict::wa, "line 1: read '5', expected '4'"},
                              {KillCall::not_killed, Verdict::ok, ""},
                              {KillCall::slower, Verdict::tle, "CPU 1.00 s and 1.00 s"}};
  for (const Verdict* verdicts : {survived, killed}) {
    MutantRecord r;
    r.m = ms[g.mutants.size()];
    r.status = verdicts == survived ? MutantStatus::survived : MutantStatus::killed;
    for (std::size_t c = 0; c < g.cases.size(); ++c) {
      CaseResult one;
      one.number = g.cases[c];
      one.judgement.verdict = verdicts[c];
      r.cases.push_back(one);
      r.rulings.push_back(verdicts == survived ? KillRuling{} : ruled[c]);
    }
    g.scored.push_back(g.mutants.size());
    g.mutants.push_back(r);
  }
  g.analysis = analyse_kills(kill_matrix(g), g.cases.size());
  const nlohmann::ordered_json records = mutants_json(g)["records"];
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["line"], 1);
  EXPECT_EQ(records[0]["column"], 25);  // "int g(int a) { return a < 1; }": the 25th byte
  EXPECT_EQ(records[0]["source_line"], "int g(int a) { return a < 1; }");
  EXPECT_EQ(records[0]["killed_by"], nlohmann::ordered_json::array());
  EXPECT_EQ(records[1]["line"], 3);
  EXPECT_EQ(records[1]["column"], 12);  // "  return a < b;": the 12th byte
  EXPECT_EQ(records[1]["source_line"], "  return a < b;");
  EXPECT_EQ(records[1]["killed_by"], nlohmann::ordered_json({".41"}));
  EXPECT_EQ(records[0]["rulings"], nlohmann::ordered_json::array());
  ASSERT_EQ(records[1]["rulings"].size(), 2u);  // the cases not OK on their first run
  EXPECT_EQ(records[1]["rulings"][0]["call"], "killed");
  EXPECT_EQ(records[1]["rulings"][0]["verdict"], "WA");
  EXPECT_EQ(records[1]["rulings"][0]["detail"], "line 1: read '5', expected '4'");
  EXPECT_EQ(records[1]["rulings"][1]["case"], ".43");
  EXPECT_EQ(records[1]["rulings"][1]["call"], "slower");
  const std::string details = mutant_details(g);
  EXPECT_NE(details.find("crlf.c:1:25  < → " + ms[0].after + "\n    int g(int a) { return a < 1; }\n"),
            std::string::npos)
      << details;
  EXPECT_EQ(details.find("\\r"), std::string::npos) << details;
}

}  // namespace
