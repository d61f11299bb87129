// Buffered writer over a C stream opened in text mode (so line ends are the platform's own),
// with the first error remembered and reported at close. Invariant: while a file is open,
// `len` <= sizeof buf, and once out_errno is set nothing more reaches the file.
#include "out_file.h"

#include <fcntl.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

int out_errno = 0;

namespace {

char buf[1 << 16];
std::size_t len = 0;
std::FILE* file = nullptr;
std::string final_name;
std::string temp_name;

void fail(int err) {
  if (out_errno == 0) out_errno = err != 0 ? err : EIO;
}

void flush_buf() {
  if (len != 0 && out_errno == 0 && std::fwrite(buf, 1, len, file) != len) fail(errno);
  len = 0;
}

// Creates temp_name exclusively so an existing file is never reused; returns its stream.
std::FILE* create_temp() {
#ifdef _WIN32
  const int pid = _getpid();
#else
  const int pid = static_cast<int>(getpid());
#endif
  for (int k = 0; k < 100; ++k) {
    temp_name = final_name + ".tmp" + std::to_string(pid) + "-" + std::to_string(k);
#ifdef _WIN32
    const int fd = _open(temp_name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT, _S_IREAD | _S_IWRITE);
#else
    const int fd = open(temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
#ifdef _WIN32
    std::FILE* f = _fdopen(fd, "w");
#else
    std::FILE* f = fdopen(fd, "w");
#endif
    if (f == nullptr) {
      const int err = errno;
#ifdef _WIN32
      _close(fd);
#else
      close(fd);
#endif
      std::remove(temp_name.c_str());
      errno = err;
    }
    return f;
  }
  errno = EEXIST;
  return nullptr;
}

// rename() replaces an existing file on POSIX; the Windows C run time refuses to, so there the
// replacing move is asked for explicitly.
bool replace_file(const char* from, const char* to) {
#ifdef _WIN32
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
  const DWORD e = GetLastError();
  errno = e == ERROR_ACCESS_DENIED ? (GetFileAttributesA(to) & FILE_ATTRIBUTE_DIRECTORY ? EISDIR : EACCES)
          : e == ERROR_DISK_FULL   ? ENOSPC
                                   : EIO;
  return false;
#else
  return std::rename(from, to) == 0;
#endif
}

}  // namespace

bool out_open(const char* name) {
  assert(file == nullptr && name != nullptr);
  out_errno = 0;
  len = 0;
  final_name = name;
  file = create_temp();
  if (file == nullptr) {
    fail(errno);
    return false;
  }
  return true;
}

void out_char(char c) {
  assert(file != nullptr);
  if (len == sizeof buf) flush_buf();
  buf[len++] = c;
}

void out_str(const std::string& s) {
  assert(file != nullptr);
  if (sizeof buf - len < s.size()) flush_buf();
  if (s.size() > sizeof buf) {
    if (out_errno == 0 && std::fwrite(s.data(), 1, s.size(), file) != s.size()) fail(errno);
    return;
  }
  std::memcpy(buf + len, s.data(), s.size());
  len += s.size();
}

void out_int(int v) {
  assert(file != nullptr);
  if (sizeof buf - len < 12) flush_buf();
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  if (v < 0) buf[len++] = '-';
  char digits[10];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (k > 0)
    buf[len++] = digits[--k];
}

bool out_close() {
  assert(file != nullptr);
  flush_buf();
  if (std::fflush(file) != 0) fail(errno);
  if (std::ferror(file) != 0) fail(EIO);
  if (std::fclose(file) != 0) fail(errno);
  file = nullptr;
  if (out_errno == 0 && !replace_file(temp_name.c_str(), final_name.c_str())) fail(errno);
  if (out_errno != 0) {
    std::remove(temp_name.c_str());
    return false;
  }
  return true;
}
