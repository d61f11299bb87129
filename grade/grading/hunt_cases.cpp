// A new case is written as the generator writes its files: under a temporary name, synced,
// verified, renamed into place, and the folder synced.
#include "hunt_cases.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "case_names.h"
#include "check_case.h"
#include "fresh_file.h"
#include "printable.h"

namespace {

// The largest case number with a file in dir (0 for none, or no folder).
int largest_case(const std::string& dir) {
  int top = 0;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return 0;
  while (const dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (name[0] != '.' || name[1] < '1' || name[1] > '9') continue;
    char* end = nullptr;
    const long n = std::strtol(name + 1, &end, 10);
    if ((std::strcmp(end, ".in") == 0 || std::strcmp(end, ".out") == 0) && n < 1000000000)
      top = std::max(top, static_cast<int>(n));
  }
  closedir(d);
  return top;
}

// Makes `into` with its missing parents; an existing folder is fine.
Error make_folder(const std::string& into) {
  std::error_code ec;
  std::filesystem::create_directories(into, ec);
  struct stat st {};
  if (stat(into.c_str(), &st) != 0)
    return "cannot write the hunt's cases into " + escaped(into) + ": " +
           (ec ? ec.message() : std::string(std::strerror(errno)));
  if (!S_ISDIR(st.st_mode)) return "cannot write the hunt's cases into " + escaped(into) + ": not a folder";
  return std::nullopt;
}

// Writes c as case `number` of into, verified first: each file under a fresh name of its own
// (O_EXCL | O_NOFOLLOW, so a link planted at any name is never written through), checked there,
// then renamed onto its case's name.
Error write_one(const std::string& into, int number, const HuntCase& c) {
  const std::string in = cases::input(into, number), ans = cases::answer(into, number);
  FreshFile fin, fans;
  for (auto [file, path, text] : {std::tuple{&fin, &in, &c.input}, std::tuple{&fans, &ans, &c.answer}}) {
    if (Error e = file->open(*path, 0644)) return e;
    if (Error e = file->write(*text)) return e;
  }
  const Problem p = verify_pair(fin.temp(), in, fans.temp(), ans);
  if (p.status != 0)  // the recount's own answers: never, unless the drawing is wrong
    return "the hunt's case " + cases::label(number) + " does not verify: " + p.text;
  if (Error e = fin.commit()) return e;
  return fans.commit();
}

}  // namespace

bool write_synced(const std::string& path, const std::string& text) {
  // Only into the hunt's own folder (0700, made fresh), where each batch rewrites its cases.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t k = write(fd, text.data() + done, text.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      const int err = errno;
      close(fd);
      errno = err;
      return false;
    }
    done += static_cast<std::size_t>(k);
  }
  const bool ok = fsync(fd) == 0;
  const int err = errno;
  close(fd);
  errno = err;
  return ok;
}

Error check_hunt_folder(const std::string& into) {
  const std::string what = "cannot write the hunt's cases into " + escaped(into) + ": ";
  // The folder itself, else the nearest folder above it that exists: the one it is made in.
  std::filesystem::path at = into;
  struct stat st {};
  while (stat(at.c_str(), &st) != 0) {
    if (errno != ENOENT || !at.has_relative_path()) return what + std::strerror(errno);
    at = at.parent_path().empty() ? "." : at.parent_path();
    if (at == ".") {
      if (stat(".", &st) != 0) return what + std::strerror(errno);
      break;
    }
  }
  if (!S_ISDIR(st.st_mode)) return what + "not a folder";
  if (access(at.c_str(), W_OK | X_OK) != 0) return what + std::strerror(errno);
  // A folder another user can write is not trusted: the verified case could be swapped after.
  if (const std::optional<std::string> why = why_folder_not_safe(at))
    return what + "not safe to write in (" + *why + ")";
  return std::nullopt;
}

Error write_hunt_cases(const std::string& into, const std::string& cases_dir, HuntRecord& out) {
  if (Error e = make_folder(into)) return e;
  int next = std::max({cases::last, largest_case(into), largest_case(cases_dir)}) + 1;
  for (const int k : out.fewest) {
    HuntCase& c = out.cases[static_cast<std::size_t>(k)];
    if (Error e = write_one(into, next, c)) return e;
    c.written = next++;
  }
  const int fd = open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  const int err = errno;
  if (fd >= 0) close(fd);
  if (!synced) return "cannot sync " + escaped(into) + ": " + std::strerror(err);
  out.into = into;
  return std::nullopt;
}
