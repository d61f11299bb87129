// The process's record of its temporary files: every one that exists sits in a slot of the
// record from its creation until it is renamed into place or removed, so that a handler of an
// ending signal (or of memory running out) can remove them all with nothing but atomics and
// unlink. It is process-wide because a signal handler can reach nothing else. Invariants: a
// slot's name is published exactly while its file exists under that name; the file is made,
// renamed and removed only with the calling thread's ending signals held. Each operation costs
// one or two system calls; the search for a free slot, at most TEMP_SLOTS atomic exchanges.
#pragma once

#include <cstdio>
#include <string>

constexpr int TEMP_SLOTS = 128;  // temporary files the process may have at once

// A temporary file of the process: its slot in the record, or -1 for none. A plain handle,
// passed between threads with the file, used by one thread at a time.
struct TempFile {
  int slot = -1;
};

// Creates `path` exclusively (an existing file is never opened or removed), in text mode, and
// records it in `made`; returns its stream, or nullptr with errno set (EEXIST when the name is
// taken, EMFILE when TEMP_SLOTS temporary files exist already).
std::FILE* temp_create(const std::string& path, TempFile& made);

// The path of a recorded temporary file.
const std::string& temp_path(TempFile temp);

// Moves the file onto `to`, replacing a file of that name in one step, and forgets it; returns
// false with errno set when it cannot, and the file is then still there, recorded.
bool temp_replace(TempFile temp, const std::string& to);

// Removes the file and forgets it.
void temp_remove(TempFile temp);

// Removes every temporary file of the process, whichever thread made it, when the process must
// end at once (memory ran out); from then on a thread that would make or rename one waits for the
// end instead. Safe in a signal handler.
void temp_files_remove_all();

// From now on an interrupt, terminate or hang-up signal removes every temporary file of the
// process and then ends it by the same signal; a write past the file size limit fails with EFBIG.
void temp_files_catch_signals();
