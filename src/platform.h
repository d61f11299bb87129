// The few system calls of the output layer that differ between POSIX and Windows, so that
// out_file.cpp reads once. Each returns false with errno set on failure; each costs one or two
// system calls.
#pragma once

#include <cstdio>
#include <string>

// The process id, for temporary names that no other run of the program uses at the same time.
int os_pid();

// Creates `path` for writing, exclusively (an existing file is never opened), in text mode, and
// returns its stream, or nullptr with errno set (EEXIST when the name is taken).
std::FILE* os_create_new(const char* path);

// Hands the stream's written data to the device (fsync, or _commit on Windows). Needs the
// stream flushed.
bool os_sync(std::FILE* f);

// Moves `from` onto `to`, replacing a file of that name in one step.
bool os_replace(const char* from, const char* to);

// Makes the folder's entries (a rename into it) durable; nothing to do on Windows.
bool os_sync_folder(const std::string& folder);

// Creates the folder and its missing parents; an existing folder is fine. One mkdir per level,
// memory linear in the path's length.
bool os_make_folders(const std::string& folder);

// Whether c separates folders in a path: '/', and on Windows '\\' too.
bool os_is_separator(char c);

// Signals that end the program (every catchable one whose default action ends it) are held back
// from the calling thread between the two calls, so its own handler never sees a temporary file
// half made or half renamed. Nested calls are not allowed. No-ops on Windows.
void os_hold_signals();
void os_release_signals();

// Blocks the calling thread for good: for a thread that must do nothing more while another one
// ends the process. Safe in a signal handler.
[[noreturn]] void os_wait_for_end();

// Installs `on_signal` for every catchable signal whose default action ends the process (but for
// those the caller ignores, as under nohup), and has a write past the file size limit fail with
// EFBIG instead of killing the process. The handler must end the process. Nothing on Windows.
void os_catch_signals(void (*on_signal)(int));

// Removes `path`; safe in a signal handler.
void os_unlink_now(const char* path);

// Ends the process by sig with its default action, from its handler; where that does not end it
// (process 1 of a PID namespace, whose own signals the kernel drops), exits with 128 + sig. Safe
// in a signal handler.
[[noreturn]] void os_end_by_signal(int sig);

// Writes text to standard error unbuffered, allocating nothing.
void os_write_error(const char* text);
