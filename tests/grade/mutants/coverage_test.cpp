// The reader of gcov's JSON and the class a survivor gets from the coverage, on a sample gcov 12
// wrote for sample.c below (`gcc --coverage -O0`, run on the input "3"):
//
//    1  #include <stdio.h>
//    2
//    3  int twice(int x);  /* a declaration: no code */
//    4
//    5  int never(int x) {          never called
//    6    return x * 3;
//    7  }
//    8
//    9  int twice(int x) {
//   10    return 2 * x;
//   11  }
//   12
//   13  int main(void) {
//   14    int n = 0, s = 0;
//   15    if (scanf("%d", &n) != 1) return 1;
//   16    for (int i = 0; i < n; i++) s += twice(i);
//   17    if (s < 0) {
//   18      puts("negative");        never on a valid input
//   19    }
//   20    printf("%d\n", s);
//   21    return 0;
//   22  }
#include "coverage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The sample as gcov printed it (its "branches" lists, all empty, left out).
const std::string sample = R"({"gcc_version": "12.2.0", "files": [{"lines": [
{"count": 0, "line_number": 5, "unexecuted_block": true, "function_name": "never"},
{"count": 0, "line_number": 6, "unexecuted_block": true, "function_name": "never"},
{"count": 3, "line_number": 9, "unexecuted_block": false, "function_name": "twice"},
{"count": 3, "line_number": 10, "unexecuted_block": false, "function_name": "twice"},
{"count": 1, "line_number": 13, "unexecuted_block": false, "function_name": "main"},
{"count": 1, "line_number": 14, "unexecuted_block": false, "function_name": "main"},
{"count": 1, "line_number": 15, "unexecuted_block": true, "function_name": "main"},
{"count": 4, "line_number": 16, "unexecuted_block": false, "function_name": "main"},
{"count": 1, "line_number": 17, "unexecuted_block": false, "function_name": "main"},
{"count": 0, "line_number": 18, "unexecuted_block": true, "function_name": "main"},
{"count": 1, "line_number": 20, "unexecuted_block": false, "function_name": "main"},
{"count": 1, "line_number": 21, "unexecuted_block": false, "function_name": "main"}],
"functions": [
{"blocks": 2, "end_column": 1, "start_line": 5, "name": "never", "blocks_executed": 0, "execution_count": 0,
 "demangled_name": "never", "start_column": 5, "end_line": 7},
{"blocks": 2, "end_column": 1, "start_line": 9, "name": "twice", "blocks_executed": 2, "execution_count": 3,
 "demangled_name": "twice", "start_column": 5, "end_line": 11},
{"blocks": 13, "end_column": 1, "start_line": 13, "name": "main", "blocks_executed": 11, "execution_count": 1,
 "demangled_name": "main", "start_column": 5, "end_line": 22}],
"file": "sample.c"}], "format_version": "1", "current_working_directory": "/tmp/s",
"data_file": "program-sample.gcno"})";

// The same run with a header's lines first, under another name (as gcov lists a C++ program's).
std::string with_header(const std::string& text) {
  const std::string header =
      R"({"lines": [{"count": 7, "line_number": 18, "function_name": "f"}], "functions": [], "file": "/usr/include/x.h"}, )";
  std::string t = text;
  t.insert(t.find("[{\"lines\"") + 1, header);
  return t;
}

std::string renamed(const std::string& text, const std::string& file) {
  std::string t = text;
  const std::string name = "\"file\": \"sample.c\"";
  t.replace(t.find(name), name.size(), "\"file\": \"" + file + "\"");
  return t;
}

