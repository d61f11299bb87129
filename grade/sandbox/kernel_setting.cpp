// The test setting of the kernel's features, read strictly: an item the grader does not know, or
// a value out of range, stops the grading (a test that mistypes it would test the real kernel).
#include "kernel_setting.h"

#include <cstddef>

Error read_kernel_setting(const std::string& text, KernelSetting& out) {
  KernelSetting k;
  k.text = text;
  std::size_t at = 0;
  while (!text.empty() && at <= text.size()) {
    const std::size_t comma = text.find(',', at);
    const std::size_t end = comma == std::string::npos ? text.size() : comma;
    const std::string item = text.substr(at, end - at);
    const std::string where =
        std::string(kernel_setting_name) + ": bad item '" + item + "' at character " + std::to_string(at + 1);
    if (item.rfind("landlock=", 0) == 0) {
      const std::string n = item.substr(9);
      if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos)
        return where + " (landlock=N, N from 0 to 99)";
      k.landlock_abi = std::stoi(n);
    } else if (item == "userns=off") {
      k.user_namespaces = false;
    } else if (item == "userns=restricted") {
      k.userns_restricted = true;
    } else if (item == "pidns=off") {
      k.pid_namespaces = false;
    } else if (item == "seccomp=off") {
      k.seccomp = false;
    } else if (item == "trace=off") {
      k.tracing = false;
    } else if (item == "records=off") {
      k.task_records = false;
    } else {
      return where +
             " (landlock=N, userns=off, userns=restricted, pidns=off, seccomp=off, trace=off, records=off)";
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  out = k;
  return std::nullopt;
}
