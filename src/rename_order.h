// RenameOrder: the order in which a run's files reach their names. The files are numbered
// 0..OUT_RUN_FILES-1 in the run's order; a thread hands over each file it has finished (written,
// synced and closed under a temporary name), and the file is renamed once every earlier one is,
// whichever thread finished it, so the files in place are always the first ones of the order.
// The first failure in that order is the run's: no later file will be renamed, and the work on
// later files is asked to stop (token()). Invariants, under the lock: files 0..next_-1 are in
// place; a waiting file lies after next_ and before any failed one. A hand-over costs its rename
// and folder sync, plus those of the waiting files it lets through.
#pragma once

#include <mutex>
#include <string>

#include "stop_token.h"
#include "temp_files.h"

constexpr int OUT_RUN_FILES = 64;  // files a run may hold, numbered 0..OUT_RUN_FILES-1

class RenameOrder {
 public:
  // The token of the work on file k: it stops once a file before k has failed. It may be used
  // while the order exists. O(1).
  StopToken token(int k) const { return stop_.token(k); }

  // Whether a file before k has failed, so that the work on file k must stop.
  bool stopped(int k) const { return token(k).stop_requested(); }

  // File k, bound for `path` in `folder`, failed with err before it was handed over (its
  // temporary file, if any, is its writer's to remove). The run fails at its earliest failed
  // file; the waiting files after it are removed. Needs 0 <= k < OUT_RUN_FILES.
  void fail(int k, const std::string& path, int err);

  // Takes file k, complete and closed as `temp`, to be renamed onto `path` (in `folder`, whose
  // entries are synced after the rename) once every earlier file is. Returns false when a file
  // up to k has failed; the temporary file is then removed if it is not yet renamed (a failure of
  // a folder's sync leaves its file in place). Needs 0 <= k < OUT_RUN_FILES, each k once.
  bool hand_over(int k, TempFile temp, const std::string& path, const std::string& folder);

  // Whether a file of the run has failed; then failed_path() is its path and failed_errno() the
  // reason. To be read once the run's threads have ended.
  bool failed() const { return stop_.first_failed() != StopSource::NONE; }
  const std::string& failed_path() const { return failed_path_; }
  int failed_errno() const { return failed_errno_; }

 private:
  struct Waiting {
    bool ready = false;  // complete, synced and closed, waiting for its turn
    TempFile temp;
    std::string path, folder;
  };

  void record_failure(int k, const std::string& path, int err);  // under mu_
  void rename_ready();                                           // under mu_

  mutable std::mutex mu_;
  Waiting files_[OUT_RUN_FILES];  // under mu_
  int next_ = 0;                  // under mu_: the next file to rename
  StopSource stop_;               // written under mu_: the earliest failed file
  std::string failed_path_;       // under mu_
  int failed_errno_ = 0;          // under mu_
};
