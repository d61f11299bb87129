// A whole file read as bytes: the one read of a file the grader keeps whole (a source, a build's
// program, a marks file, gcov's output, a log). Cost: one open and reads of 16 KiB until the end.
#pragma once

#include <string>

#include "results.h"

// The bytes of a file, or why they could not be read.
struct WholeFile {
  std::string bytes;  // all of them when error is empty, else none
  Error error;        // "cannot read PATH: the system's reason" (a folder is EISDIR's)
};

// Reads the file at path whole. A folder is an error, as is a read that fails part way; a file
// of /proc, whose size says nothing, is read to its end.
WholeFile read_whole_file(const std::string& path);
