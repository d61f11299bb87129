// OutFile: one thread's output file, written under a temporary name beside its final name and
// renamed into place only once complete, flushed, synced to the device and closed, so a file
// under a case's name is never truncated, not even by a crash of the machine. A file of a run is
// handed to the run's RenameOrder instead, which renames the run's files in the run's order
// whichever thread finishes them. Each thread has an OutFile of its own, passed by reference like
// its CaseState; nothing in it is shared. Invariants: while a file is open, len_ <= OUT_BUFFER,
// and once error() is set nothing more reaches the file. A write costs O(length), a write call
// per OUT_BUFFER bytes, and a file two syncs.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <string>

#include "rename_order.h"
#include "temp_files.h"

constexpr std::size_t OUT_BUFFER = 1 << 16;  // bytes gathered before each write to the file

// The path of the file `name` in folder ("" for the working folder).
std::string out_path(const std::string& folder, const std::string& name);

class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile() { discard(); }

  // Starts the file `name` in folder ("" for the working folder), to be renamed at its close:
  // creates a new temporary file "NAME.tmpPID-K" there, with the first K that no existing file
  // holds. Returns false (with error() set) when it cannot be created. No file may be open.
  bool open(const std::string& folder, const std::string& name);

  // The same for file k of a run, which `order` renames in its turn; a failure of this file is
  // recorded in `order` as the run's, and the file's writes stop (its close fails) once an
  // earlier file of the order has failed. Needs 0 <= k < OUT_RUN_FILES; `order` outlives the file.
  bool open(const std::string& folder, const std::string& name, RenameOrder& order, int k);

  void put_char(char c) {
    assert(file_ != nullptr);
    if (len_ == OUT_BUFFER) flush();
    buf_[len_++] = c;
  }
  void put_str(const std::string& s);
  void put_int(int v);

  // Flushes, syncs and closes the temporary file. A file of its own is then renamed to the name
  // given to open and its folder synced: false (with error() set) if any write, the flush, the
  // sync, the close or the rename failed, and the temporary file is then removed and nothing is
  // left under the name; a failure of the folder's sync is reported too, though the file is then
  // in place. A file of a run is handed to its order: false when it or an earlier file has failed
  // (the order says which, and why).
  bool close();

  // Closes and removes the temporary file, if one is open; the final name is not touched.
  void discard();

  // errno of the first failure of the file's own writing, 0 while all is well.
  int error() const { return errno_; }

 private:
  bool start(const std::string& folder, const std::string& name);
  std::FILE* create_temp();
  void fail(int err);
  void flush();
  bool stopped() const { return order_ != nullptr && order_->stopped(seq_); }
  bool place();

  std::size_t len_ = 0;
  std::FILE* file_ = nullptr;
  TempFile temp_;
  int errno_ = 0;
  RenameOrder* order_ = nullptr;  // the run's order, or nullptr for a file renamed at its close
  int seq_ = 0;                   // the file's number in order_
  std::string path_;              // the final name, as out_path gives it
  std::string folder_;            // the folder to sync after the rename ("." for the working one)
  char buf_[OUT_BUFFER];
};
