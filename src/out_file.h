// The program's output stream: one file at a time, written under a temporary name beside its
// final name and renamed into place only once complete, flushed, synced to the device and closed,
// so a file under a case's name is never truncated, not even by a crash of the machine. Writes
// are buffered; each costs O(length), a write per OUT_BUFFER bytes, and a file two syncs.
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t OUT_BUFFER = 1 << 16;  // bytes gathered before each write to the file

// errno of the first failure of the current file, 0 while all is well.
extern int out_errno;

// The path of the file `name` in folder ("" for the working folder).
std::string out_path(const std::string& folder, const std::string& name);

// Starts the file `name` in folder ("" for the working folder), which the writer keeps for the
// sync after the rename: creates a new temporary file "NAME.tmpPID-K" there, with the first K
// that no existing file holds. Returns false (with out_errno set) when it cannot be created. No
// other file may be open.
bool out_open(const std::string& folder, const std::string& name);

void out_char(char c);
void out_str(const std::string& s);
void out_int(int v);

// Flushes, syncs and closes the temporary file, renames it to the name given to out_open and
// syncs the folder. Returns false (with out_errno set) if any write, the flush, the sync, the
// close or the rename failed; the temporary file is then removed and nothing is left under the
// name. A failure of the folder's sync is reported too, though the file is then in place.
bool out_close();

// Closes and removes the temporary file of an unfinished file, if one is open (when
// memory runs out); the final name is not touched.
void out_discard();

// From now on an interrupt, terminate or hang-up signal removes the temporary file being written
// and then ends the process by the same signal; a write past the file size limit fails with EFBIG.
void out_catch_signals();
