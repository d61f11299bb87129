// Solutions kept as sources, built into programs: every language of languages.h (those run by an
// interpreter are not compiled), one file or a folder of them. A build is planned first (its language, its
// command with every tool found on PATH, its cache key), so that a missing tool stops the grading
// before anything runs; then the planned builds run, N at once, each under a CPU time, wall time
// and memory limit, confined like a solution's run but with a private folder of its own that it
// may write. A build is done once: its program (or its compiler's errors) is kept in the build
// cache (cache.h) under the key, the SHA-256 of the command, the compiler's identity and the
// sources, and the next grading takes it from there. A build may also strip its program (symbols
// and build id), so that two builds of the same code give byte-identical files. Planning costs a
// hash of the sources; building, the compilers' work.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "languages.h"
#include "programs.h"
#include "results.h"
#include "supervisor.h"

// How sources are built. commands[l] replaces a language's default command (languages.h).
struct BuildSettings {
  LanguageCommands commands;
  std::string cache;             // the cache folder (made when missing)
  int jobs = 1;                  // builds at once
  double seconds = 60;           // CPU time of each process of a build
  double wall = 120;             // wall time of a whole build
  long long memory = 2LL << 30;  // address space of each process of a build, bytes
  bool confine = true;
  std::vector<std::string> readable;  // more a confined build may read: the solutions' folder,
                                      // for headers its sources share
  std::string strip;                  // strip, run on each compiled program in its build's slot,
                                      // limits and confinement; "" for none
  long long output = 256LL << 20;     // each file a build writes, bytes (RLIMIT_FSIZE)
  long long cache_limit = 1LL << 30;  // the cache's entries in all, bytes: the oldest go first
  // As root and confined: each build a user of its own, uids from build_uid up (claimed for the
  // builds as the runs' users are), building in a private folder outside the cache; the grader
  // then moves what it made into the cache as its own.
  uid_t build_uid = 62000;
};

// The temporary folder of builds: TMPDIR (else /tmp); as root and confined (`own_users`), TMPDIR
// only where every user may enter it, as the builds' own users must, else /tmp.
std::string builds_temp_folder(bool own_users);

// The cache folder named by the environment: $GRADE_CASE_CACHE, else $XDG_CACHE_HOME/grade_case,
// else $HOME/.cache/grade_case; "" when none of them is set.
std::string default_cache_folder();
// Reads "LANG=COMMAND" (--compile) into s's commands; an error names what is wrong with it.
[[nodiscard]] inline Error parse_compile_option(const std::string& text, BuildSettings& s) {
  return parse_compile_option(text, s.commands);
}

// One planned build.
struct BuildJob {
  SourceLanguage language = SourceLanguage::cpp;
  std::string folder;              // where the build runs: the sources' folder
  std::vector<std::string> files;  // the sources, relative to folder
  std::string main;                // the entry point: a file of files, or a Java class; "" for none
  std::vector<std::string> argv;   // the command, the tool found on PATH ({binary}, {scratch} left in)
  std::vector<std::string> env;    // the build's own settings, "NAME=VALUE" ({scratch} left in)
  std::string key;                 // hex SHA-256 of what the program depends on
  // An interpreted language's: what runs (no build). A compiled one's: how its program runs,
  // {binary} standing for what the build made (filled in by the build).
  Program run;
};

// The build's words with {binary}, {scratch} (anywhere in a word) replaced.
std::vector<std::string> with_places(std::vector<std::string> words, const std::string& binary,
                                     const std::string& scratch);

// Plans src: its language, files, entry point, command and key; an error when the language is
// unknown, a folder holds no sources of one language or has no entry point, or a tool is not on
// PATH ("no Rust compiler on this machine (rustc is not on PATH); apt-get install rustc").
[[nodiscard]] Error plan_build(const Source& src, const BuildSettings& s, BuildJob& job);

struct BuiltSource {
  Program program;  // what runs; empty exe when the build failed
  Failed failure;   // the build failed: its first error lines (or the limit it went over)
  bool from_cache = false;
  bool compiled = false;  // a compiler ran for it in this grading
};

struct BuildResults {
  std::vector<BuiltSource> built;  // in the order of the jobs
  // Done; stopped by an ending signal (every build ended); or the grader's own failure (the cache
  // cannot be written): then the builds not finished have an empty program.
  Outcome outcome;
  std::vector<std::string> notes;  // cache entries not used, and why (another user's), said once
};

// Builds every job (interpreted ones are done at once), up to s.jobs at once in the slots of the
// supervisor (which must have none going), calling done(k), when given, as job k is finished.
// An ending signal the supervisor meets stops the builds: every one has been ended.
BuildResults build_all(const std::vector<BuildJob>& jobs, const BuildSettings& s, Supervisor& sup,
                       const std::function<void(std::size_t)>& done = nullptr);

// The lines of a compiler's log worth showing: five, from its first line that names an error
// ("a.c:3:5: error: ...", "fatal error:", rustc's "error[E0425]:", fpc's "Error:"), else from
// its first line. A warning before the error is left out.
std::string first_error_lines(const std::string& log);

// Lower-case hex SHA-256 of data (the cache key's hash).
std::string content_hash(const std::string& data);
