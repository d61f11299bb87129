// The languages' one table; every function here reads it and nothing else.
#include "languages.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <sstream>

#include "printable.h"

namespace {

struct LanguageRow {
  SourceLanguage l;
  const char* name;
  const char* long_name;
  const char* compiler_x;  // gcc's -x name of it; nullptr: not built by gcc
  std::vector<const char*> endings;
  EntryRule entry;
  std::vector<const char*> main_names;  // a folder's entry point, looked for in this order
  bool compiled;
  // Compiled: the build's words; interpreted: the interpreter's, to which the entry point is added.
  std::vector<const char*> command;
  std::vector<const char*> run;  // compiled: how the program made runs; interpreted: empty
  std::vector<const char*> env;  // the build's settings besides the grader's environment
  const char* package;           // the Debian package of the default tools
  const char* tool;              // what messages call those tools
  long long build_memory = 0;    // the address space each process of its build needs at least, bytes
};

// A JVM reserves its heap, code cache and class space up front: held small, so that javac fits a
// build's address-space limit of 2 GiB. No performance file in /tmp, which no build or run may write.
// The JVM's own warnings (a thread it could not start, say) go to standard error, not into the
// program's output, where they would make an honest answer wrong.

const std::vector<LanguageRow>& languages() {
  static const std::vector<LanguageRow> table = {
      {SourceLanguage::c,
       "c",
       "C",
       "c",
       {".c"},
       EntryRule::all_files,
       {},
       true,
       {"gcc", "-O2", "-std=gnu17", "{files}", "-o", "{binary}", "-lm"},
       {"{binary}"},
       {},
       "gcc",
       "C compiler"},
      {SourceLanguage::cpp,
       "cpp",
       "C++",
       "c++",
       {".cpp", ".cc", ".cxx", ".c++", ".C"},
       EntryRule::all_files,
       {},
       true,
       {"g++", "-O2", "-std=gnu++20", "{files}", "-o", "{binary}"},
       {"{binary}"},
       {},
       "g++",
       "C++ compiler"},
      {SourceLanguage::python,
       "python3",
       "Python 3",
       nullptr,
       {".py", ".py3"},
       EntryRule::main_file,
       {"__main__.py", "main.py"},
       false,
       {"python3"},
       {},
       {},
       "python3",
       "Python 3 interpreter"},
      // javac makes a folder of classes ({binary}), which the JVM runs from its entry class.
      {SourceLanguage::java,
       "java",
       "Java",
       nullptr,
       {".java"},
       EntryRule::main_class,
       {"Main"},
       true,
       {"javac", "-J-Xmx768m", "-J-XX:ReservedCodeCacheSize=64m", "-J-XX:CompressedClassSpaceSize=128m",
        "-J-XX:+UseSerialGC", "-J-XX:-UsePerfData", "-J-XX:TieredStopAtLevel=1", "-encoding", "UTF-8", "-d",
        "{binary}", "{files}"},
       {"java", "-Xss64m", "-Xlog:disable", "-Xlog:all=warning:stderr", "-XX:ReservedCodeCacheSize=64m",
        "-XX:CompressedClassSpaceSize=128m", "-XX:+UseSerialGC", "-XX:-UsePerfData", "-cp", "{binary}",
        "{main}"},
       {},
       "openjdk-17-jdk-headless",
       "JDK"},
      // rustc builds the crate whose root is the entry point; the others are its modules.
      {SourceLanguage::rust,
       "rust",
       "Rust",
       nullptr,
       {".rs"},
       EntryRule::main_file,
       {"main.rs"},
       true,
       {"rustc", "-O", "--edition", "2021", "-o", "{binary}", "{main}"},
       {"{binary}"},
       {},
       "rustc",
       "Rust compiler"},
      // go build outside a module, its cache in the build's scratch folder; no cgo (no C compiler).
      {SourceLanguage::go,
       "go",
       "Go",
       nullptr,
       {".go"},
       EntryRule::all_files,
       {},
       true,
       {"go", "build", "-o", "{binary}", "{files}"},
       {"{binary}"},
       {"GOCACHE={scratch}/cache", "GOPATH={scratch}/path", "GOENV=off", "GO111MODULE=off",
        "GOFLAGS=", "CGO_ENABLED=0", "HOME={scratch}"},
       "golang-go",
       "Go compiler"},
      // fpc writes its units' objects beside the program unless told: into the scratch folder.
      {SourceLanguage::pascal,
       "pascal",
       "Pascal",
       nullptr,
       {".pas"},
       EntryRule::main_file,
       {"main.pas"},
       true,
       {"fpc", "-O2", "-v0", "-FU{scratch}", "-o{binary}", "{main}"},
       {"{binary}"},
       {},
       "fp-compiler",
       "Free Pascal compiler"},
      {SourceLanguage::javascript,
       "javascript",
       "JavaScript",
       nullptr,
       {".js"},
       EntryRule::main_file,
       {"main.js"},
       false,
       {"node"},
       {},
       {},
       "nodejs",
       "JavaScript runtime (node)"},
      {SourceLanguage::bash,
       "bash",
       "Bash",
       nullptr,
       {".sh"},
       EntryRule::main_file,
       {"main.sh"},
       false,
       {"bash"},
       {},
       {},
       "bash",
       "bash"},
      // No ending of its own: a .sh file whose #! line names a POSIX shell, or one given as sh.
      {SourceLanguage::sh,
       "sh",
       "shell",
       nullptr,
       {},
       EntryRule::main_file,
       {"main.sh"},
       false,
       {"sh"},
       {},
       {},
       "dash",
       "POSIX shell (sh)"},
      // kotlinc is a script that starts a JVM: held small as javac is. Its classes are for Java 8
      // (1.3's default, 6, has no calls to an interface's static methods). The program runs on the JDK's
      // JVM with Kotlin's standard library beside its classes.
      {SourceLanguage::kotlin,
       "kotlin",
       "Kotlin",
       nullptr,
       {".kt"},
       EntryRule::file_class,
       {"main.kt", "Main.kt"},
       true,
       {"kotlinc", "-J-Xmx768m", "-J-XX:ReservedCodeCacheSize=64m", "-J-XX:CompressedClassSpaceSize=128m",
        "-J-XX:+UseSerialGC", "-J-XX:-UsePerfData", "-J-XX:TieredStopAtLevel=1", "-nowarn", "-jvm-target",
        "1.8", "-d", "{binary}", "{files}"},
       {"java", "-Xss64m", "-Xlog:disable", "-Xlog:all=warning:stderr", "-XX:ReservedCodeCacheSize=64m",
        "-XX:CompressedClassSpaceSize=128m", "-XX:+UseSerialGC", "-XX:-UsePerfData", "-cp",
        "{binary}:/usr/share/java/kotlin-stdlib.jar", "{main}"},
       {},
       "kotlin",
       "Kotlin compiler",
       4LL << 30},  // kotlinc maps its compiler's and the JDK's archives: 2 GiB are too few
      {SourceLanguage::ruby,
       "ruby",
       "Ruby",
       nullptr,
       {".rb"},
       EntryRule::main_file,
       {"main.rb"},
       false,
       {"ruby"},
       {},
       {},
       "ruby",
       "Ruby interpreter"},
      {SourceLanguage::lua,
       "lua",
       "Lua",
       nullptr,
       {".lua"},
       EntryRule::main_file,
       {"main.lua"},
       false,
       {"lua5.4"},
       {},
       {},
       "lua5.4",
       "Lua interpreter"},
      // The format gives Perl .pm; .pl is Prolog's.
      {SourceLanguage::perl,
       "perl",
       "Perl",
       nullptr,
       {".pm"},
       EntryRule::main_file,
       {"main.pm"},
       false,
       {"perl"},
       {},
       {},
       "perl",
       "Perl interpreter"},
      // gfortran writes a module's .mod file where -J says: the scratch folder.
      {SourceLanguage::fortran,
       "fortran",
       "Fortran",
       nullptr,
       {".f90"},
       EntryRule::all_files,
       {},
       true,
       {"gfortran", "-O2", "-J{scratch}", "{files}", "-o", "{binary}"},
       {"{binary}"},
       {},
       "gfortran",
       "Fortran compiler"},
      // swipl loads the program and runs its main/0, then halts (a failed or raising main: status 1).
      {SourceLanguage::prolog,
       "prolog",
       "Prolog",
       nullptr,
       {".pl"},
       EntryRule::main_file,
       {"main.pl"},
       false,
       {"swipl", "-O", "-q", "-g", "main", "-t", "halt"},
       {},
       {},
       "swi-prolog-nox",
       "Prolog interpreter (SWI-Prolog)"},
      // No name in the package format: an awk program, run on the input as its file.
      {SourceLanguage::awk,
       "awk",
       "awk",
       nullptr,
       {".awk"},
       EntryRule::main_file,
       {"main.awk"},
       false,
       {"awk", "-f"},
       {},
       {},
       "mawk",
       "awk"},
  };
  return table;
}

const LanguageRow& row_of(SourceLanguage l) {
  for (const LanguageRow& r : languages())
    if (r.l == l) return r;
  assert(false);
  return languages()[0];
}

std::vector<std::string> words_of(const std::vector<const char*>& w) {
  return {w.begin(), w.end()};
}

bool names_a_placeholder(const std::vector<std::string>& words, const char* p) {
  return std::any_of(words.begin(), words.end(),
                     [p](const std::string& w) { return w.find(p) != std::string::npos; });
}

// Languages of the package format that no row builds, by their endings, each with why.
struct NotBuilt {
  const char* name;
  std::vector<const char*> endings;
  const char* why;  // nullptr: no row builds it yet
};
const std::vector<NotBuilt>& not_built() {
  static const std::vector<NotBuilt> table = {
      {"C#",
       {".cs"},
       "mono sets its threads' scheduling by thread id, which a run may do to itself only (by that id, "
       "without a PID namespace, it could reach any process of the grader's user)"},
      {"R",
       {".R"},
       "R makes a folder of its session in the temporary folder as it starts, and a run may write "
       "nothing but its output"},
      {"Haskell",
       {".hs"},
       "ghc takes a lock on the system's package database, and a run may lock no file the machine "
       "shares"},
      {"Ada",
       {".adb", ".ads"},
       "gnatmake's binder writes its files in the folder it runs in (the sources'), where a build may "
       "not write"},
      {"PHP", {".php"}, nullptr},
      {"Scala", {".scala"}, nullptr},
      {"OCaml",
       {".ml"},
       "ocamlopt writes its objects beside the sources, where a build may not write (only its own "
       "folder)"},
      {"Swift", {".swift"}, nullptr},
      {"TypeScript", {".ts"}, nullptr},
      {"Python 2", {".py2"}, nullptr},
  };
  return table;
}

bool ends_in(const std::string& file, const char* ending) {
  const std::size_t n = std::strlen(ending);
  return file.size() > n && file.compare(file.size() - n, n, ending) == 0 && file[file.size() - n - 1] != '/';
}

}  // namespace

