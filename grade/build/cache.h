// The build cache: a folder of entries, one per build key, each the whole result of one build
// (its program, or the compiler's errors) with the signature of every file the compiler read
// (its own dependency list). An entry is used only while it and its files are the grader's own
// and no one else's to change, and every file it was built from is as it was; anything else is
// built anew. The cache is kept within a size, the entries used longest ago going first.
// Cost: a hit is a stat per file read (system headers) and a hash of each of the others.
#pragma once

#include <set>
#include <string>

#include "results.h"

// Whether path is the grader's own and no one else may change it: owned by the grader's user,
// not a symbolic link, not writable by group or others. Else `why` says what is wrong.
bool owned_alone(const std::string& path, std::string* why = nullptr);

// Makes the cache folder and its parents if missing (mode 0755: the runs, users of their own,
// read programs there) and checks that it is the grader's alone; an Error says how to fix it.
[[nodiscard]] Error check_cache_folder(const std::string& cache);

// Whether a compiler writes the list of files it read when given -MD -MF FILE (GCC's and
// Clang's drivers, by name: gcc, g++, cc, c++, clang, clang++, with a version or target).
bool writes_dependencies(const std::string& compiler);

// The signatures of the files a dependency list (make's format, as -MD writes it) names,
// relative to folder: a line "PATH\tSIGNATURE" each, the size and time of a system file (under
// /usr, /lib*, /etc: a package's), the SHA-256 of any other. "" when the list cannot be read.
std::string dependency_signatures(const std::string& list_file, const std::string& folder);

// Whether every signature of `signatures` (as dependency_signatures writes them) still holds.
bool signatures_hold(const std::string& signatures);

// Marks an entry used now, for the pruning.
void touch_entry(const std::string& entry);

// Removes entries, those used longest ago first, until the cache's entries take at most `limit`
// bytes; never one whose name is in `keep` (this grading's). Returns how many were removed.
int prune_cache(const std::string& cache, long long limit, const std::set<std::string>& keep);
