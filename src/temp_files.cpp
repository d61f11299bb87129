// The record's slots: claimed by the thread that makes a file, its name written by that thread
// before it is published, and read by a handler only through the published pointer. Around every
// making, renaming or removing of a file the thread's own signals are held and `busy` counts it,
// so that a handler running on another thread waits until the record is true again.
#include "temp_files.h"

#include <atomic>
#include <cassert>
#include <cerrno>

#include "platform.h"

namespace {

std::atomic<bool> claimed[TEMP_SLOTS];      // the slot belongs to a file being made or kept
std::string name_of[TEMP_SLOTS];            // written by the slot's owner, before it publishes
std::atomic<const char*> live[TEMP_SLOTS];  // published: name_of[k], while the file exists
std::atomic<int> busy{0};                   // threads between a change and its record
std::atomic<bool> ending{false};            // the process is removing its files and ending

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

// A free slot, now the caller's, or -1 when all are taken.
int claim() {
  for (int k = 0; k < TEMP_SLOTS; ++k)
    if (!claimed[k].load(std::memory_order_relaxed) && !claimed[k].exchange(true)) return k;
  return -1;
}

void release(int k) {
  claimed[k].store(false);
}

extern "C" void on_signal(int sig) {
  temp_files_remove_all();
  os_end_by_signal(sig);
}

}  // namespace

std::FILE* temp_create(const std::string& path, TempFile& made) {
  const int k = claim();
  if (k < 0) {
    errno = EMFILE;
    return nullptr;
  }
  name_of[k] = path;
  enter();
  std::FILE* f = os_create_new(name_of[k].c_str());
  const int err = errno;
  if (f != nullptr) live[k].store(name_of[k].c_str());
  leave();
  if (f == nullptr) {
    release(k);
    errno = err;
    return nullptr;
  }
  made.slot = k;
  return f;
}

const std::string& temp_path(TempFile temp) {
  assert(0 <= temp.slot && temp.slot < TEMP_SLOTS && claimed[temp.slot].load());
  return name_of[temp.slot];
}

bool temp_replace(TempFile temp, const std::string& to) {
  const std::string& from = temp_path(temp);
  enter();
  const bool moved = os_replace(from.c_str(), to.c_str());
  const int err = errno;
  if (moved) live[temp.slot].store(nullptr);
  leave();
  if (!moved) {
    errno = err;
    return false;
  }
  release(temp.slot);
  return true;
}

void temp_remove(TempFile temp) {
  const std::string& path = temp_path(temp);
  enter();
  std::remove(path.c_str());
  live[temp.slot].store(nullptr);
  leave();
  release(temp.slot);
}

// Nothing but atomics and unlink.
void temp_files_remove_all() {
  ending.store(true);
  while (busy.load() != 0) {
  }
  for (auto& name : live)
    if (const char* p = name.load()) os_unlink_now(p);
}

void temp_files_catch_signals() {
  os_catch_signals(on_signal);
}
