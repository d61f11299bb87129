// Text from files that may be damaged, made fit for a one-line report: every byte outside
// printable ASCII, and the backslash, written as an escape; or valid UTF-8 kept as a terminal
// shows it (with its width in columns); and printf's formatting into a string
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

// Whether the valid UTF-8 sequence at s (of n bytes) is a bidirectional formatting character
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069): text after it can show reversed
// or moved, so a name could pass for another.
inline bool bidi_control(std::string_view s, std::size_t n) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  if (n == 2) return b(0) == 0xd8 && b(1) == 0x9c;
  if (n != 3 || b(0) != 0xe2) return false;
  return (b(1) == 0x80 && (b(2) == 0x8e || b(2) == 0x8f || (b(2) >= 0xaa && b(2) <= 0xae))) ||
         (b(1) == 0x81 && b(2) >= 0xa6 && b(2) <= 0xa9);
}

// s as a terminal shows it, still on one line: valid UTF-8 as it is, and \t, \r, \n, \\ and \xHH
// for control bytes (C0, DEL, C1), for the bidirectional controls, and for every byte that is not
// part of a valid sequence (overlong forms, surrogates and code points past U+10FFFF included).
inline std::string shown(std::string_view s) {
  std::string t;
  t.reserve(s.size());
  for (std::size_t k = 0; k < s.size();) {
    const auto c = static_cast<unsigned char>(s[k]);
    std::size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (n > 0 && k + n <= s.size()) {
      const auto c1 = static_cast<unsigned char>(s[k + 1]);
      bool ok = (c1 & 0xc0) == 0x80;
      if (c == 0xe0) ok = ok && c1 >= 0xa0;  // overlong
      if (c == 0xed) ok = ok && c1 < 0xa0;   // surrogates
      if (c == 0xf0) ok = ok && c1 >= 0x90;  // overlong
      if (c == 0xf4) ok = ok && c1 < 0x90;   // past U+10FFFF
      for (std::size_t j = 2; j < n; ++j)
        ok = ok && (static_cast<unsigned char>(s[k + j]) & 0xc0) == 0x80;
      const bool c1_control = c == 0xc2 && c1 < 0xa0;  // U+0080 to U+009F
      if (ok && !c1_control && !bidi_control(s.substr(k, n), n)) {
        t.append(s.substr(k, n));
        k += n;
        continue;
      }
    }
    t += escaped(s.substr(k, 1));
    ++k;
  }
  return t;
}

// The columns a shown text takes on a terminal: one per character (a byte that does not continue
// a UTF-8 sequence), wide characters counted as one.
inline std::size_t columns(std::string_view shown_text) {
  std::size_t n = 0;
  for (const char ch : shown_text)
    n += (static_cast<unsigned char>(ch) & 0xc0) != 0x80 ? 1 : 0;
  return n;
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
