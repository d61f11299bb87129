// read(2) until it returns 0, retried on EINTR; fstat first, so that a folder (which opens) is
// refused by name rather than read as empty.
#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "printable.h"

WholeFile read_whole_file(const std::string& path) {
  WholeFile f;
  const auto failed = [&f, &path](int err) {
    f.bytes.clear();
    f.error = "cannot read " + escaped(path) + ": " + std::strerror(err);
    return f;
  };
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    return failed(err);
  }
  char buf[1 << 14];
  for (;;) {
    const ssize_t k = read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      const int err = errno;
      close(fd);
      return failed(err);
    }
    if (k == 0) break;
    f.bytes.append(buf, static_cast<std::size_t>(k));
  }
  close(fd);
  return f;
}
