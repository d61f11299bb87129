// Text from files that may be damaged, made fit for a one-line report: every byte outside
// printable ASCII, and the backslash, written as an escape. Shared by verify_case and grade_case.
// Cost O(length).
#pragma once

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
