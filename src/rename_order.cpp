// The hand-over and the failures of a run's files, all under one lock: the renames happen in the
// order's sequence, by whichever thread hands over the file that lets them through.
#include "rename_order.h"

#include <cassert>
#include <cerrno>

#include "platform.h"

void RenameOrder::fail(int k, const std::string& path, int err) {
  assert(0 <= k && k < OUT_RUN_FILES);
  const std::lock_guard<std::mutex> lock(mu_);
  record_failure(k, path, err);
}

bool RenameOrder::hand_over(int k, TempFile temp, const std::string& path, const std::string& folder) {
  assert(0 <= k && k < OUT_RUN_FILES);
  const std::lock_guard<std::mutex> lock(mu_);
  assert(!files_[k].ready && k >= next_);
  if (stop_.first_failed() < k) {
    temp_remove(temp);
    return false;
  }
  Waiting& w = files_[k];
  w.ready = true;
  w.temp = temp;
  w.path = path;
  w.folder = folder;
  rename_ready();
  return stop_.first_failed() > k;
}

// The earliest failure is the run's; the waiting files after it will never be renamed, so they go.
void RenameOrder::record_failure(int k, const std::string& path, int err) {
  if (k >= stop_.first_failed()) return;
  stop_.request_stop_after(k);
  failed_path_ = path;
  failed_errno_ = err != 0 ? err : EIO;
  for (int i = k + 1; i < OUT_RUN_FILES; ++i)
    if (files_[i].ready) {
      files_[i].ready = false;
      temp_remove(files_[i].temp);
    }
}

// Renames the waiting files that are next in the order, each followed by the sync of its folder.
void RenameOrder::rename_ready() {
  while (next_ < OUT_RUN_FILES && files_[next_].ready) {
    Waiting& w = files_[next_];
    w.ready = false;
    if (!temp_replace(w.temp, w.path)) {
      const int err = errno;
      temp_remove(w.temp);
      record_failure(next_, w.path, err);
      return;
    }
    if (!os_sync_folder(w.folder)) {
      record_failure(next_, w.path, errno);  // the file is in place, but the run fails
      return;
    }
    ++next_;
  }
}
