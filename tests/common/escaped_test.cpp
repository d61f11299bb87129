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

// What a terminal is shown: valid UTF-8 as it is, every other byte as escaped() has it, each
// malformed sequence byte by byte; columns count characters.
TEST(Escaped, ShownKeepsValidUtf8Only) {
  struct Row {
    std::string in, out;
    std::size_t columns;
  };
  const Row table[] = {
      {"mod\xc3\xa8le", "mod\xc3\xa8le", 6},                          // 2 bytes
      {"\xe2\x80\x98x\xe2\x80\x99", "\xe2\x80\x98x\xe2\x80\x99", 3},  // 3 bytes
      {"\xf0\x9f\x99\x82", "\xf0\x9f\x99\x82", 1},                    // 4 bytes
      {"\xc0\xaf", "\\xc0\\xaf", 8},                                  // overlong '/'
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf", 12},                        // overlong, 3 bytes
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", 12},                        // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", 16},               // past U+10FFFF
      {"\xc2\x9b", "\\xc2\\x9b", 8},                                  // C1 control (CSI)
      {"\xc3", "\\xc3", 4},                                           // cut short at the end
      {"\xc3x", "\\xc3x", 5},                                         // cut short before a byte
      {"\xff\x1b[0m\n", "\\xff\\x1b[0m\\n", 13},
      {"a\\b", "a\\\\b", 4},
      {"ab\xe2\x80\xaetxt.exe", "ab\\xe2\\x80\\xaetxt.exe", 21},           // U+202E: would show "exe.txt"
      {"\xe2\x80\x8e\xe2\x80\x8f", "\\xe2\\x80\\x8e\\xe2\\x80\\x8f", 24},  // U+200E, U+200F
      {"\xe2\x80\xaa\xe2\x81\xa9", "\\xe2\\x80\\xaa\\xe2\\x81\\xa9", 24},  // U+202A, U+2069
      {"\xd8\x9c", "\\xd8\\x9c", 8},                                       // U+061C
      {"\xe2\x80\xa9\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x81\xaa", 2},         // U+2029, U+206A: not bidi
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.out);
    EXPECT_EQ(shown(row.in), row.out);
    EXPECT_EQ(columns(shown(row.in)), row.columns);
  }
}
