// Tests of the checker: a solution's output against the answers, by tokens, as a table of pairs of texts
// (through descriptors of files in memory, as the grader reads its files).
#include "compare.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support.h"
#include "verdict.h"

namespace {

// An open descriptor on a file in memory that holds text.
int memory_file(const std::string& text) {
  const int fd = memfd_create("text", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  return fd;
}

Comparison compare_texts(const std::string& output, const std::string& answers) {
  const int a = memory_file(output), b = memory_file(answers);
  const Comparison d = compare_files(a, b);
  close(a);
  close(b);
  return d;
}

}  // namespace

TEST(GradeCompare, TokensLineByLine) {
  struct Row {
    const char* what;
    std::string output, answers;
    std::string diff;  // "" when the output is right
  };
  const Row table[] = {
      {"the same", "3 a b\n1 c\n", "3 a b\n1 c\n", ""},
      {"runs of blanks and tabs", "  3\t a   b \n1\tc\n", "3 a b\n1 c\n", ""},
      {"CR LF", "3 a b\r\n1 c\r\n", "3 a b\n1 c\n", ""},
      {"trailing empty lines", "3 a b\n1 c\n\n \n\t\r\n", "3 a b\n1 c\n", ""},
      {"no final line feed", "3 a b\n1 c", "3 a b\n1 c\n", ""},
      {"a wrong token", "3 a b\n1 d\n", "3 a b\n1 c\n", "line 2: read \"1 d\", expected \"1 c\""},
      {"tokens joined", "3 ab\n1 c\n", "3 a b\n1 c\n", "line 1: read \"3 ab\", expected \"3 a b\""},
      {"a token too many", "3 a b c\n", "3 a b\n", "line 1: read \"3 a b c\", expected \"3 a b\""},
      {"letter case counts", "3 A b\n", "3 a b\n", "line 1: read \"3 A b\", expected \"3 a b\""},
      {"a line too few", "3 a b\n", "3 a b\n1 c\n", "line 2: read end of output, expected \"1 c\""},
      {"a line too many", "3 a b\n1 c\n5 x\n", "3 a b\n1 c\n",
       "line 3: read \"5 x\", expected end of answers"},
      {"an empty line inside", "3 a b\n\n1 c\n", "3 a b\n1 c\n", "line 2: read \"\", expected \"1 c\""},
      {"lines split", "3 a\nb\n", "3 a b\n", "line 1: read \"3 a\", expected \"3 a b\""},
      {"a lone CR inside a line", "3 a\rb\n", "3 a b\n", "line 1: read \"3 a\\rb\", expected \"3 a b\""},
      {"no output", "", "3 a b\n", "line 1: read end of output, expected \"3 a b\""},
      {"a long line is cut", std::string(100, 'x') + "\n", "1 y\n",
       "line 1: read \"" + std::string(60, 'x') + "...\", expected \"1 y\""},
      {"a difference late in a long line is shown", "9" + std::string(99, ' ') + "a b\n",
       "9" + std::string(99, ' ') + "a c\n",
       "line 1: read \"..." + std::string(18, ' ') + "a b\", expected \"..." + std::string(18, ' ') +
           "a c\""},
      {"a difference past the first buffer of a long line", std::string(70000, 'y') + "a\n",
       std::string(70000, 'y') + "b\n",
       "line 1: read \"..." + std::string(20, 'y') + "a\", expected \"..." + std::string(20, 'y') + "b\""},
      {"a token that is a prefix of the expected one", "12\n", "123\n",
       "line 1: read \"12\", expected \"123\""},
      {"a token that the expected one is a prefix of", "123\n", "12\n",
       "line 1: read \"123\", expected \"12\""},
      {"a missing last line is not a trailing empty line", "3 a b\n\n \t\n", "3 a b\n1 c\n",
       "line 2: read end of output, expected \"1 c\""},
      {"a token after many empty lines", "3 a b\n" + std::string(100000, '\n') + "5\n", "3 a b\n",
       "line 100002: read \"5\", expected end of answers"},
      {"blank lines against the end of the answers", "1 c\n\r\n \n\t\r\n\n", "1 c\n", ""},
      {"trailing empty answer lines", "1 c\n", "1 c\n\n\n", ""},
      {"a CR at the very end", "3 a b\r", "3 a b\n", ""},
      {"both empty", "", "", ""},
      {"bytes outside printable ASCII are escaped", std::string("1 a\0b\x1b[m\\\xff\n", 12), "1 ab\n",
       "line 1: read \"1 a\\x00b\\x1b[m\\\\\\xff\", expected \"1 ab\""},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    const Comparison d = compare_texts(row.output, row.answers);
    EXPECT_FALSE(d.fault);
    EXPECT_EQ(d.diff.has_value(), !row.diff.empty());
    if (d.diff) {
      EXPECT_EQ(describe(*d.diff), row.diff);
    }
  }
}

TEST(GradeCompare, AnUnreadableFileIsTheGradersFailure) {
  const int answers = memory_file("1 c\n");
  const int dir = open("/", O_RDONLY | O_DIRECTORY);  // read() of a folder fails with EISDIR
  const Comparison d = compare_files(dir, answers);
  EXPECT_EQ(d.fault.value_or(""), "cannot read the output back: Is a directory");
  EXPECT_FALSE(d.diff);
  const Comparison e = compare_files(answers, dir);
  EXPECT_EQ(e.fault.value_or(""), "cannot read the answer file: Is a directory");
  EXPECT_EQ(judge_output(e).verdict, Verdict::fail);
  close(dir);
  close(answers);
}
