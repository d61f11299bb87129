// Buffered writer over a C stream opened in text mode (so line ends are the platform's own),
// with the first error remembered and reported at close. Each thread writes its own file; the
// temporary files of the process sit in slots (file k of a run in slot k, a file renamed at its
// close in slot SOLO), so that a signal handler finds all of them. Invariants: while a file is
// open, `len` <= OUT_BUFFER, and once out_errno is set nothing more reaches the file; live[k]
// names slot k's temporary file exactly while it exists; files 0..next_file-1 of the run are in
// place, and no file at or after `failed` will be.
#include "out_file.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform.h"

thread_local int out_errno = 0;
thread_local int out_seq = -1;
std::string out_failed_path;
int out_failed_errno = 0;

namespace {

constexpr int SOLO = OUT_RUN_FILES;  // the slot of a file renamed at its close

// The calling thread's file.
thread_local char buf[OUT_BUFFER];
thread_local std::size_t len = 0;
thread_local std::FILE* file = nullptr;
thread_local int slot = SOLO;

// Each slot's temporary name, final name and folder: written by the thread that writes the file,
// and, once it is ready, read under `mu` by whichever thread renames or removes it.
std::string temp_of[SOLO + 1];
std::string final_of[SOLO + 1];
std::string folder_of[SOLO + 1];

std::mutex mu;
bool ready[SOLO];                  // under mu: complete, synced and closed, waiting for its turn
int next_file = 0;                 // under mu: the next file of the run to rename
std::atomic<int> failed{INT_MAX};  // written under mu: the run's earliest failed file, or INT_MAX

// What a signal handler reads: every temporary file's name, and how many threads are between
// making or renaming one and recording it in live. Lock-free atomics, so safe in a handler.
std::atomic<const char*> live[SOLO + 1];
std::atomic<int> busy{0};
std::atomic<bool> ending{false};  // the process is removing its temporary files and ending

// Around the making, renaming or removing of a temporary file: the thread's own signals are held,
// and a handler running on another thread waits until the file is recorded in live (or is gone).
// A thread that comes once the process is ending waits for the end instead.
void enter() {
  os_hold_signals();
  busy.fetch_add(1);
  if (ending.load()) {
    busy.fetch_sub(1);
    os_wait_for_end();
  }
}

void leave() {
  busy.fetch_sub(1);
  os_release_signals();
}

// Safe in a signal handler: nothing but atomics and unlink.
void remove_all_temps() {
  ending.store(true);
  while (busy.load() != 0) {
  }
  for (auto& name : live)
    if (const char* p = name.load()) os_unlink_now(p);
}

void record_failure(int k, int err);

// The first failure of the thread's file; a file of a run fails the run at once, so that the
// threads on later files stop.
void fail(int err) {
  if (out_errno != 0) return;
  out_errno = err != 0 ? err : EIO;
  if (slot != SOLO && err != ECANCELED) {
    const std::lock_guard<std::mutex> lock(mu);
    record_failure(slot, out_errno);
  }
}

void flush_buf() {
  if (len != 0 && out_errno == 0) {
    if (out_stopped())
      fail(ECANCELED);
    else if (std::fwrite(buf, 1, len, file) != len)
      fail(errno);
  }
  len = 0;
}

// Creates the slot's temporary file exclusively, so an existing file is never reused or removed.
std::FILE* create_temp() {
  const std::string stem = final_of[slot] + ".tmp" + std::to_string(os_pid()) + "-";
  for (int k = 0; k < 100; ++k) {
    temp_of[slot] = stem + std::to_string(k);
    enter();
    std::FILE* f = os_create_new(temp_of[slot].c_str());
    const int err = errno;
    if (f != nullptr) live[slot].store(temp_of[slot].c_str());
    leave();
    if (f != nullptr || err != EEXIST) {
      errno = err;
      return f;
    }
  }
  errno = EEXIST;
  return nullptr;
}

// Removes slot k's temporary file after a failure; it never reaches the final name.
void drop_temp(int k) {
  enter();
  std::remove(temp_of[k].c_str());
  live[k].store(nullptr);
  leave();
}

// Under mu: file k of the run failed with err. The earliest failure is the run's; the ready files
// after it will never be renamed, so they go.
void record_failure(int k, int err) {
  if (k >= failed.load()) return;
  failed.store(k);
  out_failed_path = final_of[k];
  out_failed_errno = err;
  for (int i = k + 1; i < SOLO; ++i)
    if (ready[i]) {
      ready[i] = false;
      drop_temp(i);
    }
}

// Under mu: renames the ready files that are next in the run's order, each followed by the sync
// of its folder.
void rename_ready() {
  while (next_file < SOLO && ready[next_file]) {
    const int k = next_file;
    ready[k] = false;
    enter();
    const bool moved = os_replace(temp_of[k].c_str(), final_of[k].c_str());
    const int err = errno;
    if (moved) live[k].store(nullptr);
    leave();
    if (!moved) {
      drop_temp(k);
      record_failure(k, err);
      return;
    }
    if (!os_sync_folder(folder_of[k])) {
      record_failure(k, errno);  // the file is in place, but the run fails
      return;
    }
    ++next_file;
  }
}

extern "C" void on_signal(int sig) {
  remove_all_temps();
  os_end_by_signal(sig);
}

}  // namespace

std::string out_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return os_is_separator(folder.back()) ? folder + name : folder + "/" + name;
}

bool out_open(const std::string& folder, const std::string& name) {
  assert(file == nullptr && !name.empty() && -1 <= out_seq && out_seq < SOLO);
  out_errno = 0;
  len = 0;
  slot = out_seq < 0 ? SOLO : out_seq;
  final_of[slot] = out_path(folder, name);
  folder_of[slot] = folder.empty() ? "." : folder;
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
  if (out_errno == 0 && out_stopped()) fail(ECANCELED);
  if (out_errno == 0 && !os_sync(file)) fail(errno);
  if (std::fclose(file) != 0) fail(errno);
  file = nullptr;
  if (slot != SOLO) {
    const std::lock_guard<std::mutex> lock(mu);
    if (out_errno == 0 && failed.load() < slot) fail(ECANCELED);  // no lock taken for ECANCELED
    if (out_errno != 0) {
      drop_temp(slot);  // its failure is recorded already
      return false;
    }
    ready[slot] = true;
    rename_ready();
    return failed.load() > slot;
  }
  if (out_errno != 0) {
    drop_temp(slot);
    return false;
  }
  enter();
  const bool moved = os_replace(temp_of[slot].c_str(), final_of[slot].c_str());
  const int err = errno;
  if (moved) live[slot].store(nullptr);
  leave();
  if (!moved) {
    fail(err);
    drop_temp(slot);
    return false;
  }
  if (!os_sync_folder(folder_of[slot])) fail(errno);
  return out_errno == 0;
}

void out_discard() {
  if (file == nullptr) return;
  std::fclose(file);
  file = nullptr;
  drop_temp(slot);
}

void out_start_run() {
  assert(file == nullptr);
  const std::lock_guard<std::mutex> lock(mu);
  next_file = 0;
  for (bool& r : ready)
    r = false;
  failed.store(INT_MAX);
  out_failed_path.clear();
  out_failed_errno = 0;
}

bool out_stopped() {
  return out_seq >= 0 && failed.load(std::memory_order_relaxed) < out_seq;
}

bool out_run_failed() {
  return failed.load() != INT_MAX;
}

void out_remove_temps() {
  remove_all_temps();
}

void out_catch_signals() {
  os_catch_signals(on_signal);
}
