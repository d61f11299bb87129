// Opened without blocking (a FIFO's open would wait for a writer), then fstat: only a regular
// file is read, by read(2) until it returns 0, retried on EINTR, and never past the bound.
#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

#include "outside_file.h"
#include "printable.h"

namespace {

WholeFile failed(const std::string& path, const std::string& why) {
  WholeFile f;
  f.error = "cannot read " + escaped(path) + ": " + why;
  return f;
}

std::string too_large(long long most) {
  return most >= (1LL << 20) ? formatted("larger than %lld MiB", most >> 20)
                             : formatted("larger than %lld bytes", most);
}

// Reads the open regular file fd to its end, within most bytes, and closes it.
WholeFile read_open(int fd, const std::string& path, long long most) {
  WholeFile f;
  char buf[1 << 14];
  for (;;) {
    const ssize_t k = read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      const int err = errno;
      close(fd);
      return failed(path, std::strerror(err));
    }
    if (k == 0) break;
    if (static_cast<long long>(f.bytes.size()) + k > most) {  // it grew while it was read
      close(fd);
      return failed(path, too_large(most));
    }
    f.bytes.append(buf, static_cast<std::size_t>(k));
  }
  close(fd);
  return f;
}

}  // namespace

WholeFile read_whole_file(const std::string& path, long long most) {
  assert(most >= 0);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return failed(path, std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string why = fstat(fd, &st) != 0   ? std::strerror(errno)
                            : S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                                  : "not a regular file";
    close(fd);
    return failed(path, why);
  }
  if (st.st_size > most) {
    close(fd);
    return failed(path, too_large(most));
  }
  fcntl(fd, F_SETFL, 0);  // a regular file: read as usual
  return read_open(fd, path, most);
}

WholeFile read_outside_file(const std::string& path, long long most) {
  assert(most >= 0);
  const OutsideFile o = open_outside_path(path, most);
  if (!o.ok()) return failed(path, o.why);
  return read_open(o.fd, path, most);
}

WholeFile read_outside_file(const std::string& folder, const std::string& name, long long most) {
  assert(most >= 0);
  const OutsideFile o = open_outside(folder, name, most);
  if (!o.ok()) return failed(folder + "/" + name, o.why);
  return read_open(o.fd, folder + "/" + name, most);
}
