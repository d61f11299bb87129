// The grader's own group is the "0::PATH" line of /proc/self/cgroup, under the mount point of the
// cgroup2 file system (the fifth field of its line in /proc/self/mountinfo: /sys/fs/cgroup, or
// /sys/fs/cgroup/unified on a hybrid hierarchy, which offers no controllers).
#include "cgroup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// Where the cgroup2 file system is mounted, or "".
std::string cgroup2_mount(const std::string& mountinfo) {
  std::ifstream in(mountinfo);
  for (std::string line; std::getline(in, line);) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
    std::istringstream fields(line.substr(0, dash));
    std::string id, parent, dev, root, point;
    if (fields >> id >> parent >> dev >> root >> point) return point;
  }
  return "";
}

}  // namespace

std::string delegated_memory_cgroup() {
  return delegated_memory_cgroup("/proc/self/mountinfo", "/proc/self/cgroup");
}

std::string delegated_memory_cgroup(const std::string& mountinfo, const std::string& self_cgroup) {
  const std::string mount = cgroup2_mount(mountinfo);
  if (mount.empty()) return "";
  std::ifstream self(self_cgroup);
  std::string group;
  for (std::string line; std::getline(self, line);)
    if (line.rfind("0::", 0) == 0) group = line.substr(3);
  if (group.empty()) return "";
  const std::string folder = mount + (group == "/" ? "" : group);
  std::ifstream controllers(folder + "/cgroup.controllers");
  std::string word;
  bool memory = false;
  while (controllers >> word)
    memory = memory || word == "memory";
  struct stat info {};
  if (!memory || stat(folder.c_str(), &info) != 0 || info.st_uid != geteuid() ||
      access(folder.c_str(), W_OK) != 0)
    return "";
  return folder;
}
