// The fresh name is the final name with ".tmp-" and 16 random hex digits (fresh_name.h), so no
// other grader, in whatever PID namespace, makes it; O_EXCL refuses a name someone planted first.
#include "fresh_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

#include "fresh_name.h"
#include "printable.h"

namespace {

// Replaces a file in one step: the new bytes go to a temporary name in the same folder, are
// synced, and are renamed over the final name. write_fresh checks the folder and then drives
// FreshFile through open, write and commit, in that order. fd_ carries the state: it is 0 or more
// only between a successful open and commit, and the destructor removes the temporary file if it
// finds it so. folder_of supplies the folder to check and sync: "a.json" gives ".", "/a" gives
// "/", "out/a" gives "out".
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// fsync of a folder, so that a rename in it lasts a crash.
bool sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = fd >= 0 && fsync(fd) == 0;
  // Saved because close may overwrite errno, which commit reads for its message after this returns
  // false.
  const int err = errno;
  if (fd >= 0) close(fd);
  errno = err;
  return ok;
}

}  // namespace

// Returns the reason for refusing the folder, or nullopt to accept it. stat follows a symbolic
// link, so the owner and mode judged are those of the folder it leads to.
std::optional<std::string> why_folder_not_safe(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return std::string(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return std::string("not a folder");
  if (st.st_uid != geteuid() && st.st_uid != 0) return "owned by uid " + std::to_string(st.st_uid);
  const bool sticky = (st.st_mode & S_ISVTX) != 0;
  // Group write counts as others only when the group is not the process's effective one. So mode
  // 0775 with the own group passes, 0777 is refused, and 1777 passes because the sticky bit keeps
  // users from renaming or removing each other's files.
  const bool others = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != getegid());
  if (others && !sticky)
    return formatted("writable by others (mode %04o, not sticky)", static_cast<unsigned>(st.st_mode & 07777));
  return std::nullopt;
}

// The file starts as 0600, so that nobody else can open it before FreshFile::open sets the wanted
// mode. Returns the descriptor, or -1 with errno set.
int create_new_file(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Runs its body only when commit was not reached, for example after a failed write; the final name
// is then untouched.
FreshFile::~FreshFile() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(temp_.c_str());
  }
}

Error FreshFile::open(const std::string& path, mode_t mode) {
  assert(fd_ < 0 && !path.empty());
  path_ = path;
  temp_ = path + ".tmp-" + fresh_name_part();
  fd_ = create_new_file(temp_);
  if (fd_ < 0) return "cannot write " + escaped(path) + ": " + std::strerror(errno);
  // fchmod sets the mode exactly, whereas a mode passed to open is cut down by the umask. On
  // failure errno is saved before close and unlink can change it, and fd_ is reset so that the
  // destructor does not close the descriptor again.
  if (fchmod(fd_, mode) != 0) {
    const int err = errno;
    close(fd_);
    fd_ = -1;
    unlink(temp_.c_str());
    return "cannot write " + escaped(path) + ": " + std::strerror(err);
  }
  return std::nullopt;
}

// Loops because one write may take only part: if 6 of 10 bytes go, the next call starts at offset
// 6 with 4 left. An interrupted call is repeated. A return of 0 sets no errno, so it is reported
// as a full disk instead of looping forever.
Error FreshFile::write(const std::string& bytes) {
  assert(fd_ >= 0);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t k = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return "cannot write " + escaped(path_) + ": " + std::strerror(k < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(k);
  }
  return std::nullopt;
}

// Ends the object's use of the descriptor, whatever the outcome. The data is synced before the
// rename, so that after a crash the final name does not point to a file whose bytes never reached
// the disk.
Error FreshFile::commit() {
  assert(fd_ >= 0);
  bool ok = fsync(fd_) == 0;
  int err = errno;
  // close runs even when fsync failed, but its error is kept only if there was none before, so the
  // message names the first cause.
  if (close(fd_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  fd_ = -1;
  if (ok && rename(temp_.c_str(), path_.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp_.c_str());
    return "cannot write " + escaped(path_) + ": " + std::strerror(err);
  }
  // A failure here comes after the rename: the new file is already in place, and the error says
  // only that the rename may not outlast a crash.
  if (!sync_folder(folder_of(path_)))
    return "cannot sync the folder of " + escaped(path_) + ": " + std::strerror(errno);
  return std::nullopt;
}

Error write_fresh(const std::string& path, const std::string& bytes, mode_t mode) {
  if (const std::optional<std::string> why = why_folder_not_safe(folder_of(path)))
    return "cannot write " + escaped(path) + ": its folder " + escaped(folder_of(path)) +
           " is not safe to write in (" + *why + ")";
  // Each early return below destroys f, which closes and removes the temporary file.
  FreshFile f;
  if (Error e = f.open(path, mode)) return e;
  if (Error e = f.write(bytes)) return e;
  return f.commit();
}
