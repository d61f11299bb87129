// Text from files that may be damaged, made fit for a one-line report: every byte outside
// printable ASCII, and the backslash, written as an escape; and printf's formatting into a string
// of whatever length it takes (no fixed buffer cuts a long name). Shared by verify_case and
// grade_case. Cost O(length).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

// s with \t, \r, \n, \\ and \xHH (any other byte below 0x20 or from 0x7f on) in place of those
// bytes.
inline std::string escaped(std::string_view s) {
  std::string t;
  t.reserve(s.size());
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      t += "\\\\";
    } else if (c == '\t') {
      t += "\\t";
    } else if (c == '\r') {
      t += "\\r";
    } else if (c == '\n') {
      t += "\\n";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      t += hex;
    } else {
      t += ch;
    }
  }
  return t;
}

// printf's output for fmt and the arguments, whole.
__attribute__((format(printf, 1, 2))) inline std::string formatted(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, again);
  va_end(again);
  return s;
}
