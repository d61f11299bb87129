// Each file is read through a buffer as a sequence of symbols per line: the bytes of tokens, a
// separator between two tokens, the end of the line. Two lines are the same when their symbols
// are. A file that has ended yields empty lines, so trailing empty lines match the end. Only when
// a difference is found are the two lines read again from their starts, for the message.
#include "compare.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pread_stream.h"
#include "printable.h"

namespace {

constexpr std::size_t SHOWN = 60;  // longest part of a line shown in a message, in bytes
constexpr int END = PreadStream::END;
constexpr int SEP = 256;  // between two tokens
constexpr int EOL = 257;  // end of a line

// The line reading of the comparer on top of the plain stream.
struct Stream : PreadStream {
  using PreadStream::PreadStream;

  // The next byte of the current line, or END where it ends: at '\n' (consumed), at the end of
  // the file, or at a CR that either of those follows.
  int line_byte() {
    const int c = get();
    if (c == '\n' || c == END) return END;
    if (c == '\r' && (peek() == '\n' || peek() == END)) {
      get();
      return END;
    }
    return c;
  }
};

bool blank(int c) {
  return c == ' ' || c == '\t';
}

// Symbols of one line, from its start.
struct Line {
  bool any = false;     // a byte of the line has been read (so the file has not ended before it)
  bool inside = false;  // in a token
  bool gap = false;     // blanks after a token: a separator, if another token follows
  int held = END;       // a token byte read ahead of the separator that is returned first
};

// The next symbol of the line: a token byte, SEP, EOL; END when the file ended before the line.
int next_symbol(Stream& s, Line& l) {
  if (l.held != END) {
    const int c = l.held;
    l.held = END;
    return c;
  }
  for (;;) {
    const int c = s.get();
    if (c == END) return l.any ? EOL : END;
    l.any = true;
    if (c == '\n') return EOL;
    if (c == '\r' && (s.peek() == '\n' || s.peek() == END)) continue;
    if (blank(c)) {
      if (l.inside) l.gap = true;
      l.inside = false;
      continue;
    }
    l.inside = true;
    if (l.gap) {
      l.gap = false;
      l.held = c;
      return SEP;
    }
    return c;
  }
}

// Skips the empty and blank lines from the start of a line on, counting them, up to the start of
// the next line that holds a token or to the end. A tight loop over the buffer: an output of
// millions of empty lines costs about the time of reading it.
void skip_blank_lines(Stream& s, long long& lines) {
  long long start = s.tell();
  for (;;) {
    const int c = s.get();
    if (c == END) {
      if (s.tell() > start) ++lines;  // a last line without a line feed
      return;
    }
    if (c == '\n') {
      ++lines;
      start = s.tell();
    } else if (!blank(c) && !(c == '\r' && (s.peek() == '\n' || s.peek() == END))) {
      s.seek(start);
      return;
    }
  }
}

// Whether the file holds a token from `offset` on.
bool token_from(Stream& s, long long offset) {
  s.seek(offset);
  long long lines = 0;
  skip_blank_lines(s, lines);
  return s.peek() != END;
}

// The common prefix of the two lines that start at a and b, in bytes.
std::size_t common_prefix(Stream& x, long long a, Stream& y, long long b) {
  x.seek(a);
  y.seek(b);
  std::size_t i = 0;
  for (;;) {
    const int c = x.line_byte(), d = y.line_byte();
    if (c == END || c != d) return i;
    ++i;
  }
}

// The line that starts at `start`, from byte `from` on, at most SHOWN bytes, quoted and escaped,
// with "..." where something is left out.
std::string shown(Stream& s, long long start, std::size_t from) {
  s.seek(start);
  std::size_t skipped = 0;
  while (skipped < from && s.line_byte() != END)
    ++skipped;
  std::string t;
  int c = END;
  while (t.size() <= SHOWN && (c = s.line_byte()) != END)
    t += static_cast<char>(c);
  const bool more = t.size() > SHOWN;
  if (more) t.resize(SHOWN);
  return "\"" + std::string(from > 0 ? "..." : "") + escaped(t) + (more ? "..." : "") + "\"";
}

// Where both lines are shown from: the start, or a little before their first difference when
// that lies beyond what a message shows.
std::size_t excerpt_start(std::size_t common) {
  return common < SHOWN - 10 ? 0 : common - 20;
}

}  // namespace

Comparison compare_files(int output_fd, int answers_fd) {
  Stream out(output_fd), ans(answers_fd);
  Comparison cmp;
  for (long long line = 1;; ++line) {
    // Where one file has ended, only a token in the other matters.
    if (ans.peek() == END || out.peek() == END) {
      long long skipped = 0;
      skip_blank_lines(ans.peek() == END ? out : ans, skipped);
      line += skipped;
    }
    const long long a = out.tell(), b = ans.tell();
    Line x, y;
    int c, e;
    do {
      c = next_symbol(out, x);
      e = next_symbol(ans, y);
    } while (c == e && c != EOL && c != END);
    if (c == END && e == END) break;
    if ((c == END ? EOL : c) == (e == END ? EOL : e)) continue;  // an empty line against the end
    if (out.err != 0 || ans.err != 0) break;
    // The first difference: a side that holds no token from this line on has ended there.
    const bool out_ends = !token_from(out, a), ans_ends = !token_from(ans, b);
    const std::size_t from = out_ends || ans_ends ? 0 : excerpt_start(common_prefix(out, a, ans, b));
    cmp.diff = Difference{line, out_ends ? "end of output" : shown(out, a, from),
                          ans_ends ? "end of answers" : shown(ans, b, from)};
    break;
  }
  if (out.err != 0 || ans.err != 0) {
    const bool output = out.err != 0;
    cmp.diff.reset();
    cmp.fault = std::string(output ? "cannot read the output back: " : "cannot read the answer file: ") +
                std::strerror(output ? out.err : ans.err);
  }
  return cmp;
}

std::string describe(const Difference& d) {
  return "line " + std::to_string(d.line) + ": read " + d.read + ", expected " + d.expected;
}
