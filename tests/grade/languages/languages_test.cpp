// The languages' table as its users see it: each language's package name found again from
// itself, the names messages give, the endings messages list, and the -x name of each compiled
// language; names that are not the package format's are no language.
#include "languages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Languages, EveryNameAndWhatItGives) {
  struct Row {
    SourceLanguage l;
    const char* name;
    const char* long_name;
    const char* compiler_x;
  };
  const Row rows[] = {
      {SourceLanguage::c, "c", "C", "c"},
      {SourceLanguage::cpp, "cpp", "C++", "c++"},
      {SourceLanguage::python, "python3", "Python 3", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(language_name(r.l), r.name);
    EXPECT_EQ(language_named(r.name), r.l);
    EXPECT_STREQ(language_long_name(r.l), r.long_name);
    if (r.compiler_x == nullptr)
      EXPECT_EQ(compiler_language(r.l), nullptr);
    else
      EXPECT_STREQ(compiler_language(r.l), r.compiler_x);
  }
  for (const char* other : {"c++", "C", "python", "py", "", "cpp "})
    EXPECT_EQ(language_named(other), std::nullopt) << other;
  EXPECT_EQ(known_endings(), ".c, .cpp .cc .cxx .c++, .py");
}

// A given command: a compiler's gets "{files} -o {binary}" when it names no {files}, Python's
// interpreter never; a bad option leaves the commands as they were.
TEST(Languages, CompileOptionsFillTheCommands) {
  LanguageCommands commands;
  ASSERT_FALSE(parse_compile_option("python3=pypy3 -X utf8", commands));
  EXPECT_EQ(commands[SourceLanguage::python], (std::vector<std::string>{"pypy3", "-X", "utf8"}));
  ASSERT_FALSE(parse_compile_option("c=tcc", commands));
  EXPECT_EQ(commands[SourceLanguage::c], (std::vector<std::string>{"tcc", "{files}", "-o", "{binary}"}));
  const LanguageCommands before = commands;
  EXPECT_TRUE(parse_compile_option("c=", commands));
  EXPECT_TRUE(parse_compile_option("tcc", commands));
  EXPECT_EQ(commands, before);
}

}  // namespace
