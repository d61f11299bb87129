// The planning of builds: a source's language, files, entry point, command (every tool found on
// PATH) and cache key, found before anything runs, so that a missing tool stops the grading first; and the
// key's hash. Nothing here starts a process. Cost: a read and a hash of every source.
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "build.h"
#include "confine.h"
#include "printable.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace {

// A source `file` of `folder`, read as a file from outside: a link out of the folder, a /proc
// file, a FIFO or a device is refused by name.
Error read_whole(const std::string& folder, const std::string& file, std::string& text) {
  WholeFile f = read_outside_file(folder, file, WHOLE_FILE_MOST);
  if (f.error) return f.error;
  text = std::move(f.bytes);
  return std::nullopt;
}

// The sources of src into job (its folder and files, relative to it) and their language, given
// or found from the files' names. `folder`: src is a folder of sources (else one file).
Error find_sources(const Source& src, bool folder, BuildJob& job, std::optional<SourceLanguage>& lang) {
  const std::string shown = escaped(src.path);
  lang = src.language;
  if (!folder) {
    const std::size_t slash = src.path.rfind('/');
    job.folder = slash == std::string::npos ? "." : src.path.substr(0, slash == 0 ? 1 : slash);
    job.files = {slash == std::string::npos ? src.path : src.path.substr(slash + 1)};
    if (!lang) lang = source_language_of(src.path);
    if (!lang) return "the language of " + shown + " is not known (" + known_endings() + ")";
    return std::nullopt;
  }
  job.folder = src.path;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(src.path, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) names.push_back(it->path().filename().string());
  if (ec) return "cannot read the folder " + shown + ": " + ec.message();
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::optional<SourceLanguage> of = source_language_of(n);
    if (of == SourceLanguage::bash && src.language == SourceLanguage::sh) of = SourceLanguage::sh;
    if (!of) continue;
    if (!src.language && lang && *lang != *of)
      return "the folder " + shown +
             " holds sources of two languages (give its language in submissions.yaml)";
    if (!lang) lang = of;
    if (*of == *lang) job.files.push_back(n);
  }
  if (!lang || job.files.empty()) return "the folder " + shown + " holds no sources";
  return std::nullopt;
}

// The identifier that starts text at `at`, or "".
std::string identifier_at(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_' ||
                               text[end] == '$' || (text[end] == '.' && end > at)))
    ++end;
  return text.substr(at, end - at);
}

// The class a Java source's main method is in, with its package ("pkg.Solution"), or "" when it
// declares no main: the last class (or interface, enum, record) declared before the method. A
// class that is not public may be in a file of any name, so the file's name does not say it.
std::string class_declaring_main(const std::string& text) {
  const std::size_t main = text.find("static void main");
  if (main == std::string::npos) return "";
  std::string name;
  std::size_t last = 0;  // where the declaration of name starts
  for (const char* word : {"class ", "interface ", "enum ", "record "}) {
    const std::size_t at = text.rfind(word, main);
    if (at == std::string::npos || (at > 0 && std::isspace(static_cast<unsigned char>(text[at - 1])) == 0))
      continue;
    const std::string id = identifier_at(text, at + std::strlen(word));
    if (!id.empty() && (name.empty() || at > last)) {
      name = id;
      last = at;
    }
  }
  const std::size_t package = text.find("package ");
  if (name.empty() || package == std::string::npos || package > main) return name;
  const std::size_t from = text.find_first_not_of(" \t", package + 8);
  const std::string pkg = from == std::string::npos ? "" : identifier_at(text, from);
  return pkg.empty() ? name : pkg + "." + name;
}

// The class a Java folder runs: Main when Main.java is there, else the one file's class that
// declares main (the file's name when none does), else that of the one file that declares it.
Error main_class(const BuildJob& job, const std::string& shown, std::string& entry) {
  const auto stem = [](const std::string& f) { return f.substr(0, f.rfind('.')); };
  if (std::find(job.files.begin(), job.files.end(), "Main.java") != job.files.end()) {
    entry = "Main";
    return std::nullopt;
  }
  std::vector<std::string> with_main;
  for (const std::string& f : job.files) {
    std::string text;
    if (Error e = read_whole(job.folder, f, text)) return e;
    const std::string declared = class_declaring_main(text);
    if (!declared.empty()) with_main.push_back(declared);
  }
  if (job.files.size() == 1) {
    entry = with_main.empty() ? stem(job.files[0]) : with_main[0];
    return std::nullopt;
  }
  if (with_main.size() == 1) {
    entry = with_main[0];
    return std::nullopt;
  }
  return "the folder " + shown + " holds several .java files and " +
         (with_main.empty() ? "none" : "more than one") +
         " declares main, and none is Main.java (give its entrypoint in submissions.yaml)";
}

