// The planning of builds: a source's language, files, command (every tool found on PATH) and
// cache key, found before anything runs, so that a missing tool stops the grading first; and the
// key's hash. Nothing here starts a process. Cost: a read and a hash of every source.
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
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

namespace fs = std::filesystem;

namespace {

Error read_whole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + escaped(path) + ": " + std::strerror(errno);
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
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
    const std::optional<SourceLanguage> of = source_language_of(n);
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

// What a Python program runs: the interpreter exe with its words, then the entry point (given,
// the one file, or main.py), which must be readable.
Error plan_python(const Source& src, bool folder, const std::string& exe,
                  const std::vector<std::string>& words, BuildJob& job) {
  std::string entry = src.entrypoint;
  if (entry.empty()) {
    if (job.files.size() == 1)
      entry = job.files[0];
    else if (std::find(job.files.begin(), job.files.end(), "main.py") != job.files.end())
      entry = "main.py";
    else
      return "the folder " + escaped(src.path) +
             " holds several .py files and none is main.py (give its entrypoint)";
  }
  const std::string file = folder ? src.path + "/" + entry : src.path;
  if (access(file.c_str(), R_OK) != 0) return "cannot read " + escaped(file) + ": " + std::strerror(errno);
  job.run.exe = exe;
  job.run.argv = words;
  job.run.argv.push_back(file);
  return std::nullopt;
}

// The compiler's words into job.argv: exe first, {files} replaced by the sources, after "-x
// LANG" when the first file's name does not say the language it is `given` (none, or the
// other's: the compiler would go by the name).
void compile_command(const std::string& exe, const std::vector<std::string>& words,
                     const std::optional<SourceLanguage>& given, BuildJob& job) {
  job.argv.clear();
  job.argv.push_back(exe);
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (words[k] != "{files}") {
      job.argv.push_back(words[k]);
      continue;
    }
    if (given && source_language_of(job.files[0]) != *given) {
      assert(compiler_language(*given) != nullptr);
      job.argv.push_back("-x");
      job.argv.push_back(compiler_language(*given));
    }
    for (const std::string& f : job.files)
      job.argv.push_back(f);
  }
}

// The key into job.key: the command, the compiler as it is now (its file, size and time), what a
// build may not read (a build refused a file is refused it again), every source. Each part ends
// in a NUL, so that no two settings run into each other.
Error set_key(const std::string& exe, const BuildSettings& s, BuildJob& job) {
  std::string what = std::string(language_name(job.language)) + '\0';
  for (const std::string& w : job.argv)
    what += w + '\0';
  char* real = realpath(exe.c_str(), nullptr);
  struct stat ex {};
  if (real != nullptr && stat(real, &ex) == 0)
    what += std::string(real) + '\0' + std::to_string(ex.st_size) + '\0' + std::to_string(ex.st_mtim.tv_sec) +
            '.' + std::to_string(ex.st_mtim.tv_nsec) + '\0';
  std::free(real);
  what += s.confine ? "confined" : "free";
  what += '\0';
  if (!s.strip.empty()) what += std::string("stripped") + '\0';
  for (const std::string& f : job.files) {
    std::string text;
    if (Error e = read_whole(job.folder + "/" + f, text)) return e;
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

Error plan_build(const Source& src, const BuildSettings& s, BuildJob& job) {
  const std::string shown = escaped(src.path);
  struct stat st {};
  if (stat(src.path.c_str(), &st) != 0) return "cannot read " + shown + ": " + std::strerror(errno);
  const bool folder = S_ISDIR(st.st_mode);
  std::optional<SourceLanguage> lang;
  if (Error e = find_sources(src, folder, job, lang)) return e;
  job.language = *lang;
  const auto given = s.commands.find(*lang);
  const std::vector<std::string> words = given != s.commands.end() ? given->second : default_command(*lang);
  std::string exe;
  // A Python program runs as a solution does: its interpreter is the one on the runs' own PATH
  // (a confined run may not read one elsewhere, a version manager's shim say).
  const bool runs_path =
      *lang == SourceLanguage::python && s.confine && words[0].find('/') == std::string::npos;
  if (find_program(words[0], exe, runs_path ? RUNS_PATH : nullptr))
    return escaped(words[0]) + " is not on " + (runs_path ? "the runs' PATH" : "PATH") +
           " (needed to build " + std::string(language_long_name(*lang)) + ", for " + shown + ")";
  if (*lang == SourceLanguage::python) return plan_python(src, folder, exe, words, job);
  compile_command(exe, words, src.language, job);
  return set_key(exe, s, job);
}
