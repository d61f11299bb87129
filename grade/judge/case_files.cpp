// O_NONBLOCK on open is what keeps a FIFO from blocking; it does not change how a regular file
// reads, so the descriptor is used as it is.
#include "case_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "case_names.h"

Error open_case_file(const std::string& path, const std::string& what, int& fd) {
  fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    const int err = errno;
    if (fd >= 0) close(fd);
    fd = -1;
    return "cannot read " + what + ": " + std::strerror(err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    fd = -1;
    return "cannot read " + what + ": not a regular file";
  }
  return std::nullopt;
}

Error check_case_files(const std::string& dir, const std::vector<int>& numbers) {
  for (const int t : numbers) {
    for (const std::string& p : {cases::input(dir, t), cases::answer(dir, t)}) {
      int fd = -1;
      if (const Error e = open_case_file(p, p, fd)) return e;
      close(fd);
    }
  }
  return std::nullopt;
}
