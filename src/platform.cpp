// POSIX and Windows sides of the platform shim. The Windows C run time refuses to rename onto an
// existing file, so there the replacing move is asked of the system itself.
#include "platform.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <pthread.h>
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
  const DWORD target = GetFileAttributesA(to);  // INVALID_FILE_ATTRIBUTES when there is none
  const bool folder = target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY) != 0;
  errno = e == ERROR_ACCESS_DENIED ? (folder ? EISDIR : EACCES) : e == ERROR_DISK_FULL ? ENOSPC : EIO;
  return false;
}

bool os_sync_folder(const std::string&) {
  return true;  // MOVEFILE_WRITE_THROUGH has made the move durable
}

void os_hold_signals() {}
void os_release_signals() {}

void os_wait_for_end() {
  for (;;)
    Sleep(1000);
}

void os_end_by_signal(int sig) {
  _exit(128 + sig);
}

void os_write_error(const char* text) {
  _write(2, text, static_cast<unsigned>(std::strlen(text)));
}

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
#ifdef TEST_CASE5_NO_SYNC  // the benchmarks' build that shows what the syncs cost
  (void)f;
  return true;
#else
  return fsync(fileno(f)) == 0;
#endif
}

bool os_replace(const char* from, const char* to) {
  return std::rename(from, to) == 0;
}

bool os_sync_folder(const std::string& folder) {
#ifdef TEST_CASE5_NO_SYNC
  return !folder.empty();
#endif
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

// Every signal whose default action ends the process and that a handler can catch; SIGXFSZ is
// left out, since it is ignored (a write past the file size limit then fails with EFBIG).
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig :
       {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
        SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS})
    sigaddset(&set, sig);
#ifdef SIGSTKFLT
  sigaddset(&set, SIGSTKFLT);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    sigaddset(&set, sig);
  return set;
}

thread_local sigset_t held_before;  // each thread holds its own signals

}  // namespace

void os_hold_signals() {
  const sigset_t set = ending_signals();
  pthread_sigmask(SIG_BLOCK, &set, &held_before);
}

void os_release_signals() {
  pthread_sigmask(SIG_SETMASK, &held_before, nullptr);
}

void os_wait_for_end() {
  for (;;)
    pause();
}

void os_catch_signals(void (*on_signal)(int)) {
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_mask = ending_signals();  // one handler at a time
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&sa.sa_mask, sig) != 1) continue;
    struct sigaction old {};
    // A signal the caller's shell ignores (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

void os_unlink_now(const char* path) {
  unlink(path);
}

void os_end_by_signal(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);  // it is blocked while its handler runs
  raise(sig);
  _exit(128 + sig);
}

void os_write_error(const char* text) {
  (void)!write(2, text, std::strlen(text));
}

#endif

bool os_make_folders(const std::string& folder) {
  // Each prefix that ends before a separator, then the whole: one mkdir each, in memory linear
  // in the path's length. An existing folder on the way is fine.
  std::string prefix;
  prefix.reserve(folder.size());
  for (std::size_t i = 0; i <= folder.size(); ++i) {
    if (i == folder.size() || (os_is_separator(folder[i]) && i > 0 && !os_is_separator(folder[i - 1]))) {
#ifdef _WIN32
      const bool made = _mkdir(prefix.c_str()) == 0;
#else
      const bool made = mkdir(prefix.c_str(), 0777) == 0;
#endif
      if (!made) {  // there already (a folder is fine), or it cannot be made
        const int err = errno;
        struct stat st {};
        const bool there = stat(prefix.c_str(), &st) == 0;
        if (there && !S_ISDIR(st.st_mode) && i == folder.size()) {
          errno = ENOTDIR;
          return false;
        }
        if (!there) {
          errno = err;
          return false;
        }
      }
    }
    if (i < folder.size()) prefix += folder[i];
  }
  return true;
}

bool os_is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}
