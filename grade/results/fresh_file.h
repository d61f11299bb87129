// Every file the grader writes for others to read (the report, the page, the hunt's cases, a
// cache entry's signatures) made the one safe way: into a folder no one else can change under it,
// under a fresh name of its own (O_CREAT | O_EXCL | O_NOFOLLOW: a link planted at any name is
// never followed, a file already there never reused), synced, then renamed onto its name (which
// replaces a link planted there, never writes through it) and the folder synced. Cost: the
// writes, two fsyncs and a rename.
#pragma once

#include <sys/types.h>

#include <string>

#include "results.h"

// Why the grader may not trust what it writes in folder to stay its own, or nullopt: the folder
// must be the grader's user's or root's, and not writable by others (nor by a group other than
// the grader's) unless it is sticky (as /tmp is: then no one else can rename or remove the
// grader's files there). "writable by others (mode 0777, not sticky)", "owned by uid 1000".
std::optional<std::string> why_folder_not_safe(const std::string& folder);

// Creates path as a new file of the grader's, open for writing (mode 0600 until changed): never
// through a link planted there (O_NOFOLLOW), never a file already there (O_EXCL). -1 with errno
// (EEXIST for anything at the name, a link included).
int create_new_file(const std::string& path);

// A file being written under a fresh name, made a file of its name by commit(). Removed when not
// committed. Invariant: fd_ >= 0 until commit or the destructor.
class FreshFile {
 public:
  FreshFile() = default;
  FreshFile(const FreshFile&) = delete;
  FreshFile& operator=(const FreshFile&) = delete;
  ~FreshFile();

  // Makes the fresh file beside path (path.tmp-RANDOM), mode `mode` whatever the umask; an
  // Error "cannot write PATH: why" when it cannot.
  [[nodiscard]] Error open(const std::string& path, mode_t mode);
  // Appends bytes; an Error when a write fails.
  [[nodiscard]] Error write(const std::string& bytes);
  // The fresh file's own name (to check it before it becomes path's).
  const std::string& temp() const { return temp_; }
  // Syncs it, renames it onto path and syncs the folder; on any error the fresh file is gone.
  [[nodiscard]] Error commit();

 private:
  std::string path_, temp_;
  int fd_ = -1;
};

// The whole of bytes as the file at path, by a FreshFile; folder trust checked first.
[[nodiscard]] Error write_fresh(const std::string& path, const std::string& bytes, mode_t mode);
