// The languages a solution's sources may be in: C, C++ and Python 3, one table with a row each
// (its package name, its long name, its files' endings, its default command), and a source as a
// package gives it. Pure: nothing here reads a file or runs anything, so the package's reader, the
// mutants and the printers use it without the sandbox. Cost: a look-up walks the three rows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "results.h"

enum class SourceLanguage { c, cpp, python };
// The package format's names: "c", "cpp", "python3".
const char* language_name(SourceLanguage l);
// The names messages give: "C", "C++", "Python 3".
const char* language_long_name(SourceLanguage l);
// The language of that name, or nullopt.
std::optional<SourceLanguage> language_named(const std::string& name);
// The language a file's name gives it (.c; .cpp .cc .cxx .c++; .py), or nullopt.
std::optional<SourceLanguage> source_language_of(const std::string& file);
// Every language's endings, as messages list them: ".c, .cpp .cc .cxx .c++, .py".
std::string known_endings();
// What a compiler's -x calls a compiled language ("c", "c++"); nullptr for Python.
const char* compiler_language(SourceLanguage l);

// A solution given as source: a file, or a folder whose files are its sources.
struct Source {
  std::string path;                        // the file or the folder
  std::optional<SourceLanguage> language;  // given (submissions.yaml), else from the files' names
  std::string entrypoint;                  // given: the file a Python folder runs; else ""
};

// Each language's command where it is not the default: words, where {files} stands for the
// sources and {binary} for the program made; for Python, the interpreter that runs the entry point.
using LanguageCommands = std::map<SourceLanguage, std::vector<std::string>>;

// The default command of a language ("g++ -O2 -std=gnu++20 {files} -o {binary}").
std::vector<std::string> default_command(SourceLanguage l);
// Reads "LANG=COMMAND" (--compile) into commands, a compiler's given "{files} -o {binary}" when
// it names no {files}; an error names what is wrong with it (then commands is as it was).
[[nodiscard]] Error parse_compile_option(const std::string& text, LanguageCommands& commands);
