// Tests of finding a cgroup v2 group of the user's own with the memory controller, from a
// mountinfo table and a cgroup list made in a temporary folder (the folder stands for the cgroup2
// mount, owned by the test's user).
#include "cgroup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support.h"

namespace {

// A mountinfo line of a cgroup2 file system mounted at `point`.
std::string cgroup2_at(const std::string& point) {
  return "36 25 0:31 / " + point + " rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw\n";
}

}  // namespace

// Found where the user's own group offers memory; not on a hybrid hierarchy (the cgroup2 mount
// under /unified, whose root group offers nothing), nor without the memory controller, nor where
// there is no cgroup2 mount or no "0::" line, nor where the group is not the user's to write.
TEST(DelegatedCgroup, OnlyAGroupOfTheUsersOwnWithMemory) {
  TempDir root;
  const std::string group = root.path + "/user.slice/user@1000.service";
  std::filesystem::create_directories(group);
  write_file(group + "/cgroup.controllers", "cpu memory pids\n");
  write_file(root.path + "/cgroup.controllers", "");
  const std::string mountinfo = root.path + "/mountinfo", self = root.path + "/cgroup";
  const std::string proc_mount = "22 1 0:5 / /proc rw,nosuid - proc proc rw\n";
  struct Row {
    const char* what;
    std::string mounts, cgroup, controllers;
    bool found;
  };
  const Row table[] = {
      {"delegated, with memory", proc_mount + cgroup2_at(root.path), "0::/user.slice/user@1000.service\n",
       "cpu memory pids\n", true},
      {"without the memory controller", cgroup2_at(root.path), "0::/user.slice/user@1000.service\n",
       "cpu pids\n", false},
      {"memory only as a longer name", cgroup2_at(root.path), "0::/user.slice/user@1000.service\n",
       "memoryx\n", false},
      {"a hybrid hierarchy's root group", cgroup2_at(root.path), "4:memory:/x\n0::/\n", "cpu memory pids\n",
       false},
      {"no cgroup2 mount", proc_mount, "0::/user.slice/user@1000.service\n", "cpu memory pids\n", false},
      {"no cgroup v2 line", cgroup2_at(root.path), "4:memory:/user.slice\n", "cpu memory pids\n", false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    write_file(mountinfo, row.mounts);
    write_file(self, row.cgroup);
    write_file(group + "/cgroup.controllers", row.controllers);
    EXPECT_EQ(delegated_memory_cgroup(mountinfo, self), row.found ? group : "");
  }
  // A group the user may not write is not delegated to it (as root every folder is writable).
  if (geteuid() != 0) {
    write_file(mountinfo, cgroup2_at(root.path));
    write_file(self, "0::/user.slice/user@1000.service\n");
    write_file(group + "/cgroup.controllers", "memory\n");
    chmod(group.c_str(), 0555);
    EXPECT_EQ(delegated_memory_cgroup(mountinfo, self), "");
    chmod(group.c_str(), 0755);
  }
}