std::optional<std::string> not_built_here(const std::string& file) {
  for (const NotBuilt& r : not_built())
    for (const char* ending : r.endings)
      if (ends_in(file, ending))
        return std::string(r.name) + " (" + ending + ") is not built here: " +
               (r.why != nullptr ? r.why : "no row of the table of languages builds it");
  return std::nullopt;
}

std::vector<SourceLanguage> all_languages() {
  std::vector<SourceLanguage> all;
  for (const LanguageRow& r : languages())
    all.push_back(r.l);
  return all;
}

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
    for (const char* ending : r.endings)
      if (ends_in(file, ending)) return r.l;  // a name that is only the ending names no source
  return std::nullopt;
}

std::string known_endings() {
  std::string out;
  for (const LanguageRow& r : languages()) {
    if (r.endings.empty()) continue;
    if (!out.empty()) out += ", ";
    for (std::size_t k = 0; k < r.endings.size(); ++k)
      out += (k == 0 ? "" : " ") + std::string(r.endings[k]);
  }
  return out;
}

const char* compiler_language(SourceLanguage l) {
  return row_of(l).compiler_x;
}

bool compiled(SourceLanguage l) {
  return row_of(l).compiled;
}

const char* language_package(SourceLanguage l) {
  return row_of(l).package;
}

