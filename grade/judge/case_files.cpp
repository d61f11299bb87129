// Each case file is opened as a file of the cases' folder (open_outside): a link out of it, a
// /proc file, a FIFO or a device is refused by name, and a link between two files of the folder
// is followed. The descriptor is what a run is given (its input) or what its output is compared
// with (the answer), so what was checked is what is used.
#include "case_files.h"

#include <unistd.h>

#include "case_names.h"
#include "outside_file.h"

Error open_case_file(const std::string& path, const std::string& what, int& fd) {
  const OutsideFile f = open_outside_path(path, OUTSIDE_UNBOUNDED);
  fd = f.fd;
  if (f.ok()) return std::nullopt;
  return "cannot read " + what + ": " + (f.refused == Refused::folder ? "not a regular file" : f.why);
}

Error check_case_files(const std::string& dir, const std::vector<int>& numbers) {
  for (const int t : numbers) {
    for (const std::string& p : {cases::input(dir, t), cases::answer(dir, t)}) {
      int fd = -1;
      if (const Error e = open_case_file(p, p, fd)) return e;
      close(fd);
    }
  }
  return std::nullopt;
}
