// POSIX and Windows sides of the platform shim. The Windows C run time refuses to rename onto an
// existing file, so there the replacing move is asked of the system itself.
#include "platform.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

int os_pid() {
  return _getpid();
}

std::FILE* os_create_new(const char* path) {
  const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "w");
  if (f == nullptr) {
    const int err = errno;
    _close(fd);
    _unlink(path);
    errno = err;
  }
  return f;
}

bool os_sync(std::FILE* f) {
  return _commit(_fileno(f)) == 0;
}

bool os_replace(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD e = GetLastError();
  errno = e == ERROR_ACCESS_DENIED ? (GetFileAttributesA(to) & FILE_ATTRIBUTE_DIRECTORY ? EISDIR : EACCES)
          : e == ERROR_DISK_FULL   ? ENOSPC
                                   : EIO;
  return false;
}

bool os_sync_folder(const std::string&) {
  return true;  // MOVEFILE_WRITE_THROUGH has made the move durable
}

void os_hold_signals() {}
void os_release_signals() {}

// Ctrl-C is handled on a thread of its own while the file is still open, and Windows does not
// delete an open file, so a handler could not remove it: an interrupted run there may leave its
// temporary file behind.
void os_catch_signals(void (*)(int)) {}

void os_unlink_now(const char* path) {
  _unlink(path);
}

#else

int os_pid() {
  return static_cast<int>(getpid());
}

std::FILE* os_create_new(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    const int err = errno;
    close(fd);
    unlink(path);
    errno = err;
  }
  return f;
}

bool os_sync(std::FILE* f) {
  return fsync(fileno(f)) == 0;
}

bool os_replace(const char* from, const char* to) {
  return std::rename(from, to) == 0;
}

bool os_sync_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file system that cannot sync a folder (EINVAL) has nothing to make durable there.
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  const int err = errno;
  close(fd);
  errno = err;
  return ok;
}

namespace {

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

sigset_t held_before;

}  // namespace

void os_hold_signals() {
  const sigset_t set = ending_signals();
  sigprocmask(SIG_BLOCK, &set, &held_before);
}

void os_release_signals() {
  sigprocmask(SIG_SETMASK, &held_before, nullptr);
}

void os_catch_signals(void (*on_signal)(int)) {
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_mask = ending_signals();  // one handler at a time
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the caller's shell ignores (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

void os_unlink_now(const char* path) {
  unlink(path);
}

#endif

bool os_make_folders(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec) return true;
  errno = ec.default_error_condition().value();  // the system's code as an errno value
  return false;
}
