// The languages' one table; every function here reads it and nothing else.
#include "languages.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <sstream>

#include "printable.h"

namespace {

struct LanguageRow {
  SourceLanguage l;
  const char* name;
  const char* long_name;
  const char* compiler_x;  // -x's name of it; nullptr: not compiled
  std::vector<const char*> endings;
  std::vector<const char*> command;
};

const std::vector<LanguageRow>& languages() {
  static const std::vector<LanguageRow> table = {
      {SourceLanguage::c,
       "c",
       "C",
       "c",
       {".c"},
       {"gcc", "-O2", "-std=gnu17", "{files}", "-o", "{binary}", "-lm"}},
      {SourceLanguage::cpp,
       "cpp",
       "C++",
       "c++",
       {".cpp", ".cc", ".cxx", ".c++"},
       {"g++", "-O2", "-std=gnu++20", "{files}", "-o", "{binary}"}},
      {SourceLanguage::python, "python3", "Python 3", nullptr, {".py"}, {"python3"}},
  };
  return table;
}

const LanguageRow& row_of(SourceLanguage l) {
  for (const LanguageRow& r : languages())
    if (r.l == l) return r;
  assert(false);
  return languages()[0];
}

}  // namespace

const char* language_name(SourceLanguage l) {
  return row_of(l).name;
}

const char* language_long_name(SourceLanguage l) {
  return row_of(l).long_name;
}

std::optional<SourceLanguage> language_named(const std::string& name) {
  for (const LanguageRow& r : languages())
    if (name == r.name) return r.l;
  return std::nullopt;
}

std::optional<SourceLanguage> source_language_of(const std::string& file) {
  for (const LanguageRow& r : languages())
    for (const char* ending : r.endings) {
      const std::size_t n = std::strlen(ending);
      // A name that is only the ending, or a path whose last part is, names no source.
      if (file.size() > n && file.compare(file.size() - n, n, ending) == 0 &&
          file[file.size() - n - 1] != '/')
        return r.l;
    }
  return std::nullopt;
}

std::string known_endings() {
  std::string out;
  for (const LanguageRow& r : languages()) {
    if (!out.empty()) out += ", ";
    for (std::size_t k = 0; k < r.endings.size(); ++k)
      out += (k == 0 ? "" : " ") + std::string(r.endings[k]);
  }
  return out;
}

const char* compiler_language(SourceLanguage l) {
  return row_of(l).compiler_x;
}

std::vector<std::string> default_command(SourceLanguage l) {
  const LanguageRow& r = row_of(l);
  return {r.command.begin(), r.command.end()};
}

Error parse_compile_option(const std::string& text, LanguageCommands& commands) {
  const std::size_t eq = text.find('=');
  const std::optional<SourceLanguage> l =
      eq == std::string::npos ? std::nullopt : language_named(text.substr(0, eq));
  if (!l) return "bad --compile '" + escaped(text) + "' (LANG=COMMAND, LANG one of c, cpp, python3)";
  std::vector<std::string> words;
  std::istringstream in(text.substr(eq + 1));
  for (std::string w; in >> w;)
    words.push_back(w);
  if (words.empty()) return "bad --compile '" + escaped(text) + "': no command";
  if (compiler_language(*l) != nullptr && std::find(words.begin(), words.end(), "{files}") == words.end())
    words.insert(words.end(), {"{files}", "-o", "{binary}"});
  commands[*l] = words;
  return std::nullopt;
}