const char* language_tool(SourceLanguage l) {
  return row_of(l).tool;
}

EntryRule entry_rule(SourceLanguage l) {
  return row_of(l).entry;
}

std::vector<std::string> main_names(SourceLanguage l) {
  return words_of(row_of(l).main_names);
}

long long build_address_space(SourceLanguage l) {
  return row_of(l).build_memory;
}

std::vector<std::string> toolchain_files(SourceLanguage l) {
  switch (l) {
    case SourceLanguage::java:
      return {"../lib/modules"};
    case SourceLanguage::kotlin:
      return {"../lib/kotlin-compiler.jar", "../lib/kotlin-stdlib.jar"};
    case SourceLanguage::go:
      return {"../VERSION"};
    default:
      return {};
  }
}

std::string run_entry(SourceLanguage l, const std::string& main) {
  if (l != SourceLanguage::kotlin || main.empty()) return main;
  const std::size_t slash = main.rfind('/');
  std::string stem = main.substr(slash == std::string::npos ? 0 : slash + 1);
  stem = stem.substr(0, stem.rfind('.'));
  for (char& c : stem)  // what a class name cannot hold becomes '_', as kotlinc makes it
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  if (!stem.empty() && stem[0] >= 'a' && stem[0] <= 'z') stem[0] = static_cast<char>(stem[0] - 'a' + 'A');
  return stem + "Kt";
}

