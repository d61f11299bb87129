// OutFile over a C stream opened in text mode (so line ends are the platform's own), with the
// first error remembered and reported at close; its temporary file sits in the process's record
// (temp_files.h) from its creation until it is renamed or removed.
#include "out_file.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "platform.h"

std::string out_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return os_is_separator(folder.back()) ? folder + name : folder + "/" + name;
}

bool OutFile::open(const std::string& folder, const std::string& name) {
  order_ = nullptr;
  seq_ = 0;
  return start(folder, name);
}

bool OutFile::open(const std::string& folder, const std::string& name, RenameOrder& order, int k) {
  assert(0 <= k && k < OUT_RUN_FILES);
  order_ = &order;
  seq_ = k;
  return start(folder, name);
}

bool OutFile::start(const std::string& folder, const std::string& name) {
  assert(file_ == nullptr && !name.empty());
  errno_ = 0;
  len_ = 0;
  path_ = out_path(folder, name);
  folder_ = folder.empty() ? "." : folder;
  file_ = create_temp();
  if (file_ == nullptr) {
    fail(errno);
    return false;
  }
  return true;
}

// Creates the temporary file exclusively, so an existing file is never reused or removed.
std::FILE* OutFile::create_temp() {
  const std::string stem = path_ + ".tmp" + std::to_string(os_pid()) + "-";
  for (int k = 0; k < 100; ++k) {
    std::FILE* f = temp_create(stem + std::to_string(k), temp_);
    if (f != nullptr || errno != EEXIST) return f;
  }
  errno = EEXIST;
  return nullptr;
}

// The first failure of the file; a file of a run fails the run at once, so that the threads on
// later files stop.
void OutFile::fail(int err) {
  if (errno_ != 0) return;
  errno_ = err != 0 ? err : EIO;
  if (order_ != nullptr && err != ECANCELED) order_->fail(seq_, path_, errno_);
}

void OutFile::flush() {
  if (len_ != 0 && errno_ == 0) {
    if (stopped())
      fail(ECANCELED);
    else if (std::fwrite(buf_, 1, len_, file_) != len_)
      fail(errno);
  }
  len_ = 0;
}

void OutFile::put_str(const std::string& s) {
  assert(file_ != nullptr);
  if (OUT_BUFFER - len_ < s.size()) flush();
  if (s.size() > OUT_BUFFER) {
    if (errno_ == 0 && std::fwrite(s.data(), 1, s.size(), file_) != s.size()) fail(errno);
    return;
  }
  std::memcpy(buf_ + len_, s.data(), s.size());
  len_ += s.size();
}

void OutFile::put_int(int v) {
  assert(file_ != nullptr);
  if (OUT_BUFFER - len_ < 11) flush();  // the widest int, "-2147483648", is 11 bytes
  assert(len_ + 11 <= OUT_BUFFER);
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  if (v < 0) buf_[len_++] = '-';
  char digits[10];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (k > 0)
    buf_[len_++] = digits[--k];
}

bool OutFile::close() {
  assert(file_ != nullptr);
  flush();
  if (std::fflush(file_) != 0) fail(errno);
  if (std::ferror(file_) != 0) fail(EIO);
  if (errno_ == 0 && stopped()) fail(ECANCELED);
  if (errno_ == 0 && !os_sync(file_)) fail(errno);
  if (std::fclose(file_) != 0) fail(errno);
  file_ = nullptr;
  if (errno_ != 0) {
    temp_remove(temp_);  // a failure of a run's file is recorded already
    return false;
  }
  if (order_ != nullptr) return order_->hand_over(seq_, temp_, path_, folder_);
  return place();
}

// Renames a file of its own into place and syncs its folder.
bool OutFile::place() {
  if (!temp_replace(temp_, path_)) {
    fail(errno);
    temp_remove(temp_);
    return false;
  }
  if (!os_sync_folder(folder_)) fail(errno);
  return errno_ == 0;
}

void OutFile::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  temp_remove(temp_);
}
