// A part of a file's name no other process makes: 16 hex digits from the kernel's random source.
// A name made from the pid is not that: two graders in two PID namespaces (containers) can have
// the same pid and share a folder (a cache, the folder of the reports). Cost: one getrandom call.
#pragma once

#include <sys/random.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string fresh_name_part() {
  std::uint64_t bits = 0;
  auto* at = reinterpret_cast<unsigned char*>(&bits);
  for (std::size_t got = 0; got < sizeof bits;) {
    const ssize_t n = getrandom(at + got, sizeof bits - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);  // EINTR before any byte: try again
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}