std::vector<std::string> run_words(SourceLanguage l) {
  const LanguageRow& r = row_of(l);
  return words_of(r.compiled ? r.run : r.command);
}

std::vector<std::string> build_environment(SourceLanguage l) {
  return words_of(row_of(l).env);
}

std::optional<SourceLanguage> shell_of_first_line(const std::string& line) {
  if (line.rfind("#!", 0) != 0) return std::nullopt;
  std::istringstream in(line.substr(2));
  std::string first, second;
  in >> first >> second;
  const std::string& shell =
      first.size() >= 4 && first.compare(first.size() - 4, 4, "/env") == 0 ? second : first;
  const std::size_t slash = shell.rfind('/');
  const std::string name = slash == std::string::npos ? shell : shell.substr(slash + 1);
  if (name == "sh" || name == "dash") return SourceLanguage::sh;
  return std::nullopt;
}

std::vector<std::string> default_command(SourceLanguage l) {
  return words_of(row_of(l).command);
}

Error parse_compile_option(const std::string& text, LanguageCommands& commands) {
  const std::size_t eq = text.find('=');
  const std::optional<SourceLanguage> l =
      eq == std::string::npos ? std::nullopt : language_named(text.substr(0, eq));
  if (!l) {
    std::string names;
    for (const LanguageRow& r : languages())
      names += (names.empty() ? "" : ", ") + std::string(r.name);
    return "bad --compile '" + escaped(text) + "' (LANG=COMMAND, LANG one of " + names + ")";
  }
  std::vector<std::string> words;
  std::istringstream in(text.substr(eq + 1));
  for (std::string w; in >> w;)
    words.push_back(w);
  if (words.empty()) return "bad --compile '" + escaped(text) + "': no command";
  const bool sources = names_a_placeholder(words, "{files}") || names_a_placeholder(words, "{main}");
  if (compiler_language(*l) != nullptr && !sources) words.insert(words.end(), {"{files}", "-o", "{binary}"});
  if (compiled(*l) && (!(names_a_placeholder(words, "{files}") || names_a_placeholder(words, "{main}")) ||
                       !names_a_placeholder(words, "{binary}")))
    return "bad --compile '" + escaped(text) +
           "': name the sources ({files} or {main}) and the program ({binary})";
  commands[*l] = words;
  return std::nullopt;
}
