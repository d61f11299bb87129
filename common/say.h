// Standard output of verify_case and grade_case: each text written and flushed at once, and the
// error of the first write that failed kept for the program's last word. Invariant: the kept
// errno is 0 until a write fails, and never changes after. Cost: one fputs and one fflush.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

namespace detail {
inline int& say_errno() {
  static int first = 0;
  return first;
}
}  // namespace detail

// Writes text on standard output; false (with the failure kept) when it cannot.
inline bool say(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return true;
  if (detail::say_errno() == 0) detail::say_errno() = errno != 0 ? errno : EIO;
  return false;
}

// The errno of the first write to standard output that failed, or 0.
inline int say_failure() {
  return detail::say_errno();
}
