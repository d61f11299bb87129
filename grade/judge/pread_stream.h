// A file read forward through one buffer with pread, so that the descriptor's offset is left
// alone and two readers (the comparers, the grader's own reads) never disturb each other. A read
// error ends the stream and keeps its errno. Memory: one 64 KiB buffer. Cost: one pread per
// 64 KiB read, and one per seek.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

struct PreadStream {
  static constexpr int END = -1;  // of the file

  int fd = -1;
  long long base = 0;  // file offset of buf[0]
  std::size_t pos = 0, len = 0;
  int err = 0;         // errno of a failed read; the stream then reads as ended
  bool ended = false;  // read to the end (the files no longer change)
  char buf[1 << 16];

  explicit PreadStream(int f) : fd(f) {}

  long long tell() const { return base + static_cast<long long>(pos); }
  void seek(long long offset) {
    base = offset;
    pos = len = 0;
    ended = false;
  }
  int peek() {
    if (pos == len && !fill()) return END;
    return static_cast<unsigned char>(buf[pos]);
  }
  int get() {
    const int c = peek();
    if (c != END) ++pos;
    return c;
  }
  bool fill() {
    if (err != 0 || ended) return false;
    base += static_cast<long long>(len);
    pos = len = 0;
    ssize_t k;
    do
      k = pread(fd, buf, sizeof buf, base);
    while (k < 0 && errno == EINTR);
    if (k < 0) err = errno;
    ended = k == 0;
    if (k <= 0) return false;
    len = static_cast<std::size_t>(k);
    return true;
  }
};
