// An entry is a folder named by its key: `program` or `errors`, the build's `log`, `deps` (the
// compiler's list) and `deps.sig` (their signatures, written last: an entry without it is never
// taken from the cache). A build works in a folder `tmp-RANDOM-N` beside the entries (a build user's,
// in a folder of its own elsewhere, is copied there first), so that one rename on the same file
// system makes it an entry. Pruning reads the folder's listing and each entry's files' sizes.
#include "cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "build.h"
#include "confine.h"
#include "fresh_file.h"
#include "fresh_name.h"
#include "printable.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace {

// The whole text of a file; false when it cannot be read (a folder, a FIFO or device a build's
// user left in its place, one past the bound), so what cannot be read never passes as empty.
bool read_all(const std::string& path, std::string& text) {
  WholeFile f = read_whole_file(path);
  if (f.error) return false;
  text = std::move(f.bytes);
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

// A folder's signature now: every entry's name, kind, size and time, in name order (so a file
// added, removed or changed in it changes it), or "" when it cannot be read.
std::string listing_signature(const std::string& folder) {
  std::vector<std::string> lines;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) return "";
    lines.push_back(it->path().filename().string() + '\t' + std::to_string(st.st_mode & S_IFMT) + '\t' +
                    std::to_string(st.st_size) + '\t' + std::to_string(st.st_mtim.tv_sec) + '.' +
                    std::to_string(st.st_mtim.tv_nsec));
  }
  if (ec) return "";
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& l : lines)
    all += l + '\n';
  return "listing:" + content_hash(all);
}

// A file's signature now, or "" when it cannot be read; a path ending in '/' is a folder's.
std::string signature(const std::string& path) {
  if (!path.empty() && path.back() == '/') return listing_signature(path);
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

// Whether an entry's result and signatures are there: without either it is half made.
bool whole(const std::string& result, const std::string& sig) {
  return access(result.c_str(), F_OK) == 0 && access(sig.c_str(), F_OK) == 0;
}

// Copies what a build user made in `from` into `to`, a new folder of the grader's own: every
// regular file (a link the user left is not followed) with the grader's user and no write for
// others, and every folder beneath (a JVM's classes) likewise. False when a file cannot be copied.
bool copy_as_own(const std::string& from, const std::string& to) {
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    const std::string target = to + "/" + it->path().filename().string();
    if (S_ISDIR(st.st_mode)) {
      if (mkdir(target.c_str(), 0755) != 0 || chmod(target.c_str(), 0755) != 0 ||
          !copy_as_own(it->path().string(), target))
        return false;
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    std::error_code copy;
    fs::copy_file(it->path(), target, copy);
    if (copy || chmod(target.c_str(), (st.st_mode & 0100) != 0 ? 0755 : 0644) != 0) return false;
  }
  return !ec;
}

}  // namespace

