// A file from outside (a case, a source, a marks file, submissions.yaml, a package's data) opened
// as a file of its own folder: no symbolic link is followed out of the folder (a link between
// two files of the folder still works), no /proc or /sys file is opened (their size says
// nothing, and /proc/self/environ is the grader's own environment), and only a regular file
// within a size is kept open; a FIFO never blocks the open. Cost: one openat2 (or, on a kernel
// without it, two realpath walks and a link read) and an fstat and fstatfs.
#pragma once

#include <string>

// How the folder is held to: the kernel's RESOLVE_BENEATH where it has openat2, else (or when
// asked, for the tests) the portable check of where the path leads, before and after the open.
enum class Beneath { best, portable };

// Why a file from outside was not opened.
enum class Refused {
  none,         // it is open
  cannot,       // the system's reason (nothing there, no permission)
  out,          // the name or a link on its way leads out of the folder
  kernel,       // a file of /proc, /sys or another of the kernel's file systems
  folder,       // a folder
  not_regular,  // a FIFO, a device, a socket
  too_large,    // over the bound
};

// An open file from outside, or why it was refused.
struct OutsideFile {
  int fd = -1;  // open for reading (blocking), close-on-exec, when refused is none
  Refused refused = Refused::none;
  std::string why;  // else the reason: "a link out of its folder DIR", "not a regular file", ...
  bool ok() const { return refused == Refused::none; }
};

// The most a file from outside may hold when nothing bounds it otherwise (a case handed to a run).
constexpr long long OUTSIDE_UNBOUNDED = 1LL << 62;

// Opens `name` of `folder` (a name relative to it, which may pass through its subfolders) for
// reading: refused when the name or a link on its way leads out of the folder, when it is a /proc
// or /sys file, anything but a regular file (a folder is "Is a directory"), or over `most` bytes.
OutsideFile open_outside(const std::string& folder, const std::string& name, long long most,
                         Beneath how = Beneath::best);

// The same for a path, held to the folder it is in (its dirname, "." for a bare name).
OutsideFile open_outside_path(const std::string& path, long long most, Beneath how = Beneath::best);
