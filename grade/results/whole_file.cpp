// Opened without blocking (a FIFO's open would wait for a writer), then fstat: only a regular
// file is read, by read(2) until it returns 0, retried on EINTR, and never past the bound.
#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

#include "printable.h"

WholeFile read_whole_file(const std::string& path, long long most) {
  assert(most >= 0);
  WholeFile f;
  const auto failed = [&f, &path](const std::string& why) {
    f.bytes.clear();
    f.error = "cannot read " + escaped(path) + ": " + why;
    return f;
  };
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return failed(std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string why = fstat(fd, &st) != 0   ? std::strerror(errno)
                            : S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                                  : "not a regular file";
    close(fd);
    return failed(why);
  }
  const auto too_large = [&] {
    return failed(most >= (1LL << 20) ? formatted("larger than %lld MiB", most >> 20)
                                      : formatted("larger than %lld bytes", most));
  };
  if (st.st_size > most) {
    close(fd);
    return too_large();
  }
  fcntl(fd, F_SETFL, 0);  // a regular file: read as usual
  char buf[1 << 14];
  for (;;) {
    const ssize_t k = read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      const int err = errno;
      close(fd);
      return failed(std::strerror(err));
    }
    if (k == 0) break;
    if (static_cast<long long>(f.bytes.size()) + k > most) {  // it grew while it was read
      close(fd);
      return too_large();
    }
    f.bytes.append(buf, static_cast<std::size_t>(k));
  }
  close(fd);
  return f;
}
