// A whole file read as bytes: the one read of a file the grader keeps whole (a source, a build's
// program, a marks file, submissions.yaml, gcov's output, a log). Only a regular file is read,
// and only up to a bound: a FIFO, a device or a file without end given by a setter (or a file
// that grows while it is read) is refused by name, never waited on or read until memory runs
// out. Cost: one open and reads of 16 KiB until the end.
#pragma once

#include <string>

#include "results.h"

// The bytes of a file, or why they could not be read.
struct WholeFile {
  std::string bytes;  // all of them when error is empty, else none
  Error error;        // "cannot read PATH: the system's reason" (a folder is EISDIR's)
};

// The most a whole file read may hold, by default.
constexpr long long WHOLE_FILE_MOST = 256LL << 20;

// Reads the file at path whole. Anything but a regular file is an error (a folder, a FIFO, a
// device: "not a regular file"), as is one over `most` bytes and a read that fails part way; a
// file of /proc, whose size says nothing, is read to its end (within `most`).
WholeFile read_whole_file(const std::string& path, long long most = WHOLE_FILE_MOST);

// Reads a file from outside whole, as read_whole_file does, opened as open_outside_path opens it:
// a link out of its folder, a /proc or /sys file, a FIFO or a device is refused by name
// ("cannot read PATH: a link out of its folder DIR").
WholeFile read_outside_file(const std::string& path, long long most = WHOLE_FILE_MOST);
// The same for `name` of `folder` (a folder of sources): held to folder, named as "folder/name".
WholeFile read_outside_file(const std::string& folder, const std::string& name, long long most);
