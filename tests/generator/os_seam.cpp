// The wrapped calls: each runs the real one, logs its name, and fails if asked to. A failing
// fclose still closes (as the real one does when its flush fails), so no descriptor leaks.
#include "os_seam.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

std::vector<std::string> seam_calls;
bool seam_recording = false;
int seam_fwrites = 0;
std::vector<std::string> seam_synced;
int seam_raise_in_fdopen = 0;

namespace {

std::mutex mu;  // the output layer's threads call in at once
std::string failing;
int failing_errno = 0;
int failing_skip = 0;

// Logs the call and tells whether it must fail.
bool seen(const char* name) {
  const std::lock_guard<std::mutex> lock(mu);
  if (std::string(name) == "fwrite")
    ++seam_fwrites;
  else if (seam_recording)
    seam_calls.push_back(name);
  if (failing != name) return false;
  if (failing_skip-- > 0) return false;
  failing.clear();
  return true;
}

}  // namespace

void seam_fail_next(const std::string& name, int err, int skip) {
  const std::lock_guard<std::mutex> lock(mu);
  failing = name;
  failing_errno = err;
  failing_skip = skip;
}

void seam_reset() {
  const std::lock_guard<std::mutex> lock(mu);
  seam_recording = false;
  seam_calls.clear();
  seam_synced.clear();
  failing.clear();
  seam_fwrites = 0;
}

extern "C" {
int __real_fflush(std::FILE* f);
int __real_fclose(std::FILE* f);
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);
std::FILE* __real_fdopen(int fd, const char* mode);
std::size_t __real_fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* f);

std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t items, std::FILE* f) {
  if (f == stdout || f == stderr || !seen("fwrite")) return __real_fwrite(data, size, items, f);
  errno = failing_errno;
  return 0;
}

std::FILE* __wrap_fdopen(int fd, const char* mode) {
  if (seam_raise_in_fdopen != 0) raise(seam_raise_in_fdopen);
  if (seen("fdopen")) {  // as when the C library cannot allocate the stream
    errno = failing_errno;
    return nullptr;
  }
  return __real_fdopen(fd, mode);
}

int __wrap_fflush(std::FILE* f) {
  const int r = __real_fflush(f);
  if (f == nullptr || f == stdout || f == stderr) return r;  // the test framework's own
  if (!seen("fflush")) return r;
  errno = failing_errno;
  return EOF;
}

int __wrap_fclose(std::FILE* f) {
  const bool fail = seen("fclose");
  const int r = __real_fclose(f);
  if (!fail) return r;
  errno = failing_errno;
  return EOF;
}

int __wrap_fsync(int fd) {
  if (seam_recording) {
    char link[64], path[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t k = readlink(link, path, sizeof path - 1);
    seam_synced.push_back(k > 0 ? path : "?");
  }
  const int r = __real_fsync(fd);
  if (!seen("fsync")) return r;
  errno = failing_errno;
  return -1;
}

int __wrap_rename(const char* from, const char* to) {
  if (!seen("rename")) return __real_rename(from, to);
  errno = failing_errno;
  return -1;  // a failed rename moves nothing
}
}
