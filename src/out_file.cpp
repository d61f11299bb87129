// Buffered writer over a C stream opened in text mode (so line ends are the platform's own),
// with the first error remembered and reported at close. Invariant: while a file is open,
// `len` <= OUT_BUFFER, and once out_errno is set nothing more reaches the file; `live` names the
// temporary file exactly while it exists, for the signal handler.
#include "out_file.h"

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform.h"

int out_errno = 0;

namespace {

char buf[OUT_BUFFER];
std::size_t len = 0;
std::FILE* file = nullptr;
std::string final_name;
std::string final_folder;  // the folder of final_name, synced after the rename
std::string temp_name;
const char* volatile live = nullptr;  // temp_name.c_str() while the temporary file exists

void fail(int err) {
  if (out_errno == 0) out_errno = err != 0 ? err : EIO;
}

void flush_buf() {
  if (len != 0 && out_errno == 0 && std::fwrite(buf, 1, len, file) != len) fail(errno);
  len = 0;
}

// Creates temp_name exclusively, so an existing file is never reused or removed. Signals are held
// from the create to the moment `live` names the file, so none finds it unnamed.
std::FILE* create_temp() {
  const std::string stem = final_name + ".tmp" + std::to_string(os_pid()) + "-";
  for (int k = 0; k < 100; ++k) {
    temp_name = stem + std::to_string(k);
    os_hold_signals();
    std::FILE* f = os_create_new(temp_name.c_str());
    const int err = errno;
    if (f != nullptr) live = temp_name.c_str();
    os_release_signals();
    if (f != nullptr || err != EEXIST) {
      errno = err;
      return f;
    }
  }
  errno = EEXIST;
  return nullptr;
}

// Removes the temporary file after a failure; it never reaches the final name.
void drop_temp() {
  os_hold_signals();
  std::remove(temp_name.c_str());
  live = nullptr;
  os_release_signals();
}

extern "C" void on_signal(int sig) {
  if (const char* name = live) os_unlink_now(name);
  os_end_by_signal(sig);
}

}  // namespace

std::string out_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return os_is_separator(folder.back()) ? folder + name : folder + "/" + name;
}

bool out_open(const std::string& folder, const std::string& name) {
  assert(file == nullptr && !name.empty());
  out_errno = 0;
  len = 0;
  final_name = out_path(folder, name);
  final_folder = folder.empty() ? "." : folder;
  file = create_temp();
  if (file == nullptr) {
    fail(errno);
    return false;
  }
  return true;
}

void out_char(char c) {
  assert(file != nullptr);
  if (len == OUT_BUFFER) flush_buf();
  buf[len++] = c;
}

void out_str(const std::string& s) {
  assert(file != nullptr);
  if (OUT_BUFFER - len < s.size()) flush_buf();
  if (s.size() > OUT_BUFFER) {
    if (out_errno == 0 && std::fwrite(s.data(), 1, s.size(), file) != s.size()) fail(errno);
    return;
  }
  std::memcpy(buf + len, s.data(), s.size());
  len += s.size();
}

void out_int(int v) {
  assert(file != nullptr);
  if (OUT_BUFFER - len < 11) flush_buf();  // the widest int, "-2147483648", is 11 bytes
  assert(len + 11 <= OUT_BUFFER);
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
  if (out_errno == 0 && !os_sync(file)) fail(errno);
  if (std::fclose(file) != 0) fail(errno);
  file = nullptr;
  if (out_errno != 0) {
    drop_temp();
    return false;
  }
  os_hold_signals();
  const bool moved = os_replace(temp_name.c_str(), final_name.c_str());
  const int err = errno;
  if (moved) live = nullptr;
  os_release_signals();
  if (!moved) {
    fail(err);
    drop_temp();
    return false;
  }
  if (!os_sync_folder(final_folder)) fail(errno);
  return out_errno == 0;
}

void out_discard() {
  if (file == nullptr) return;
  std::fclose(file);
  file = nullptr;
  drop_temp();
}

void out_catch_signals() {
  os_catch_signals(on_signal);
}
