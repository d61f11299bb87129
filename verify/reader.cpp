// The reader's buffer refills from the C stream; a read error is a status 2 Problem, a format
// error a status 1 Problem. Columns count bytes from 1; a line end advances the line.
#include "reader.h"

#include <cerrno>
#include <cstring>

namespace {

// How a byte reads in a message.
std::string describe_byte(int c) {
  if (c < 0) return "end of file";
  if (c == '\n') return "line end";
  if (c == '\r') return "carriage return";
  if (c == ' ') return "' '";
  if (c > ' ' && c < 127) return std::string("'") + static_cast<char>(c) + "'";
  char hex[16];
  std::snprintf(hex, sizeof hex, "byte 0x%02x", c);
  return hex;
}

bool is_digit(int c) {
  return '0' <= c && c <= '9';
}
bool is_letter(int c) {
  return ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z');
}

}  // namespace

Reader::Reader(const std::string& path, const std::string& display, Eol kind) : name(display), eol(kind) {
  file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw Problem{2, "cannot read " + name + ": " + std::strerror(errno)};
}

Reader::~Reader() {
  if (file != nullptr) std::fclose(file);
}

void Reader::fill() {
  if (end_) return;
  len_ = std::fread(buf_, 1, sizeof buf_, file);
  pos_ = 0;
  if (len_ == 0) {
    if (std::ferror(file)) throw Problem{2, "cannot read " + name + ": " + std::strerror(errno)};
    end_ = true;
  }
}

int Reader::peek() {
  if (pos_ == len_) fill();
  return pos_ < len_ ? static_cast<unsigned char>(buf_[pos_]) : -1;
}

int Reader::get() {
  const int c = peek();
  if (c >= 0) {
    ++pos_;
    ++col;
  }
  return c;
}

std::string Reader::next_desc() {
  return describe_byte(peek());
}

void Reader::fail(const std::string& what, bool at_col) {
  std::string where = name + ":" + std::to_string(line);
  if (at_col) where += ":" + std::to_string(col);
  throw Problem{1, where + ": " + what};
}

int Reader::read_int(int lo, int hi, const char* what) {
  const std::string range =
      std::string(what) + " (an integer in " + std::to_string(lo) + ".." + std::to_string(hi) + ")";
  if (!is_digit(peek())) fail("expected " + range + ", found " + next_desc());
  const long long start = col;
  std::string digits;
  while (is_digit(peek())) {
    const int c = get();
    if (digits.size() < 12) digits += static_cast<char>(c);
  }
  if (peek() >= 0 && !at_eol() && peek() != ' ') {
    col = start;
    fail("expected " + range + ", found '" + digits + "' followed by " + next_desc());
  }
  const bool too_long = digits.size() > 10;
  const long long value = too_long ? 0 : std::stoll(digits);
  col = start;  // point at the number itself
  if (digits.size() > 1 && digits[0] == '0')
    fail("expected " + range + ", found '" + digits + "' with a leading zero");
  if (too_long || value < lo || value > hi)
    fail("expected " + range + ", found " + (too_long ? digits.substr(0, 10) + "..." : digits));
  col = start + static_cast<long long>(digits.size());
  return static_cast<int>(value);
}

int Reader::read_count() {
  return read_int(0, 2147483647, "a count");
}

void Reader::read_space(const char* after) {
  if (peek() != ' ') fail(std::string("expected ' ' after ") + after + ", found " + next_desc());
  get();
  if (peek() == ' ') fail("expected a single space, found a second ' '");
}

std::string Reader::read_word() {
  std::string w;
  const long long start = col;
  while (is_letter(peek())) {
    w += static_cast<char>(get());
    if (w.size() > 10) {
      col = start;
      fail("expected a word of 1 to 10 letters, found one of more than 10");
    }
  }
  if (w.empty()) fail("expected a word (1 to 10 ASCII letters), found " + next_desc());
  if (!at_eol() && !at_eof()) fail("expected a word of letters only, found " + next_desc() + " in it");
  return w;
}

std::string Reader::read_token(std::size_t limit) {
  std::string t;
  while (peek() >= 0 && peek() != ' ' && !at_eol()) {
    const int c = get();
    if (t.size() < limit) t += static_cast<char>(c);
  }
  return t;
}

void Reader::read_eol() {
  const int c = peek();
  if (c == ' ') fail("trailing space at the end of the line");
  if (c != '\n' && c != '\r') fail("expected the line end, found " + next_desc());
  Eol found = Eol::lf;
  get();
  if (c == '\r') {
    if (peek() != '\n') fail("carriage return not followed by a line feed");
    get();
    found = Eol::crlf;
  }
  if (eol == Eol::unknown) eol = found;
  if (found != eol) {
    col -= found == Eol::crlf ? 2 : 1;
    fail(std::string(found == Eol::crlf ? "CR LF" : "LF") + " line end, expected " +
         (eol == Eol::crlf ? "CR LF" : "LF") + " like the lines before");
  }
  ++line;
  col = 1;
}