// The entry point of job into job.main: given, else by its language's rule (languages.h); a file
// must be one of the sources and readable.
Error find_entry(const Source& src, bool folder, BuildJob& job) {
  const std::string shown = escaped(src.path);
  const EntryRule rule = entry_rule(job.language);
  job.main = src.entrypoint;
  if (rule == EntryRule::all_files) return std::nullopt;
  if (job.main.empty() && rule == EntryRule::main_class) {
    if (Error e = main_class(job, shown, job.main)) return e;
  } else if (job.main.empty()) {
    const std::vector<std::string> names = main_names(job.language);
    if (job.files.size() == 1) job.main = job.files[0];
    for (const std::string& n : names)
      if (job.main.empty() && std::find(job.files.begin(), job.files.end(), n) != job.files.end())
        job.main = n;
    if (job.main.empty()) {
      std::string listed;
      for (std::size_t k = 0; k < names.size(); ++k)
        listed += (k == 0 ? "" : " or ") + names[k];
      return "the folder " + shown + " holds several " + language_long_name(job.language) +
             " files and none is " + listed + " (give its entrypoint in submissions.yaml)";
    }
  }
  if (rule == EntryRule::main_class) return std::nullopt;
  const std::string file = folder ? src.path + "/" + job.main : src.path;
  if (access(file.c_str(), R_OK) != 0) return "cannot read " + escaped(file) + ": " + std::strerror(errno);
  return std::nullopt;
}

// A .sh program whose #! line names a POSIX shell is sh's, unless its language is given.
void shell_by_first_line(const Source& src, bool folder, BuildJob& job) {
  if (src.language || job.language != SourceLanguage::bash) return;
  std::ifstream in(folder ? src.path + "/" + job.main : src.path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  if (shell_of_first_line(line)) job.language = SourceLanguage::sh;
}

// The compiler's words into job.argv: exe first, {files} replaced by the sources (after "-x
// LANG" when the first file's name does not say the language it is `given`: none, or another's,
// as gcc would go by the name), {main} by the entry point.
void compile_command(const std::string& exe, const std::vector<std::string>& words,
                     const std::optional<SourceLanguage>& given, BuildJob& job) {
  job.argv.clear();
  job.argv.push_back(exe);
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (words[k] == "{main}") {
      job.argv.push_back(job.main);
      continue;
    }
    if (words[k] != "{files}") {
      job.argv.push_back(words[k]);
      continue;
    }
    if (given && compiler_language(*given) != nullptr && source_language_of(job.files[0]) != *given) {
      job.argv.push_back("-x");
      job.argv.push_back(compiler_language(*given));
    }
    for (const std::string& f : job.files)
      job.argv.push_back(f);
  }
}

// The tool `name` of language l into exe. Confined, a name without a '/' is looked for on the
// runs' own PATH first (a confined build or run may not read a tool elsewhere, a version manager's
// shim say), then, for a build's tool, on the grader's. An error says what is missing and, for a
// default tool, which package brings it.
Error find_tool(const std::string& name, SourceLanguage l, bool run, bool confined, bool is_default,
                const std::string& shown, std::string& exe) {
  const bool runs_path = confined && name.find('/') == std::string::npos;
  if (runs_path && !find_program(name, exe, RUNS_PATH)) return std::nullopt;
  if (!(runs_path && run) && !find_program(name, exe)) return std::nullopt;
  const std::string where = runs_path && run ? "the runs' PATH" : "PATH";
  if (is_default)
    return std::string("no ") + language_tool(l) + " on this machine (" + escaped(name) + " is not on " +
           where + "); apt-get install " + language_package(l);
  return escaped(name) + " is not on " + where + " (needed to build " + language_long_name(l) + ", for " +
         shown + ")";
}

