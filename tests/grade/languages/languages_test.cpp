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
      {SourceLanguage::kotlin, "kotlin", "Kotlin", nullptr},
      {SourceLanguage::ruby, "ruby", "Ruby", nullptr},
      {SourceLanguage::lua, "lua", "Lua", nullptr},
      {SourceLanguage::perl, "perl", "Perl", nullptr},
      {SourceLanguage::fortran, "fortran", "Fortran", nullptr},
      {SourceLanguage::prolog, "prolog", "Prolog", nullptr},
      {SourceLanguage::awk, "awk", "awk", nullptr},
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
  for (const char* other : {"c++", "C", "python", "py", "", "cpp ", "csharp", "haskell", "js"})
    EXPECT_EQ(language_named(other), std::nullopt) << other;
  EXPECT_EQ(
      known_endings(),
      ".c, .cpp .cc .cxx .c++ .C, .py .py3, .java, .rs, .go, .pas, .js, .sh, .kt, .rb, .lua, .pm, .f90, .pl, "
      ".awk");
}

// Each ending names its language as the package format's table has it (.pm is Perl's and .pl
// Prolog's); a name that is only an ending names none.
TEST(Languages, TheEndingsOfTheFormat) {
  const std::pair<const char*, SourceLanguage> rows[] = {
      {"a.C", SourceLanguage::cpp},        {"a.py3", SourceLanguage::python},
      {"Main.kt", SourceLanguage::kotlin}, {"a.rb", SourceLanguage::ruby},
      {"dir/a.lua", SourceLanguage::lua},  {"a.pm", SourceLanguage::perl},
      {"a.f90", SourceLanguage::fortran},  {"a.pl", SourceLanguage::prolog},
      {"a.awk", SourceLanguage::awk},
  };
  for (const auto& [file, l] : rows)
    EXPECT_EQ(source_language_of(file), l) << file;
  for (const char* other : {".kt", "dir/.pm", "a.hs", "a.cs", "a.f", "a.R"})
    EXPECT_EQ(source_language_of(other), std::nullopt) << other;
}

// A Kotlin file runs as the class it compiles to, its name's first letter raised and Kt added;
// every other language's entry point is itself.
TEST(Languages, TheClassAKotlinFileRunsAs) {
  EXPECT_EQ(run_entry(SourceLanguage::kotlin, "sol.kt"), "SolKt");
  EXPECT_EQ(run_entry(SourceLanguage::kotlin, "src.d/main.kt"), "MainKt");
  EXPECT_EQ(run_entry(SourceLanguage::kotlin, "Hello_world.kt"), "Hello_worldKt");
  EXPECT_EQ(run_entry(SourceLanguage::kotlin, "test-hello.kt"), "Test_helloKt");
  EXPECT_EQ(run_entry(SourceLanguage::java, "Main"), "Main");
  EXPECT_EQ(run_entry(SourceLanguage::rust, "main.rs"), "main.rs");
  EXPECT_EQ(entry_rule(SourceLanguage::kotlin), EntryRule::file_class);
  EXPECT_EQ(main_names(SourceLanguage::perl), std::vector<std::string>{"main.pm"});
}

// A JVM compiler's build is given more address space than the builds' 2 GiB; the others keep it.
TEST(Languages, KotlinsBuildNeedsMoreAddressSpace) {
  EXPECT_GE(build_address_space(SourceLanguage::kotlin), 3LL << 30);
  for (const SourceLanguage l : all_languages())
    if (l != SourceLanguage::kotlin) {
      EXPECT_EQ(build_address_space(l), 0) << language_name(l);
    }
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
  EXPECT_EQ(not_built_here("a.hs").value_or("").rfind("Haskell (.hs) is not built here: ", 0), 0u);
  EXPECT_EQ(not_built_here("a.cs").value_or("").rfind("C# (.cs) is not built here: mono ", 0), 0u);
  EXPECT_EQ(not_built_here("b.R").value_or("").rfind("R (.R) is not built here: ", 0), 0u);
  for (const char* other : {"notes.md", "sol.cpp", "sol.kt", ".hs", "dir/.hs", "hs"})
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
