// Both texts are cut into lines (views, nothing copied); the lines after the last one with a
// token are dropped, and the rest compared pairwise, token by token.
#include "compare.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t SHOWN = 60;  // longest part of a line shown in a message, in bytes

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// The next token of s from i on, or an empty view at the end.
std::string_view token(std::string_view s, std::size_t& i) {
  while (i < s.size() && blank(s[i]))
    ++i;
  const std::size_t start = i;
  while (i < s.size() && !blank(s[i]))
    ++i;
  return s.substr(start, i - start);
}

bool same_tokens(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    const std::string_view x = token(a, i), y = token(b, j);
    if (x != y) return false;
    if (x.empty()) return true;
  }
}

// The lines of t without their '\n' and a CR before it, up to the last one that holds a token.
std::vector<std::string_view> lines(const std::string& t) {
  std::vector<std::string_view> v;
  std::size_t kept = 0;
  for (std::size_t pos = 0; pos < t.size();) {
    std::size_t end = std::min(t.find('\n', pos), t.size());
    std::string_view line = std::string_view(t).substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    v.push_back(line);
    std::size_t i = 0;
    if (!token(line, i).empty()) kept = v.size();
    pos = end + 1;
  }
  v.resize(kept);
  return v;
}

// s from byte `from` on, at most SHOWN bytes, quoted, with "..." where something is left out.
std::string shown(std::string_view s, std::size_t from) {
  from = std::min(from, s.size());
  std::string t(s.substr(from, SHOWN));
  if (from > 0) t = "..." + t;
  if (s.size() - from > SHOWN) t += "...";
  return "\"" + t + "\"";
}

// Where both lines are shown from: the start, or a little before their first difference when
// that lies beyond what a message shows.
std::size_t excerpt_start(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i])
    ++i;
  return i < SHOWN - 10 ? 0 : i - 20;
}

}  // namespace

Diff compare_texts(const std::string& output, const std::string& answers) {
  const std::vector<std::string_view> a = lines(output), b = lines(answers);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string_view x = i < a.size() ? a[i] : "", y = i < b.size() ? b[i] : "";
    if (same_tokens(x, y)) continue;
    const std::size_t from = excerpt_start(x, y);
    return {false, static_cast<long long>(i) + 1, i < a.size() ? shown(x, from) : "end of output",
            i < b.size() ? shown(y, from) : "end of answers"};
  }
  return {};
}

std::string describe(const Diff& d) {
  return "line " + std::to_string(d.line) + ": read " + d.read + ", expected " + d.expected;
}
