// A link-time seam (ld --wrap) over the C library calls that the output layer makes to write and
// finish a file: it records their order and can make one of them fail with a chosen errno. Calls
// pass through unchanged while nothing is asked of it. Safe to call from several threads at once.
#pragma once

#include <string>
#include <vector>

// Names of the calls seen while recording: "fflush", "fsync", "fclose", "rename". fwrite is
// counted (seam_fwrites, since the last seam_reset), not recorded.
extern std::vector<std::string> seam_calls;
extern bool seam_recording;
extern int seam_fwrites;

// The paths of the descriptors fsync was called on while recording, in order.
extern std::vector<std::string> seam_synced;

// The call of `name` (one of the above, or "fdopen") after `skip` others of that name does its work
// but reports failure with `err`; a failing fwrite writes nothing.
void seam_fail_next(const std::string& name, int err, int skip = 0);

// A signal that fdopen raises in the calling process before it does its work: it arrives while a
// new temporary file exists but before its stream does. 0 for none.
extern int seam_raise_in_fdopen;

// Stops recording, clears the log and any pending failure.
void seam_reset();
