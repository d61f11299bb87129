// The system calls a confined run may make: one allowlist, a table of groups (memory, open files,
// waiting, pipes, time, threads, the process itself, its own limits and scheduling, terminal
// queries), each with why a solution needs it and the argument rules of calls that do two
// things. Every other call fails with EPERM, so the program's own error path runs (clone3, whose
// flags a filter cannot read, with ENOSYS, so that the C library falls back to clone). Cost:
// building is one libseccomp compile of about 200 rules, once per grading; the filter then costs
// each system call a binary search of the allowed numbers in the kernel.
#pragma once

#include <linux/filter.h>

#include <string>
#include <vector>

// The allowlist as BPF, ready for seccomp(SECCOMP_SET_MODE_FILTER). `own_namespace`: runs have a
// PID namespace of their own, where a new session or process group stays inside the run. `build`:
// for a compiler's run, with the groups a build alone needs. False (and filter empty) when
// libseccomp cannot build it.
bool build_allowlist(bool own_namespace, std::vector<sock_filter>& filter, bool build = false);

// The names of the allowlist's groups, in table order, for the report.
std::vector<std::string> allowlist_groups(bool own_namespace, bool build = false);
