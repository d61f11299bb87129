// The program's output stream: one file at a time, written under a temporary name beside its
// final name and renamed into place only once complete, flushed and closed, so a file under a
// case's name is never truncated. Writes are buffered; each costs O(length) and a flush per 64 KiB.
#pragma once

#include <string>

// errno of the first failure of the current file, 0 while all is well.
extern int out_errno;

// Starts the file `name`: creates a new temporary file in the same folder. Returns false (with
// out_errno set) when it cannot be created. No other file may be open.
bool out_open(const char* name);

void out_char(char c);
void out_str(const std::string& s);
void out_int(int v);

// Flushes and closes the temporary file and renames it to the name given to out_open. Returns
// false (with out_errno set) if any write, the flush, the close or the rename failed; the
// temporary file is then removed and nothing is left under the name.
bool out_close();
