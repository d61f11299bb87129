// The build cache: a folder of entries, one per build key, each the whole result of one build
// (its program, or the compiler's errors) with the signature of every file the compiler read
// (its own dependency list). An entry is used only while it and its files are the grader's own
// and no one else's to change, and every file it was built from is as it was; anything else is
// built anew. An entry is made whole by one rename, so a reader sees all of it or none; the cache
// is kept within a size, the entries used longest ago going first.
// Cost: a look-up is a stat per file read (system headers) and a hash of each of the others; a
// commit, writing the signatures (and, for a build user's folder, a copy of its files).
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "results.h"

// Nullopt when path is the grader's own and no one else may change it: owned by the grader's
// user, not a symbolic link, not writable by group or others; else what is wrong ("owned by uid
// 1000", or why it cannot be read).
std::optional<std::string> why_not_owned_alone(const std::string& path);
inline bool owned_alone(const std::string& path) {
  return !why_not_owned_alone(path);
}

// Makes the cache folder and its parents if missing (mode 0755: the runs, users of their own,
// read programs there) and checks that it is the grader's alone; an Error says how to fix it.
[[nodiscard]] Error check_cache_folder(const std::string& cache);

// Whether a compiler writes the list of files it read when given -MD -MF FILE (GCC's and
// Clang's drivers, by name: gcc, g++, cc, c++, clang, clang++, with a version or target).
bool writes_dependencies(const std::string& compiler);

// The signatures of the files a dependency list (make's format, as -MD writes it) names,
// relative to folder: a line "PATH\tSIGNATURE" each, the size and time of a system file (under
// /usr, /lib*, /etc: a package's), the SHA-256 of any other. Nullopt when the list or one of
// its files cannot be read.
std::optional<std::string> dependency_signatures(const std::string& list_file, const std::string& folder);

// Whether every signature of `signatures` (as dependency_signatures writes them) still holds;
// never for none.
bool signatures_hold(const std::string& signatures);

// What the cache holds for a key.
enum class CacheFound {
  miss,     // nothing usable: not built, half made, or built from files that changed since
  not_own,  // an entry someone else could have changed (it is removed, and built anew)
  program,  // the program a build made
  errors,   // the compiler's refusal: its log as the build left it
};
struct CacheLookup {
  CacheFound found = CacheFound::miss;
  std::string program;      // program: its path in the entry
  std::string errors;       // errors: the log's whole text
  std::string why_not_own;  // not_own: what is wrong with the entry ("owned by uid 1000")
};

// What a finished build left in its folder for the cache: a program, or a log the compiler
// refused the sources in (kept as the entry's errors).
enum class BuildMade { program, errors };
struct FinishedBuild {
  std::string folder;  // the build's private folder: `program` or `log`, and `deps` when listed
  BuildMade made = BuildMade::program;
  // The folder the compiler ran in, whose names its list `deps` gives relative to it; nullopt
  // when it writes no list (then the entry is never taken from the cache).
  std::optional<std::string> listed_from;
  bool other_user = false;  // the folder is a build user's: its files are taken in as the grader's own
  std::size_t number = 0;   // the build's number in this grading, to name the folder taken in
};

class BuildCache {
 public:
  // The cache in `folder`, holding at most `limit` bytes of entries after a prune.
  BuildCache(std::string folder, long long limit);

  const std::string& folder() const { return folder_; }
  // The entry of a key: folder/key. The key is one file name.
  std::string entry(const std::string& key) const;

  // Makes the folder and its parents when missing; an Error when it cannot.
  [[nodiscard]] Error make() const;

  // What the entry of key holds, and whether it may be used (then it is marked used now, for the
  // pruning). An entry that may not be used is removed, to be built anew.
  CacheLookup lookup(const std::string& key) const;

  // A new empty folder of the grader's in the cache, mode 0755 (the runs, as other users, read
  // what is built there), for build `number` to work in; nullopt with errno when it cannot be made.
  std::optional<std::string> new_folder(std::size_t number) const;

  // Makes a finished build the entry of key: the signatures of what the compiler read written
  // last; a build user's files copied in as the grader's own; then one rename. When another
  // grading made the entry first, its entry is used if it is the grader's own, else replaced.
  // Nullopt when the entry stands; else why the build could not be taken in. Either way the
  // build's folder is gone.
  std::optional<std::string> commit(const std::string& key, const FinishedBuild& b) const;

  // Removes entries, those used longest ago first, until the entries take at most the limit;
  // never one whose key is in `keep` (this grading's). Returns how many were removed.
  int prune(const std::set<std::string>& keep) const;

 private:
  std::string folder_;
  long long limit_;
};
