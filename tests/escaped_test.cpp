// The escaping that makes bytes from damaged files and solutions fit a one-line verdict, as a
// table of every class of byte: printable ASCII kept, the named escapes, and hex for the rest.
#include <gtest/gtest.h>

#include <string>

#include "printable.h"

TEST(Escaped, EveryKindOfByte) {
  struct Row {
    std::string in, out;
  };
  const Row table[] = {
      {"plain text ~!", "plain text ~!"},
      {"\\", "\\\\"},
      {"\t", "\\t"},
      {"a\rb", "a\\rb"},
      {"\n", "\\n"},
      {std::string("\0", 1), "\\x00"},
      {"\x1b[31m", "\\x1b[31m"},
      {"\x1f", "\\x1f"},
      {"\x7f", "\\x7f"},  // DEL
      {"\x80\xff", "\\x80\\xff"},
      {"", ""},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.out);
    EXPECT_EQ(escaped(row.in), row.out);
  }
}
