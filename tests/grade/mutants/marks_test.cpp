// The setter's marks of equivalent mutants: the reader on a table of lines (well-formed ones with
// both arrows, with and without a reason, and malformed ones, each with its exact located
// message), a whole file (comments, blank lines, numbering, a repeated mark, every error
// reported), and the matching against a source's mutants (exact place and text, the file as given
// or by its base name, a mark whose line an edit moved, the texts as the report prints them).
#include "marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mutants.h"

namespace {

using mutation::Mark;
using mutation::MarkError;

// A mark as "file|line|col|before|after|reason", an error as "LINE:COL: what".
std::string shown(const Mark& k) {
  return k.file + "|" + std::to_string(k.line) + "|" + std::to_string(k.col) + "|" + k.before + "|" +
         k.after + "|" + k.reason;
}
std::string shown(const MarkError& e) {
  return std::to_string(e.line) + ":" + std::to_string(e.col) + ": " + e.what;
}

std::string read_one(const std::string& line) {
  const mutation::ReadMarks r = mutation::read_marks(line + "\n");
  if (!r.errors.empty()) return r.errors.size() == 1 ? shown(r.errors[0]) : "more than one error";
  return r.marks.size() == 1 ? shown(r.marks[0]) : std::to_string(r.marks.size()) + " marks";
}

TEST(Marks, ReadLineByLine) {
  const struct {
    std::string line, expected;
  } rows[] = {
      // Well-formed.
      {"sum.c:8:33  > → >=  # scanf never returns 0 here", "sum.c|8|33|>|>=|scanf never returns 0 here"},
      {"sum.c:8:33 > -> >=", "sum.c|8|33|>|>=|"},
      {"sum.c:8:33  > → >=", "sum.c|8|33|>|>=|"},
      {"sum.c:8:33  > → >=  #", "sum.c|8|33|>|>=|"},
      {"\tsum.c:8:33\t>\t→\t>=\t#\twhy\t", "sum.c|8|33|>|>=|why"},
      {"sum.c:8:33 >→>=", "sum.c|8|33|>|>=|"},
      {"a/b.cpp:3:5  total += x; → ;  # never read", "a/b.cpp|3|5|total += x;|;|never read"},
      {"a.cpp:2:3  i   <   n -> !(i < n)", "a.cpp|2|3|i < n|!(i < n)|"},
      {"a.cpp:4:7  p->x = 1; -> ;", "a.cpp|4|7|p->x = 1;|;|"},  // a bare -> is no arrow
      {"a.cpp:4:7  q-> 1 -> 2", "a.cpp|4|7|q-> 1|2|"},          // nor one with a blank after alone
      {"a.cpp:4:7  q ->1 -> 2", "a.cpp|4|7|q ->1|2|"},          // or before alone
      {"a.cpp:4:7  p -> x → ;", "a.cpp|4|7|p -> x|;|"},         // a → is the arrow first
      {"a.cpp:1:1  x → y#z", "a.cpp|1|1|x|y#z|"},               // # after a blank starts the reason
      {"a.cpp:1:1  x → y # a # b → c", "a.cpp|1|1|x|y|a # b → c"},
      {"C:/x.c:12:2  1 → 0", "C:/x.c|12|2|1|0|"},  // the last two colons end the place
      {"sum.c:999999999:1 a → b", "sum.c|999999999|1|a|b|"},
      // Malformed: where and why.
      {"sum.c:8  > → >=", "1:8: no column after the line (FILE:LINE:COL)"},
      {"  sum.c:8", "1:10: no column after the line (FILE:LINE:COL)"},
      {"sum.c:8: > → >=", "1:9: bad column '' (a whole number from 1, in bytes)"},
      {"sum.c:8:3x > → >=", "1:9: bad column '3x' (a whole number from 1, in bytes)"},
      {"sum.c:x:33  > → >=", "1:7: bad line 'x' (a whole number from 1)"},
      {"sum.c::33  > → >=", "1:7: bad line '' (a whole number from 1)"},
      {"sum.c:0:33  > → >=", "1:7: bad line '0' (a whole number from 1)"},
      {"sum.c:08:33  > → >=", "1:7: bad line '08' (a whole number from 1)"},
      {"sum.c:-8:33  > → >=", "1:7: bad line '-8' (a whole number from 1)"},
      {"sum.c:1234567890:1 a → b", "1:7: bad line '1234567890' (a whole number from 1)"},
      {"sum.c  > → >=", "1:1: expected FILE:LINE:COL at the start of a mark"},
      {":8:33  > → >=", "1:1: no file name before the line (FILE:LINE:COL)"},
      {"sum.c:8:33  > >=", "1:11: no arrow (→ or ->) between the text before and the text after"},
      {"sum.c:8:33  p->x;", "1:11: no arrow (→ or ->) between the text before and the text after"},
      {"sum.c:8:33", "1:11: no arrow (→ or ->) between the text before and the text after"},
      {"sum.c:8:33  → >=", "1:13: nothing before the arrow (the mutant's text before)"},
      {"sum.c:8:33  -> >=", "1:13: nothing before the arrow (the mutant's text before)"},
      {"sum.c:8:33  > →   # why", "1:18: nothing after the arrow (the mutant's text after)"},
      {"sum.c:8:33  > ->", "1:17: nothing after the arrow (the mutant's text after)"},
      {"sum.c:8:33  > → >=\r", "1:21: a carriage return (the lines of a marks file end in LF alone)"},
      {"a.c:1:1 a\x01 → b", "1:10: a control byte \\x01"},
      {"a.c:1:1 a → b # caf\xe9", "1:22: a byte that is not UTF-8, \\xe9"},
      {"a.c:1:1 a → b # \xed\xa0\x80", "1:19: a byte that is not UTF-8, \\xed"},  // a surrogate
  };
  for (const auto& row : rows)
    EXPECT_EQ(read_one(row.line), row.expected) << row.line;
}

// Comments and blank lines are skipped but counted; every line that is not a mark is reported, and
// the marks around it are still read; a mark given twice is an error at the second.
TEST(Marks, ReadAFile) {
  const std::string text =
      "# the setter's marks\n"
      "\n"
      "sum.c:8:33  > → >=  # one\n"
      "   # an indented comment\n"
      " \t \n"
      "sum.c:9:1  x → y\n"
      "sum.c:8 > → >=\n"
      "sum.c:8:33 > -> >=  # the same again\n"
      "sum.c:10:2  0 → 1";  // no line end at the end
  const mutation::ReadMarks r = mutation::read_marks(text);
  std::vector<std::string> marks, errors;
  for (const Mark& k : r.marks)
    marks.push_back(std::to_string(k.at) + " " + shown(k));
  for (const MarkError& e : r.errors)
    errors.push_back(shown(e));
  EXPECT_EQ(marks,
            (std::vector<std::string>{"3 sum.c|8|33|>|>=|one", "6 sum.c|9|1|x|y|", "9 sum.c|10|2|0|1|"}));
  EXPECT_EQ(errors, (std::vector<std::string>{"7:8: no column after the line (FILE:LINE:COL)",
                                              "8:1: the same mark as line 3"}));
  EXPECT_TRUE(mutation::read_marks("").marks.empty());
  EXPECT_TRUE(mutation::read_marks("").errors.empty());
}

const std::string source =
    "int f(int a, int b) {\n"
    "  return a < b;\n"
    "}\n"
    "void g(int* t) {\n"
    "  puts(\"a\\n\");\n"
    "  *t +=\n"
    "      1;\n"
    "}\n";

// The id of the mutant of text at line:col that makes `after`, or 0.
int id_of(const std::string& text, int line, int col, const std::string& after) {
  for (const mutation::Mutant& m : mutation::mutants_of(text))
    if (m.line == line && m.col == col && m.after == after) return m.id;
  return 0;
}

// Each mark as "matched ID" or "unmatched", in file order.
std::vector<std::string> matched(const std::string& marks, const std::string& text, const std::string& name) {
  const mutation::ReadMarks r = mutation::read_marks(marks);
  EXPECT_TRUE(r.errors.empty()) << shown(r.errors.at(0));
  const mutation::Matching m = mutation::match_marks(r.marks, mutation::mutants_of(text), name);
  std::vector<std::string> out(r.marks.size());
  for (const mutation::MarkMatch& k : m.matched)
    out[static_cast<std::size_t>(k.at) - 1] = "matched " + std::to_string(k.id) + " " + k.reason;
  for (const mutation::Unmatched& u : m.unmatched)
    out[static_cast<std::size_t>(u.at) - 1] = "unmatched " + u.mark;
  return out;
}

TEST(Marks, MatchExactly) {
  const int lt = id_of(source, 2, 12, "<="), gt = id_of(source, 2, 12, ">");
  const int put = id_of(source, 5, 3, ";"), add = id_of(source, 6, 3, ";");
  ASSERT_TRUE(lt != 0 && gt != 0 && put != 0 && add != 0);
  const std::string marks =
      "t.c:2:12  < → <=  # base name\n"
      "dir/t.c:2:12  < → >  # as given\n"
      "other.c:2:12  < → <=\n"
      "t.c:2:13  < → <=\n"
      "t.c:3:12  < → <=\n"
      "t.c:2:12  <= → <\n"
      "t.c:2:12  < → >=  \n"
      "t.c:5:3  puts(\"a\\\\n\"); → ;  # as printed: the backslash escaped\n"
      "t.c:5:3  puts(\"a\\n\"); → ;\n"
      "t.c:6:3  *t += 1; → ;  # one line, as printed\n"
      "dir/u.c:2:12  < → !=\n";
  EXPECT_EQ(matched(marks, source, "dir/t.c"),
            (std::vector<std::string>{
                "matched " + std::to_string(lt) + " base name", "matched " + std::to_string(gt) + " as given",
                "unmatched other.c:2:12  < → <=",  // the wrong file
                "unmatched t.c:2:13  < → <=",      // the wrong column
                "unmatched t.c:3:12  < → <=",      // the wrong line
                "unmatched t.c:2:12  <= → <",      // the wrong text before
                "matched " + std::to_string(id_of(source, 2, 12, ">=")) + " ",
                "matched " + std::to_string(put) + " as printed: the backslash escaped",
                "unmatched t.c:5:3  puts(\"a\\n\"); → ;",  // the raw text is not what the report prints
                "matched " + std::to_string(add) + " one line, as printed",
                "unmatched dir/u.c:2:12  < → !=",  // another file of the same folder
            }));
}

// An edit above a marked line moves it: its mark matches no more (no fuzzy matching), and the
// mark written for its new place does; a mark below an edit on another line is unaffected.
TEST(Marks, AnEditThatMovesTheLine) {
  const std::string edited = "// a new first line\n" + source;
  const std::string marks =
      "t.c:2:12  < → <=\n"
      "t.c:3:12  < → <=\n";
  EXPECT_EQ(matched(marks, source, "t.c"),
            (std::vector<std::string>{"matched " + std::to_string(id_of(source, 2, 12, "<=")) + " ",
                                      "unmatched t.c:3:12  < → <="}));
  EXPECT_EQ(matched(marks, edited, "t.c"),
            (std::vector<std::string>{"unmatched t.c:2:12  < → <=",
                                      "matched " + std::to_string(id_of(edited, 3, 12, "<=")) + " "}));
  // The same line, its column moved by an edit before it on the line.
  const std::string widened = "int f(int a, int b) {\n  return  a < b;\n}\n";
  EXPECT_EQ(matched("t.c:2:12  < → <=\n", widened, "t.c"),
            (std::vector<std::string>{"unmatched t.c:2:12  < → <="}));
}

}  // namespace
