// An entry is a folder named by its key: `program` or `errors`, the build's `log`, `deps` (the
// compiler's list) and `deps.sig` (their signatures, written last: an entry without it is never
// taken from the cache). Pruning reads the folder's listing and each entry's files' sizes.
#include "cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "build.h"
#include "confine.h"
#include "printable.h"

namespace fs = std::filesystem;

namespace {

bool read_all(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// The files a make rule names after its target, unescaped ("\ " a space, "$$" a dollar).
std::vector<std::string> rule_files(const std::string& rule) {
  std::vector<std::string> files;
  const std::size_t colon = rule.find(": ");
  if (colon == std::string::npos) return files;
  std::string word;
  for (std::size_t k = colon + 2; k <= rule.size(); ++k) {
    const char c = k < rule.size() ? rule[k] : ' ';
    if (c == '\\' && k + 1 < rule.size() && rule[k + 1] == '\n') {
      ++k;
      if (!word.empty()) files.push_back(word);
      word.clear();
      continue;
    }
    if (c == '\\' && k + 1 < rule.size() && rule[k + 1] == ' ') {
      word += ' ';
      ++k;
    } else if (c == '$' && k + 1 < rule.size() && rule[k + 1] == '$') {
      word += '$';
      ++k;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (!word.empty()) files.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return files;
}

bool system_file(const std::string& real) {
  for (const char* top : {"/usr/", "/lib", "/etc/"})
    if (real.rfind(top, 0) == 0) return true;
  return false;
}

// A file's signature now, or "" when it cannot be read.
std::string signature(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "";
  char* r = realpath(path.c_str(), nullptr);
  const std::string real = r != nullptr ? r : path;
  std::free(r);
  if (system_file(real))
    return "stat:" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  std::string text;
  if (!read_all(path, text)) return "";
  return "sha256:" + content_hash(text);
}

long long entry_bytes(const std::string& entry) {
  long long bytes = 0;
  std::error_code ec;
  for (fs::directory_iterator it(entry, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) == 0) bytes += static_cast<long long>(st.st_blocks) * 512;
  }
  return bytes;
}

}  // namespace

bool owned_alone(const std::string& path, std::string* why) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (why != nullptr) *why = std::strerror(errno);
    return false;
  }
  std::string wrong;
  if (S_ISLNK(st.st_mode))
    wrong = "a symbolic link";
  else if (st.st_uid != geteuid())
    wrong = "owned by uid " + std::to_string(st.st_uid);
  else if ((st.st_mode & 022) != 0)
    wrong = "writable by others (mode " + mode_text(st.st_mode) + ")";
  if (why != nullptr) *why = wrong;
  return wrong.empty();
}

Error check_cache_folder(const std::string& cache) {
  std::error_code ec;
  const fs::path parent = fs::path(cache).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (!ec && mkdir(cache.c_str(), 0755) == 0)
    chmod(cache.c_str(), 0755);  // whatever the umask
  else if (!ec && errno != EEXIST)
    ec = std::error_code(errno, std::generic_category());
  if (ec)
    return "cannot make the build cache " + escaped(cache) + ": " + ec.message() +
           " (GRADE_CASE_CACHE names another)";
  std::string why;
  if (owned_alone(cache, &why)) return std::nullopt;
  return "the build cache " + escaped(cache) + " is not the grader's alone (" + why +
         "): another user could put a program there that runs in this grading; give another folder with "
         "GRADE_CASE_CACHE, or make it yours and not writable by others (chmod go-w)";
}

bool writes_dependencies(const std::string& compiler) {
  const std::string name = fs::path(compiler).filename().string();
  for (const char* driver : {"gcc", "g++", "clang", "clang++", "cc", "c++"}) {
    const std::string d = driver;
    const std::size_t at = name.rfind(d);
    if (at == std::string::npos) continue;
    const std::string before = name.substr(0, at), after = name.substr(at + d.size());
    const bool target_ok = before.empty() || before.back() == '-';
    const bool version_ok =
        after.empty() || (after[0] == '-' && after.find_first_not_of("0123456789.", 1) == std::string::npos);
    if (target_ok && version_ok) return true;
  }
  return false;
}

std::string dependency_signatures(const std::string& list_file, const std::string& folder) {
  std::string rule;
  if (!read_all(list_file, rule)) return "";
  std::string out;
  for (const std::string& f : rule_files(rule)) {
    const std::string path = !f.empty() && f[0] == '/' ? f : folder + "/" + f;
    const std::string sig = signature(path);
    if (sig.empty()) return "";
    out += path + '\t' + sig + '\n';
  }
  return out;
}

bool signatures_hold(const std::string& signatures) {
  if (signatures.empty()) return false;
  std::istringstream in(signatures);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || signature(line.substr(0, tab)) != line.substr(tab + 1)) return false;
  }
  return true;
}

void touch_entry(const std::string& entry) {
  utimensat(AT_FDCWD, entry.c_str(), nullptr, 0);
}

int prune_cache(const std::string& cache, long long limit, const std::set<std::string>& keep) {
  struct Entry {
    std::string name;
    long long bytes;
    timespec used;
  };
  std::vector<Entry> entries;
  long long total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != 64 || name.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    entries.push_back({name, entry_bytes(it->path().string()), st.st_mtim});
    total += entries.back().bytes;
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec : a.used.tv_nsec < b.used.tv_nsec;
  });
  int removed = 0;
  for (const Entry& e : entries) {
    if (total <= limit) break;
    if (keep.count(e.name) != 0) continue;
    fs::remove_all(cache + "/" + e.name, ec);
    if (ec) continue;
    total -= e.bytes;
    ++removed;
  }
  return removed;
}
