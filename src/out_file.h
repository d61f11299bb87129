// The program's output stream: one file per thread at a time, written under a temporary name
// beside its final name and renamed into place only once complete, flushed, synced to the device
// and closed, so a file under a case's name is never truncated, not even by a crash of the
// machine. The files of a run are renamed in the run's order whichever thread finishes them, so
// the files in place are always the first ones of that order. Writes are buffered; each costs
// O(length), a write per OUT_BUFFER bytes, and a file two syncs.
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t OUT_BUFFER = 1 << 16;  // bytes gathered before each write to the file
constexpr int OUT_RUN_FILES = 64;            // files a run may hold, numbered 0..OUT_RUN_FILES-1

// errno of the first failure of the calling thread's current file, 0 while all is well.
extern thread_local int out_errno;

// The number of the calling thread's file in the run's order of renames, or -1 (the default) for
// a file that is renamed at its close. Set it before out_open; it stays until set again.
extern thread_local int out_seq;

// The run's earliest failed file in the run's order, as out_path gives it, and its errno; set
// when out_run_failed() is true, to be read once the run's threads have ended.
extern std::string out_failed_path;
extern int out_failed_errno;

// The path of the file `name` in folder ("" for the working folder).
std::string out_path(const std::string& folder, const std::string& name);

// Starts the file `name` in folder ("" for the working folder), which the writer keeps for the
// sync after the rename: creates a new temporary file "NAME.tmpPID-K" there, with the first K
// that no existing file holds. Returns false (with out_errno set, and a file of a run recorded as
// failed) when it cannot be created. The calling thread may have no other file open, and at most
// one thread at a time may write files with out_seq = -1.
bool out_open(const std::string& folder, const std::string& name);

void out_char(char c);
void out_str(const std::string& s);
void out_int(int v);

// Flushes, syncs and closes the temporary file. With out_seq = -1 it then renames it to the name
// given to out_open and syncs the folder; returns false (with out_errno set) if any write, the
// flush, the sync, the close or the rename failed, and the temporary file is then removed and
// nothing is left under the name. A failure of the folder's sync is reported too, though the file
// is then in place. A file of a run is renamed (and its folder synced) once every earlier file of
// the run is; a failure is recorded for the run, and the result is false when this file or an
// earlier one has failed.
bool out_close();

// Closes and removes the calling thread's temporary file, if one is open; the final name is not
// touched.
void out_discard();

// Starts a run: no file renamed, no failure. No file may be open.
void out_start_run();

// Whether a file of the run before out_seq has failed, so that the work on file out_seq must stop
// (its writes are then dropped and its close fails). Always false for out_seq = -1. O(1).
bool out_stopped();

// Whether a file of the current run has failed (out_failed_path and out_failed_errno say which).
bool out_run_failed();

// Removes every temporary file of the process, whichever thread writes it, when the process must
// end at once (memory ran out); from then on a thread that would make or rename one waits for the
// end instead.
void out_remove_temps();

// From now on an interrupt, terminate or hang-up signal removes every temporary file of the
// process and then ends it by the same signal; a write past the file size limit fails with EFBIG.
void out_catch_signals();