// The key into job.key: the command, the compiler as it is now (its file, size and time, and
// those of its toolchain's files that the program depends on), what a
// build may not read (a build refused a file is refused it again), the sources' folder as it
// really is (a header is found beside the source, so two folders of the same source text with
// other headers are two builds, and the signatures of what it read name that folder's files),
// every source. Each part ends in a NUL, so that no two settings run into each other.
Error set_key(const std::string& exe, const BuildSettings& s, BuildJob& job) {
  std::string what = std::string(language_name(job.language)) + '\0';
  std::error_code ec;
  const fs::path where = fs::canonical(job.folder, ec);
  what += (ec ? job.folder : where.string()) + '\0';
  for (const std::string& w : job.argv)
    what += w + '\0';
  for (const std::string& w : job.env)
    what += w + '\0';
  what += job.main + '\0';
  char* real = realpath(exe.c_str(), nullptr);
  const auto stamp = [&what](const std::string& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) {
      what += file + '\0' + "absent" + '\0';
      return;
    }
    what += file + '\0' + std::to_string(st.st_size) + '\0' + std::to_string(st.st_mtim.tv_sec) + '.' +
            std::to_string(st.st_mtim.tv_nsec) + '\0';
  };
  if (real != nullptr) {
    stamp(real);
    const std::string bin = fs::path(real).parent_path().string();
    for (const std::string& f : toolchain_files(job.language))
      stamp(bin + "/" + f);
  }
  std::free(real);
  what += s.confine ? "confined" : "free";
  what += '\0';
  if (!s.strip.empty()) what += std::string("stripped") + '\0';
  for (const std::string& f : job.files) {
    std::string text;
    if (Error e = read_whole(job.folder, f, text)) return e;
    what += f + '\0' + std::to_string(text.size()) + '\0' + text;
  }
  job.key = content_hash(what);
  return std::nullopt;
}

}  // namespace

std::string content_hash(const std::string& data) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  std::string hex;
  char buf[3];
  for (const std::uint8_t b : digest) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

std::string builds_temp_folder(bool own_users) {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp == nullptr || *tmp == '\0') return "/tmp";
  const std::string dir = tmp;
  if (own_users && !readable_by_others(dir)) return "/tmp";  // some folder on the way is closed
  return dir;
}

std::string default_cache_folder() {
  const char* own = std::getenv("GRADE_CASE_CACHE");
  if (own != nullptr && *own != '\0') return own;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && *xdg != '\0') return std::string(xdg) + "/grade_case";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.cache/grade_case";
  return "";
}

std::vector<std::string> with_places(std::vector<std::string> words, const std::string& binary,
                                     const std::string& scratch) {
  for (std::string& w : words)
    for (const auto& [place, value] : {std::pair<const char*, const std::string&>{"{binary}", binary},
                                       std::pair<const char*, const std::string&>{"{scratch}", scratch}})
      for (std::size_t at; (at = w.find(place)) != std::string::npos;)
        w.replace(at, std::strlen(place), value);
  return words;
}

Error plan_build(const Source& src, const BuildSettings& s, BuildJob& job) {
  const std::string shown = escaped(src.path);
  struct stat st {};
  if (stat(src.path.c_str(), &st) != 0) return "cannot read " + shown + ": " + std::strerror(errno);
  const bool folder = S_ISDIR(st.st_mode);
  std::optional<SourceLanguage> lang;
  if (Error e = find_sources(src, folder, job, lang)) return e;
  job.language = *lang;
  if (Error e = find_entry(src, folder, job)) return e;
  shell_by_first_line(src, folder, job);
  const SourceLanguage l = job.language;
  const auto given = s.commands.find(l);
  const bool is_default = given == s.commands.end();
  const std::vector<std::string> words = is_default ? default_command(l) : given->second;
  std::string exe;
  if (Error e = find_tool(words[0], l, !compiled(l), s.confine, is_default, shown, exe)) return e;
  if (!compiled(l)) {  // its interpreter runs the entry point
    job.run.exe = exe;
    job.run.argv = words;
    job.run.argv.push_back(folder ? src.path + "/" + job.main : src.path);
    return std::nullopt;
  }
  // How the program runs: itself, or through a runtime (Java's), found as an interpreter is.
  std::vector<std::string> run = run_words(l);
  for (std::string& w : run)
    if (w == "{main}") w = run_entry(l, job.main);
  job.run = {run[0], run};
  if (run[0] != "{binary}")
    if (Error e = find_tool(run[0], l, true, s.confine, true, shown, job.run.exe)) return e;
  job.env = build_environment(l);
  compile_command(exe, words, src.language, job);
  return set_key(exe, s, job);
}
