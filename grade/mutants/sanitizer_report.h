// What a sanitizer build's report says, in one line a setter can check against the report itself:
// the access ASan saw (its kind, a read or a write, of how many bytes, and where it falls against
// the block, variable or global it names), the library call whose check it was when ASan's
// interceptor raised it, and the program's own line; or UBSan's message and line. Nothing is
// added to what the report states: an interceptor's check covers the bytes a call may write (a
// scanf conversion's whole width + 1), not those it did write, and the line says so. Pure; linear
// in the text.
#pragma once

#include <string>

// The sentence for a run's standard error, e.g. "ASan: a write of 4 bytes, 8 bytes past the end
// of a 40-byte heap block (heap-buffer-overflow), at h.cpp:3 in main", or "UBSan: signed integer
// overflow: ... at u.cpp:2:40"; "" when the text holds no sanitizer's error.
std::string sanitizer_report(const std::string& err);

// The kind of the first error the text reports, stable from run to run (no address, no process
// id): "ASan heap-buffer-overflow", "UBSan signed integer overflow"; "" when there is none. Two runs
// fail for the same reason when their kinds are the same.
std::string sanitizer_kind(const std::string& err);