std::optional<std::string> why_not_owned_alone(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return std::string("a symbolic link");
  if (st.st_uid != geteuid()) return "owned by uid " + std::to_string(st.st_uid);
  if ((st.st_mode & 022) != 0) return "writable by others (mode " + mode_text(st.st_mode) + ")";
  return std::nullopt;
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
  const std::optional<std::string> why = why_not_owned_alone(cache);
  if (!why) return std::nullopt;
  return "the build cache " + escaped(cache) + " is not the grader's alone (" + *why +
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

std::optional<std::string> dependency_signatures(const std::string& list_file, const std::string& folder) {
  std::string rule;
  if (!read_all(list_file, rule)) return std::nullopt;
  std::string out;
  // The folders a build searched, as they are: the one it ran in, and each (not the system's)
  // it read a file from. A file it read that its list leaves out (the assembler's .incbin), or a
  // header it looked for and did not find (__has_include) and that is added later, changes one.
  std::set<std::string> searched = {fs::path(folder).lexically_normal().string()};
  for (const std::string& f : rule_files(rule)) {
    const std::string path = !f.empty() && f[0] == '/' ? f : folder + "/" + f;
    const std::string sig = signature(path);
    if (sig.empty()) return std::nullopt;
    out += path + '\t' + sig + '\n';
    if (sig.rfind("sha256:", 0) == 0)
      searched.insert(fs::path(path).parent_path().lexically_normal().string());
  }
  for (const std::string& dir : searched) {
    const std::string slash = dir.empty() || dir.back() != '/' ? dir + "/" : dir;
    const std::string sig = signature(slash);
    if (sig.empty()) return std::nullopt;
    out += slash + '\t' + sig + '\n';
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

BuildCache::BuildCache(std::string folder, long long limit) : folder_(std::move(folder)), limit_(limit) {
  assert(!folder_.empty() && limit_ >= 0);
}

std::string BuildCache::entry(const std::string& key) const {
  assert(!key.empty() && key.find('/') == std::string::npos && key != "." && key != "..");
  return folder_ + "/" + key;
}

Error BuildCache::make() const {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return "cannot make the build cache " + escaped(folder_) + ": " + ec.message();
  return std::nullopt;
}

CacheLookup BuildCache::lookup(const std::string& key) const {
  const std::string e = entry(key);
  struct stat st {};
  if (lstat(e.c_str(), &st) != 0) return {};  // not built yet
  // An entry without its result or its signatures (a compiler that gives no list) is built anew
  // in silence; one that is not the grader's alone, or whose files are not, is said so.
  const bool has_program = access((e + "/program").c_str(), F_OK) == 0;
  const std::string result = e + (has_program ? "/program" : "/errors"), sig = e + "/deps.sig";
  const bool is_whole = whole(result, sig);
  std::optional<std::string> why = why_not_owned_alone(e);
  if (!why && is_whole) why = why_not_owned_alone(result);
  if (!why && is_whole) why = why_not_owned_alone(sig);
  CacheLookup out;
  std::string sigs;
  if (why) {
    out.found = CacheFound::not_own;
    out.why_not_own = *why;
  } else if (is_whole && read_all(sig, sigs) && signatures_hold(sigs) &&
             (has_program || read_all(result, out.errors))) {
    utimensat(AT_FDCWD, e.c_str(), nullptr, 0);  // used now, for the pruning
    out.found = has_program ? CacheFound::program : CacheFound::errors;
    if (has_program) out.program = result;
    return out;
  }
  out.errors.clear();
  std::error_code gone;
  fs::remove_all(e, gone);
  return out;
}

std::optional<std::string> BuildCache::new_folder(std::size_t number) const {
  // A fresh name, which no other grader makes (in another PID namespace its pid may be ours).
  const std::string dir = folder_ + "/tmp-" + fresh_name_part() + "-" + std::to_string(number);
  if (mkdir(dir.c_str(), 0755) != 0) return std::nullopt;
  return dir;
}

std::optional<std::string> BuildCache::commit(const std::string& key, const FinishedBuild& b) const {
  assert(!b.folder.empty());
  std::error_code ec;
  if (b.made == BuildMade::errors) fs::rename(b.folder + "/log", b.folder + "/errors", ec);
  // The signatures of what the compiler read, written last: an entry without them is built anew
  // next time (a compiler that gives no list is never taken from the cache).
  const std::optional<std::string> sigs =
      b.listed_from ? dependency_signatures(b.folder + "/deps", *b.listed_from) : std::nullopt;
  if (sigs && !sigs->empty()) {  // a fresh file: never through a link a build's user left there
    FreshFile f;
    if (!f.open(b.folder + "/deps.sig", 0644) && !f.write(*sigs)) (void)f.commit();
  }
  std::string dir = b.folder;
  if (b.other_user) {  // copied into the cache first, as the grader's own
    const std::optional<std::string> taken = new_folder(b.number);
    const bool copied = taken && copy_as_own(b.folder, *taken);
    fs::remove_all(b.folder, ec);
    if (!copied) {
      if (taken) fs::remove_all(*taken, ec);
      return "cannot move the build into the cache " + escaped(folder_);
    }
    dir = *taken;
  }
  // One rename makes the entry whole. When another grading made it first, its entry is used if
  // it is the grader's own, else replaced.
  const std::string e = entry(key);
  if (rename(dir.c_str(), e.c_str()) != 0) {
    if (!owned_alone(e)) {
      fs::remove_all(e, ec);
      if (rename(dir.c_str(), e.c_str()) != 0) fs::remove_all(dir, ec);
    } else {
      fs::remove_all(dir, ec);
    }
  }
  return std::nullopt;
}

namespace {

// How old a build's own folder in the cache must be to be another grader's leftover: far past any
// build's wall time.
constexpr time_t STALE_BUILD_SECONDS = 24 * 3600;

}  // namespace

int BuildCache::prune(const std::set<std::string>& keep) const {
  struct Entry {
    std::string name;
    long long bytes;
    timespec used;
  };
  std::vector<Entry> entries;
  long long total = 0;
  std::error_code ec;
  const time_t now = time(nullptr);
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("tmp-", 0) == 0) {  // a build's folder: one a day old was left by a grader that died
      struct stat st {};
      std::error_code gone;
      if (lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
          now - st.st_mtim.tv_sec > STALE_BUILD_SECONDS)
        fs::remove_all(it->path(), gone);
      continue;
    }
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
    if (total <= limit_) break;
    if (keep.count(e.name) != 0) continue;
    fs::remove_all(folder_ + "/" + e.name, ec);
    if (ec) continue;
    total -= e.bytes;
    ++removed;
  }
  return removed;
}
