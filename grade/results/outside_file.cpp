// The folder is opened first (by its path as given: the one the user named), the file beneath it
// with openat2's RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS, so the kernel itself refuses an
// absolute link, a ".." past the folder and /proc's magic links. A kernel without openat2 (before
// 5.6), or a container's filter that refuses it, gets the portable check: the name is opened as a
// place only, and read from only when its real path (its /proc/self/fd link) lies in the folder's
// real path.
#include "outside_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>

#include "printable.h"

namespace {

constexpr int OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The real path of path, or "" when it has none (a link to nothing, a missing folder).
std::string real_path(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  std::string out = r != nullptr ? r : "";
  std::free(r);
  return out;
}

bool lies_in(const std::string& real, const std::string& folder_real) {
  if (folder_real == "/") return real.size() > 1 && real[0] == '/';
  return real.size() > folder_real.size() && real.compare(0, folder_real.size(), folder_real) == 0 &&
         real[folder_real.size()] == '/';
}

// Opens name beneath dirfd by the kernel's rule; -1 with errno, ENOSYS where openat2 is not had.
int open_by_kernel(int dirfd, const std::string& name) {
  open_how how{};
  how.flags = OPEN_FLAGS;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, dirfd, name.c_str(), &how, sizeof how);
  if (fd < 0 && errno == EPERM) errno = ENOSYS;  // a seccomp filter that does not know it
  return static_cast<int>(fd);
}

// Opens name of folder by the portable check; -1 with errno (EXDEV: it leads out of the folder).
// The path is first opened as a place only (O_PATH: no device is opened, no FIFO waited on), where
// it leads is read from its /proc/self/fd link, and only a place in the folder is opened to read,
// through that same link (so what was checked is what is opened).
int open_by_paths(const std::string& folder, const std::string& name) {
  const std::string folder_real = real_path(folder);
  if (folder_real.empty()) return -1;
  const int place = open((folder + "/" + name).c_str(), O_PATH | O_CLOEXEC);
  if (place < 0) return -1;
  const std::string link = "/proc/self/fd/" + std::to_string(place);
  char target[PATH_MAX + 1];
  const ssize_t n = readlink(link.c_str(), target, PATH_MAX);
  if (n < 0 || !lies_in(std::string(target, static_cast<std::size_t>(n)), folder_real)) {
    const int err = n < 0 ? errno : EXDEV;
    close(place);
    errno = err;
    return -1;
  }
  const int fd = open(link.c_str(), OPEN_FLAGS);
  const int err = errno;
  close(place);
  errno = err;
  return fd;
}

// Why an open file is not one to read: a /proc or /sys file (or another file system whose sizes
// say nothing), anything but a regular file, or one over most bytes; none when it is.
std::pair<Refused, std::string> why_not_read(int fd, long long most) {
  struct statfs fs {};
  struct stat st {};
  if (fstatfs(fd, &fs) != 0 || fstat(fd, &st) != 0) return {Refused::cannot, std::strerror(errno)};
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
      return {Refused::kernel, "a file of /proc"};
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
      return {Refused::kernel, "a file of the kernel's (/sys)"};
    default:
      break;
  }
  if (S_ISDIR(st.st_mode)) return {Refused::folder, std::strerror(EISDIR)};
  if (!S_ISREG(st.st_mode)) return {Refused::not_regular, "not a regular file"};
  if (st.st_size > most)
    return {Refused::too_large, most >= (1LL << 20) ? formatted("larger than %lld MiB", most >> 20)
                                                    : formatted("larger than %lld bytes", most)};
  return {Refused::none, ""};
}

}  // namespace

OutsideFile open_outside(const std::string& folder, const std::string& name, long long most, Beneath how) {
  assert(!folder.empty() && !name.empty() && most >= 0);
  OutsideFile f;
  int fd = -1;
  errno = ENOSYS;
  if (how == Beneath::best) {
    const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {-1, Refused::cannot, std::strerror(errno)};
    fd = open_by_kernel(dir, name);
    close(dir);
  }
  if (fd < 0 && errno == ENOSYS) fd = open_by_paths(folder, name);
  if (fd < 0) {
    if (errno == EXDEV) return {-1, Refused::out, "a link out of its folder " + escaped(folder)};
    if (errno == ELOOP)
      return {-1, Refused::out, "a link out of its folder " + escaped(folder) + " or a loop of links"};
    return {-1, Refused::cannot, std::strerror(errno)};
  }
  std::tie(f.refused, f.why) = why_not_read(fd, most);
  if (!f.ok()) {
    close(fd);
    return f;
  }
  fcntl(fd, F_SETFL, 0);  // a regular file: read as usual
  f.fd = fd;
  return f;
}

OutsideFile open_outside_path(const std::string& path, long long most, Beneath how) {
  assert(!path.empty());
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return open_outside(".", path, most, how);
  const std::string name = path.substr(slash + 1);
  if (name.empty()) return {-1, Refused::folder, std::strerror(EISDIR)};
  return open_outside(slash == 0 ? "/" : path.substr(0, slash), name, most, how);
}
