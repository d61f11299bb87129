// Whether this user has a cgroup v2 subtree of its own with the memory controller, as systemd
// delegates one to a desktop user's session or service: where it has, the kernel could hold a
// run's memory exactly (memory.max of a child group per run), which no scheduling of the polls
// guarantees on a loaded machine. Cost: a read of /proc/self/cgroup and /proc/self/mountinfo
// and of one cgroup.controllers file.
#pragma once

#include <string>

// The folder of the grader's own cgroup v2 group when this user owns it and may write it and it
// offers the memory controller; else "" (a hybrid or v1 hierarchy, a group owned by root).
std::string delegated_memory_cgroup();
// The same from the given files: a mountinfo table and a process's cgroup list.
std::string delegated_memory_cgroup(const std::string& mountinfo, const std::string& self_cgroup);