TEST(GcovReader, TheSampleLineByLine) {
  const GcovCounts read = read_gcov_json(sample, "sample.c");
  ASSERT_EQ(read.not_read, std::nullopt) << *read.not_read;
  const LineCounts& counts = read.lines;
  const struct {
    int line;
    bool executable;
    long long count;
  } rows[] = {
      {1, false, 0},  {2, false, 0}, {3, false, 0},  // an include, a blank line, a declaration
      {5, true, 0},   {6, true, 0},                  // the function never called
      {7, false, 0},                                 // its closing brace
      {10, true, 3},  {16, true, 4}, {18, true, 0},  // a body called thrice, a loop, a branch not taken
      {19, false, 0}, {21, true, 1}, {22, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    ASSERT_EQ(counts.count(row.line), row.executable ? 1u : 0u);
    if (row.executable) {
      EXPECT_EQ(counts.at(row.line), row.count);
    }
  }
  EXPECT_EQ(counts.size(), 12u);
}

TEST(GcovReader, WhichFileAndWhatIsNotGcovs) {
  const struct {
    const char* what;
    std::string text, source;
    bool ok;
    long long count18;  // ok: line 18's count
  } rows[] = {
      {"the file by its name", with_header(sample), "sample.c", true, 0},
      {"the file by a path that ends in its name", renamed(sample, "/tmp/s/sample.c"), "sample.c", true, 0},
      {"another file's lines are not its", with_header(sample), "x.h", true, 7},
      {"a name that only ends like it", sample, "ample.c", false, 0},
      {"a file gcov does not list", sample, "other.c", false, 0},
      {"not JSON", "sample.c: 5 lines", "sample.c", false, 0},
      {"JSON without files", R"({"gcc_version": "12.2.0"})", "sample.c", false, 0},
      {"a line without its count", R"({"files": [{"file": "sample.c", "lines": [{"line_number": 3}]}]})",
       "sample.c", false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const GcovCounts read = read_gcov_json(row.text, row.source);
    EXPECT_EQ(!read.not_read, row.ok) << read.not_read.value_or("");
    if (row.ok) {
      EXPECT_EQ(read.lines.at(18), row.count18);
    } else {
      EXPECT_FALSE(read.not_read->empty());
      EXPECT_TRUE(read.lines.empty());
    }
  }
}

// A line with code of two functions (a template's instances, a lambda) counts their sum, and runs
// when either does.
TEST(GcovReader, OneLineOfTwoFunctions) {
  const std::string text = R"({"files": [{"file": "a.cpp", "lines": [
      {"count": 0, "line_number": 4, "function_name": "_Z1fIiEvT_"},
      {"count": 2, "line_number": 4, "function_name": "_Z1fIlEvT_"}]}]})";
  const GcovCounts read = read_gcov_json(text, "a.cpp");
  ASSERT_EQ(read.not_read, std::nullopt) << *read.not_read;
  EXPECT_EQ(read.lines, (LineCounts{{4, 2}}));
}

// The class on two cases: the sample's run, and one where line 18 ran and line 10 did not.
TEST(SurvivorClassByCoverage, OnTwoCases) {
  const GcovCounts read = read_gcov_json(sample, "sample.c");
  ASSERT_EQ(read.not_read, std::nullopt) << *read.not_read;
  const LineCounts first = read.lines;
  LineCounts second = first;
  second[18] = 1;
  second.erase(10);  // a case that did not list the line counts 0 there
  Coverage cov;
  add_case(cov, first);
  add_case(cov, second);
  const struct {
    int line;
    SurvivorClass c;
    std::string evidence;
  } rows[] = {
      {6, SurvivorClass::not_reached, "line 6 runs on no case"},  // the function never called
      {18, SurvivorClass::same_answers, "line 18 runs on 1 of 2 cases"},
      {10, SurvivorClass::same_answers, "line 10 runs on 1 of 2 cases"},
      {16, SurvivorClass::same_answers, "line 16 runs on 2 of 2 cases"},
      // No record is no evidence: a declaration, a brace, a line past the end are never "not reached".
      {3, SurvivorClass::same_answers, "line 3 has no code of its own in the coverage build"},
      {19, SurvivorClass::same_answers, "line 19 has no code of its own in the coverage build"},
      {99, SurvivorClass::same_answers, "line 99 has no code of its own in the coverage build"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const SurvivorWhy why = class_by_coverage(cov, row.line);
    EXPECT_EQ(why.of, row.c);
    EXPECT_EQ(why.evidence, row.evidence);
  }
  // A line first listed by a later case has 0 on the earlier ones.
  Coverage late;
  add_case(late, {{5, 0}});
  add_case(late, {{5, 0}, {7, 1}});
  EXPECT_EQ(late.at.at(7), (std::vector<long long>{0, 1}));
  EXPECT_EQ(class_by_coverage(late, 5).of, SurvivorClass::not_reached);
  // Nothing measured: never "not reached".
  EXPECT_EQ(class_by_coverage(Coverage{}, 18).of, SurvivorClass::same_answers);
  EXPECT_EQ(class_by_coverage(Coverage{}, 18).evidence, "coverage not measured");
}

}  // namespace
