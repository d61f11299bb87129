// The languages a solution's sources may be in, one table with a row each: its package name and
// long name, its files' endings, how its entry point is found, its build command (none for a
// language that is interpreted), how its program runs, and the Debian package that brings its
// tools. Also a source as a package gives it. Pure: nothing here reads a file or runs anything, so
// the package's reader, the mutants and the printers use it without the sandbox. Cost: a look-up
// walks the rows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "results.h"

enum class SourceLanguage {
  c,
  cpp,
  python,
  java,
  rust,
  go,
  pascal,
  javascript,
  bash,
  sh,
  kotlin,
  ruby,
  lua,
  perl,
  fortran,
  prolog,
  awk,
};

// Every language of the table, in its order.
std::vector<SourceLanguage> all_languages();
// The package format's names: "c", "cpp", "python3", "java", "rust", "go", "pascal",
// "javascript", "bash", "kotlin", "ruby", "lua", "perl", "fortran", "prolog";
// "sh" (a POSIX shell script) and "awk", which the format has no name for.
const char* language_name(SourceLanguage l);
// The names messages give: "C", "C++", "Python 3", "Java", ...
const char* language_long_name(SourceLanguage l);
// The language of that name, or nullopt.
std::optional<SourceLanguage> language_named(const std::string& name);
// The language a file's name gives it (.c; .cpp .cc .cxx .c++ .C; .py .py3; .java; .rs; .go;
// .pas; .js; .sh; .kt; .rb; .lua; .pm; .f90; .pl; .awk), or nullopt.
std::optional<SourceLanguage> source_language_of(const std::string& file);
// Every language's endings, as messages list them: ".c, .cpp .cc .cxx .c++ .C, .py .py3, ...".
std::string known_endings();
// What a compiler's -x calls a language gcc builds ("c", "c++"); nullptr for the others.
const char* compiler_language(SourceLanguage l);
// Whether the language is compiled (its build makes the program); else its interpreter runs the
// entry point as it is.
bool compiled(SourceLanguage l);
// The Debian package that brings the language's default tools ("g++", "rustc", "openjdk-17-jdk-headless").
const char* language_package(SourceLanguage l);
// What its default tools are called in messages: "C++ compiler", "Python 3 interpreter", "JDK".
const char* language_tool(SourceLanguage l);

// How a folder of a language's sources names the file (or class) that is its program.
enum class EntryRule {
  all_files,   // none: every source is given to the compiler together (C, C++, Go)
  main_file,   // one file: the only one, else main_names' (Python, Rust, Pascal, JavaScript, shells)
  main_class,  // a class: Main when Main.java is there, else the one file's, else the file declaring main
  file_class,  // every source compiled together; the class a file compiles to runs: the only one's,
               // else main_names' (Kotlin: sol.kt is SolKt)
};
EntryRule entry_rule(SourceLanguage l);
// The files a folder's entry point is looked for as, in order ("__main__.py", "main.py").
std::vector<std::string> main_names(SourceLanguage l);

// The address space each process of the language's build needs at least, bytes (Kotlin's
// compiler, a JVM, 4 GiB); 0 when the builds' limit will do.
long long build_address_space(SourceLanguage l);
// Files of a compiler's toolchain that its program depends on besides the compiler's own file,
// each relative to the folder the compiler really is in: the JDK's class library
// ("../lib/modules"), Kotlin's compiler and library jars, Go's VERSION. They are in a build's key,
// so that a toolchain updated under an unchanged launcher builds again.
std::vector<std::string> toolchain_files(SourceLanguage l);
// What {main} stands for in a compiled language's run words, its entry point being `main`: the
// class a Kotlin file compiles to ("sol.kt", "src/main.kt", "test-hello.kt": "SolKt", "MainKt",
// "Test_helloKt"), else main itself.
std::string run_entry(SourceLanguage l, const std::string& main);

// The words that run a language's program: for a compiled language with {binary} the program the
// build made (a folder of classes for Java) and {main} its entry class; for an interpreted one,
// the interpreter's (its command), to which the entry point's path is added.
std::vector<std::string> run_words(SourceLanguage l);
// Settings a build of the language runs with besides the grader's environment, each "NAME=VALUE"
// where {scratch} stands for a folder of the build's that is not kept (Go's cache).
std::vector<std::string> build_environment(SourceLanguage l);

// A solution given as source: a file, or a folder whose files are its sources.
struct Source {
  std::string path;                        // the file or the folder
  std::optional<SourceLanguage> language;  // given (submissions.yaml), else from the files' names
  std::string entrypoint;                  // given: the file (or Java class) a folder runs; else ""
};

// Why a file of a language the package format names but this table has not is not graded
// ("Kotlin (.kt) is not built here: ..."), or nullopt for any other name.
std::optional<std::string> not_built_here(const std::string& file);

// The language a script's first line names when it is a POSIX shell's (#!/bin/sh, #!/usr/bin/env
// sh, dash): sh; else nullopt (a .sh file is bash's).
std::optional<SourceLanguage> shell_of_first_line(const std::string& line);

// Each language's command where it is not the default: words, where {files} stands for the
// sources, {main} for the entry point and {binary} for the program made; for an interpreted
// language, the interpreter that runs the entry point.
using LanguageCommands = std::map<SourceLanguage, std::vector<std::string>>;

// The default command of a language ("g++ -O2 -std=gnu++20 {files} -o {binary}").
std::vector<std::string> default_command(SourceLanguage l);
// Reads "LANG=COMMAND" (--compile) into commands, gcc's and g++'s given "{files} -o {binary}"
// when it names no {files}; another compiled language's command must name {files} or {main} and
// {binary}; an error names what is wrong with it (then commands is as it was).
[[nodiscard]] Error parse_compile_option(const std::string& text, LanguageCommands& commands);
