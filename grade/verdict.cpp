// No system calls: everything comes from the Figures and the Diff, so the policy is tested as a
// table.
#include "verdict.h"

#include <csignal>
#include <cstdio>
#include <cstring>

Verdict judge_run(const Figures& r, const Limits& lim) {
  char buf[160];
  // The CPU time backstop the grader sets (SIGXCPU, then SIGKILL) ends a process only past the
  // limit, which the figures then show; a SIGXCPU under the limit is the solution's own doing.
  if (r.stop == Stop::time || r.cpu > lim.seconds || r.wall > lim.wall()) {
    std::snprintf(buf, sizeof buf, "CPU %.2f s, wall %.2f s, limit %.2f s", r.cpu, r.wall, lim.seconds);
    return {Word::tle, buf};
  }
  if (r.stop == Stop::memory || r.peak > lim.memory) {
    std::snprintf(buf, sizeof buf, "over %g MiB", static_cast<double>(lim.memory) / 1048576.0);
    return {Word::mle, buf};
  }
  if (r.stop == Stop::output || r.size > lim.output) {
    std::snprintf(buf, sizeof buf, "over %g MiB", static_cast<double>(lim.output) / 1048576.0);
    return {Word::ole, buf};
  }
  if (r.stop == Stop::processes)
    return {Word::re, "more than " + std::to_string(lim.processes) + " processes at once"};
  if (!r.exited)
    return {Word::re, "killed by signal " + std::to_string(r.code) + " (" + signal_name(r.code) + ")"};
  if (r.code != 0) return {Word::re, "exit status " + std::to_string(r.code)};
  return {};
}

Verdict judge_output(const Diff& d) {
  if (d.failed) return {Word::fail, describe(d)};
  if (d.same) return {Word::ok, ""};
  return {Word::wa, describe(d)};
}

std::string signal_name(int sig) {
  const char* name = strsignal(sig);
  return name != nullptr ? name : "unknown signal";
}
