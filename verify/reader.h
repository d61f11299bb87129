// Strict, streaming reader of a text file for verify_case, in the manner of a validator: every
// token is read against an exact expectation, and the first mismatch stops with a message that
// names the file, the line and the column. Memory is a 64 KiB buffer; a byte costs O(1).
#pragma once

#include <cstdio>
#include <string>

// A problem found in a file: status 1 when a file is wrong, 2 when it cannot be read.
struct Problem {
  int status;
  std::string text;
};

// Line ends of a file: fixed by its first line end, or by the caller (an answer file takes its
// input file's); every line must then end the same way.
enum class Eol { unknown, lf, crlf };

struct Reader {
  // Opens path for reading, or throws a status 2 Problem; `name` is how messages call the file.
  Reader(const std::string& path, const std::string& name, Eol eol = Eol::unknown);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  int peek();  // the next byte, or -1 at the end of the file
  bool at_eof() { return peek() < 0; }
  bool at_eol() { return peek() == '\n' || peek() == '\r'; }

  // An integer of plain decimal digits (no sign, no leading zero) in lo..hi, called `what` in
  // messages. A number too long for an int is reported as out of range, never converted.
  int read_int(int lo, int hi, const char* what);
  // An int of plain decimal digits of any size an int holds; for counts compared afterwards.
  int read_count();
  // Exactly one space.
  void read_space(const char* after);
  // 1 to 10 ASCII letters.
  std::string read_word();
  // A token up to the next space or line end, at most `limit` bytes kept, for messages.
  std::string read_token(std::size_t limit);
  // The line end, the same as every earlier one.
  void read_eol();

  // Throws a status 1 Problem at the current line (and column, when `at_col`).
  [[noreturn]] void fail(const std::string& what, bool at_col = true);
  // How the next byte reads in a message: 'x', ' ', line end, end of file, byte 0x8f.
  std::string next_desc();

  std::string name;
  long long line = 1;
  long long col = 1;
  Eol eol;

 private:
  int get();
  void fill();
  std::FILE* file = nullptr;
  char buf_[1 << 16];
  std::size_t len_ = 0;
  std::size_t pos_ = 0;
  bool end_ = false;
};
