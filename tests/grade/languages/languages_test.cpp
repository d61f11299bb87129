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
      {SourceLanguage::java, "java", "Java", nullptr},
      {SourceLanguage::rust, "rust", "Rust", nullptr},
      {SourceLanguage::go, "go", "Go", nullptr},
      {SourceLanguage::pascal, "pascal", "Pascal", nullptr},
      {SourceLanguage::javascript, "javascript", "JavaScript", nullptr},
      {SourceLanguage::bash, "bash", "Bash", nullptr},
      {SourceLanguage::sh, "sh", "shell", nullptr},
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
  for (const char* other : {"c++", "C", "python", "py", "", "cpp ", "kotlin", "js"})
    EXPECT_EQ(language_named(other), std::nullopt) << other;
  EXPECT_EQ(known_endings(), ".c, .cpp .cc .cxx .c++ .C, .py .py3, .java, .rs, .go, .pas, .js, .sh");
}

// A script is sh's when its #! line names a POSIX shell, directly or through env; bash's and
// others' are not.
TEST(Languages, AShellScriptByItsFirstLine) {
  for (const char* line : {"#!/bin/sh", "#!/usr/bin/env sh", "#! /bin/dash -e", "#!/usr/bin/sh"})
    EXPECT_EQ(shell_of_first_line(line), SourceLanguage::sh) << line;
  for (const char* line :
       {"#!/bin/bash", "#!/usr/bin/env bash", "echo sh", "", "#!/bin/shell", "#!/usr/bin/env"})
    EXPECT_EQ(shell_of_first_line(line), std::nullopt) << line;
}

// The package format's languages that no row builds are named with why; others are not.
TEST(Languages, WhatIsNotBuiltHereSaysWhy) {
  EXPECT_EQ(not_built_here("sol.kt").value_or("").rfind("Kotlin (.kt) is not built here: ", 0), 0u);
  EXPECT_EQ(not_built_here("a.hs").value_or("").rfind("Haskell (.hs) is not built here: ", 0), 0u);
  for (const char* other : {"notes.md", "sol.cpp", ".kt", "dir/.kt", "kt"})
    EXPECT_EQ(not_built_here(other), std::nullopt) << other;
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
