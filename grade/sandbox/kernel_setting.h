// What the grader takes from the kernel it runs on. On a real grading, everything the kernel
// gives: each feature is probed. A test can make the grader see a poorer kernel (or a newer
// Landlock) than this one through GRADE_CASE_TEST_KERNEL, so one machine tests the rows of
// behaviour of many kernels; the setting only takes away (or pretends a newer ABI, of which the
// grader still uses only the rights it knows), and the report names it. Cost: reading is one
// pass over the variable's text.
#pragma once

#include <string>

#include "results.h"

// The variable's name, also what a note gives as the reason a feature is missing.
inline constexpr char kernel_setting_name[] = "GRADE_CASE_TEST_KERNEL";

struct KernelSetting {
  int landlock_abi = -1;           // -1: the kernel's own; 0: none; N: as if the kernel's ABI were N
  bool user_namespaces = true;     // false: CLONE_NEWUSER refused
  bool userns_restricted = false;  // true: a user namespace is made but refuses its uid map
  bool pid_namespaces = true;      // false: CLONE_NEWPID refused
  bool seccomp = true;             // false: no filter can be loaded
  bool tracing = true;             // false: an init may not trace its run's processes
  bool task_records = true;        // false: no task exit records (taskstats) can be heard
  std::string text;                // the setting as given; "" on a real grading
};

// Reads a setting "ITEM[,ITEM]..." with the items landlock=N (0 to 99), userns=off,
// userns=restricted (as where unprivileged user namespaces are restricted: Ubuntu's AppArmor
// default), pidns=off, seccomp=off, trace=off and records=off; "" is no setting. An error names
// the item and where it starts.
[[nodiscard]] Error read_kernel_setting(const std::string& text, KernelSetting& out);
