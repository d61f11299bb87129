// The lines of a compiler's log a failed build shows: from its first error, not from a warning
// whose text happens to hold the word.
#include <gtest/gtest.h>

#include <string>

#include "build.h"

TEST(CompilerLog, TheLinesShownBeginAtTheFirstError) {
  struct Row {
    const char* name;
    std::string log;
    std::string shown;
  };
  const Row table[] = {
      {"gcc's error after a warning naming error_count",
       "a.c: In function 'main':\na.c:2:7: warning: unused variable 'error_count' [-Wunused-variable]\n"
       "a.c:3:3: error: 'x' undeclared (first use in this function)\n",
       "a.c:3:3: error: 'x' undeclared (first use in this function)"},
      {"a fatal error",
       "a.c:1:10: fatal error: nothere.h: No such file or directory\ncompilation terminated.\n",
       "a.c:1:10: fatal error: nothere.h: No such file or directory\ncompilation terminated."},
      {"rustc's coded error", "warning: unused import\nerror[E0425]: cannot find value `x` in this scope\n",
       "error[E0425]: cannot find value `x` in this scope"},
      {"fpc's error", "Compiling a.pas\na.pas(3,1) Error: Identifier not found \"x\"\n",
       "a.pas(3,1) Error: Identifier not found \"x\""},
      {"a warning that mentions an error: after it",
       "a.c:1:1: warning: see error: below\na.c:2:1: error: bad\n", "a.c:2:1: error: bad"},
      {"no error named: from the first line", "ld returned 1 exit status\nline two\n",
       "ld returned 1 exit status\nline two"},
      {"five lines at most", "e.c:1:1: error: 1\n2\n3\n4\n5\n6\n", "e.c:1:1: error: 1\n2\n3\n4\n5"},
      {"nothing", "", ""},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(first_error_lines(r.log), r.shown);
  }
}
