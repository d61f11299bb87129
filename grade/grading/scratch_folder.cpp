// mkdtemp makes the folder private (0700); the mode asked for is set after. The real path is
// kept, as compilers that work in its subfolders report real paths.
#include "scratch_folder.h"

#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "printable.h"

ScratchFolder::ScratchFolder(ScratchFolder&& o) noexcept : path_(std::exchange(o.path_, std::string())) {}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& o) noexcept {
  if (this != &o) {
    ScratchFolder gone(std::move(*this));
    path_ = std::exchange(o.path_, std::string());
  }
  return *this;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

Error ScratchFolder::make(const std::string& parent, const std::string& name, mode_t mode,
                          const std::string& what) {
  assert(path_.empty());
  std::string folder = parent + "/" + name + "-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr)
    return "cannot make a folder for " + what + " in " + escaped(folder) + ": " + std::strerror(errno);
  chmod(folder.c_str(), mode);
  char* real = realpath(folder.c_str(), nullptr);
  path_ = real != nullptr ? real : folder;
  std::free(real);
  return std::nullopt;
}

std::string temp_parent() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
}
