// The two files are read side by side, whitespace then a token on each, as the default validator
// reads them. A token is held in parts of `held` bytes: the first part alone decides whether it
// is a float (a token that goes on past it is not one); longer tokens are compared part by part.
#include "token_compare.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "pread_stream.h"
#include "printable.h"

namespace {

constexpr int END = PreadStream::END;
constexpr std::size_t SHOWN = 60;  // longest part of a token shown in a message, in bytes

bool white(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One file as the validator reads it, with the line it is on (1-based).
struct Side {
  PreadStream s;
  long long line = 1;
  explicit Side(int fd) : s(fd) {}

  int get() {
    const int c = s.get();
    if (c == '\n') ++line;
    return c;
  }
  void skip_white() {
    while (white(s.peek()))
      get();
  }
  // Appends the next bytes of the token at hand to t, up to `most` in all; whether the token goes
  // on past them.
  bool token_part(std::string& t, std::size_t most) {
    for (int c; t.size() < most && (c = s.peek()) != END && !white(c); s.get())
      t += static_cast<char>(c);
    const int c = s.peek();
    return c != END && !white(c);
  }
};

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_text(const std::string& a, const std::string& b, bool case_sensitive) {
  if (a.size() != b.size()) return false;
  if (case_sensitive) return a == b;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (lower(a[k]) != lower(b[k])) return false;
  return true;
}

// A token's part t quoted and escaped, from byte `from` on, cut to SHOWN bytes; `later` when t
// is not the token's first part.
std::string shown_token(const std::string& t, std::size_t from, bool more, bool later = false) {
  const std::string part = t.substr(std::min(from, t.size()), SHOWN);
  const bool cut = more || from + SHOWN < t.size();
  return "\"" + std::string(from > 0 || later ? "..." : "") + escaped(part) + (cut ? "..." : "") + "\"";
}

// The two tokens shown from a little before where they first differ, when that lies beyond what
// a message shows.
Difference token_difference(long long line, const std::string& read, bool read_more,
                            const std::string& expected, bool expected_more, bool later = false) {
  std::size_t common = 0;
  while (common < read.size() && common < expected.size() && read[common] == expected[common])
    ++common;
  const std::size_t from = common < SHOWN - 10 ? 0 : common - 20;
  return {line, shown_token(read, from, read_more, later), shown_token(expected, from, expected_more, later)};
}

std::string shown_byte(int c) {
  return c == END ? "end of output" : "\"" + escaped(std::string(1, static_cast<char>(c))) + "\"";
}

// Compares the whitespace before the next tokens byte for byte; the difference, if any.
std::optional<Difference> compare_space(Side& out, Side& ans) {
  while (white(ans.s.peek())) {
    const long long line = out.line;
    const int e = ans.get(), c = out.get();
    if (c != e) return Difference{line, shown_byte(c), shown_byte(e)};
  }
  if (!white(out.s.peek())) return std::nullopt;
  const int c = out.s.peek();
  std::string next;
  const bool more = ans.token_part(next, SHOWN + 1);
  return Difference{out.line, shown_byte(c), next.empty() ? "end of answers" : shown_token(next, 0, more)};
}

// Whether the output token o is within the tolerance of the answer's value.
bool float_accepted(double expected, const std::string& o, bool o_more, const TokenRules& r) {
  double value = 0;
  if (o_more || !read_float(o, value)) return false;
  const double d = std::fabs(expected - value);
  return d <= r.absolute || d <= r.relative * std::fabs(expected);
}

// Compares the token pair at hand, whose first parts a and o are read; reads the rest of both
// when they go on. The difference, if any.
std::optional<Difference> compare_token(Side& out, Side& ans, std::string& a, bool a_more, std::string& o,
                                        bool o_more, const TokenRules& r, std::size_t held) {
  double expected = 0;
  if (r.floats() && !a_more && read_float(a, expected)) {
    if (float_accepted(expected, o, o_more, r)) return std::nullopt;
    return token_difference(out.line, o, o_more, a, a_more);
  }
  for (bool later = false;; later = true) {
    if (!same_text(a, o, r.case_sensitive) || a_more != o_more)
      return token_difference(out.line, o, o_more, a, a_more, later);
    if (!a_more) return std::nullopt;
    a.clear();
    o.clear();
    a_more = ans.token_part(a, held);
    o_more = out.token_part(o, held);
  }
}

std::optional<Difference> first_difference(Side& out, Side& ans, const TokenRules& r, std::size_t held) {
  std::string a, o;
  for (;;) {
    if (r.space_change_sensitive) {
      if (std::optional<Difference> d = compare_space(out, ans)) return d;
    } else {
      ans.skip_white();
      out.skip_white();
    }
    a.clear();
    o.clear();
    const bool a_more = ans.token_part(a, held);
    if (a.empty()) {  // the answers have ended: so must the output's tokens
      out.skip_white();
      if (out.s.peek() == END) return std::nullopt;
      const bool more = out.token_part(o, SHOWN + 1);
      return Difference{out.line, shown_token(o, 0, more), "end of answers"};
    }
    const bool o_more = out.token_part(o, held);
    if (o.empty()) return Difference{out.line, "end of output", shown_token(a, 0, a_more)};
    if (std::optional<Difference> d = compare_token(out, ans, a, a_more, o, o_more, r, held)) return d;
  }
}

}  // namespace

Comparison compare_tokens(int output_fd, int answers_fd, const TokenRules& rules, std::size_t held) {
  assert(held >= 1);
  const auto out = std::make_unique<Side>(output_fd), ans = std::make_unique<Side>(answers_fd);
  Comparison cmp;
  cmp.diff = first_difference(*out, *ans, rules, held);
  if (out->s.err != 0 || ans->s.err != 0) {
    const bool output = out->s.err != 0;
    cmp.diff.reset();
    cmp.fault = std::string(output ? "cannot read the output back: " : "cannot read the answer file: ") +
                std::strerror(output ? out->s.err : ans->s.err);
  }
  return cmp;
}
