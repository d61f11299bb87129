// No system calls: everything comes from the Figures and the Comparison, so the policy is tested as a
// table. Under a package's rules the format's four verdicts only: a run over the memory limit is
// RTE (the format says so), and a flood of output or of processes TLE, as the format's tools judge
// one (they let it go on until its time is up); each keeps the finer verdict in its detail.
#include "verdict.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "printable.h"

namespace {

// A flood of output, or of processes, under a package's rules: the format has no such limits, and
// its tools let such a run go on until its time is up, so it is a run over time.
bool package_flood(const Figures& r, const Limits& lim) {
  return lim.rules == VerdictRules::package &&
         (r.stop == Stop::output || r.size > lim.output || r.stop == Stop::processes);
}

}  // namespace

bool over_time(const Figures& r, const Limits& lim) {
  return r.stop == Stop::time || r.cpu > lim.seconds || r.wall > lim.wall() || package_flood(r, lim);
}

Judgement judge_run(const Figures& r, const Limits& lim) {
  if (r.init_lost)  // nothing the figures say can be trusted
    return {Verdict::fail,
            "the run's init ended without the solution's end (" +
                (r.exited ? "exit status " + std::to_string(r.code) : "signal " + std::to_string(r.code)) +
                ")"};
  if (package_flood(r, lim))
    return {Verdict::tle, r.stop == Stop::processes
                              ? "more than " + std::to_string(lim.processes) + " processes at once"
                              : formatted("OLE, over %g MiB", static_cast<double>(lim.output) / 1048576.0)};
  // The CPU time backstop the grader sets (SIGXCPU, then SIGKILL) ends a process only past the
  // limit, which the figures then show; a SIGXCPU under the limit is the solution's own doing.
  if (over_time(r, lim))
    return {Verdict::tle, formatted("CPU %.2f s, wall %.2f s, limit %.2f s", r.cpu, r.wall, lim.seconds)};
  const bool package = lim.rules == VerdictRules::package;
  if (r.stop == Stop::memory || r.peak > lim.memory) {
    const std::string over = formatted("over %g MiB", static_cast<double>(lim.memory) / 1048576.0);
    return package ? Judgement{Verdict::re, "MLE, " + over} : Judgement{Verdict::mle, over};
  }
  if (r.stop == Stop::output || r.size > lim.output)
    return {Verdict::ole, formatted("over %g MiB", static_cast<double>(lim.output) / 1048576.0)};
  if (r.stop == Stop::processes)
    return {Verdict::re, "more than " + std::to_string(lim.processes) + " processes at once"};
  if (!r.exited)
    return {Verdict::re, "killed by signal " + std::to_string(r.code) + " (" + signal_name(r.code) + ")"};
  if (r.code != 0) return {Verdict::re, "exit status " + std::to_string(r.code)};
  return {};
}

Judgement judge_case(const CaseResult& c, const Limits& lim) {
  if (c.output && c.output->verdict == Verdict::fail) return *c.output;  // the grader's, whatever ran
  Judgement j = judge_run(c.figures, lim);
  if (j.verdict == Verdict::re && !c.stderr_first.empty()) j.detail += ": " + c.stderr_first;
  if (j.verdict == Verdict::none && c.output) j = *c.output;
  // Never a silent undercount: the line says when its CPU time is only what the polls saw.
  if (j.verdict != Verdict::fail && j.verdict != Verdict::none)
    for (const auto& [flag, text] :
         {std::pair{c.figures.cpu_short, CPU_SHORT_DETAIL}, {c.figures.cpu_over, CPU_OVER_DETAIL}})
      if (flag) j.detail += std::string(j.detail.empty() ? "" : "; ") + text;
  return j;
}

Judgement judge_output(const Comparison& c) {
  if (c.fault) return {Verdict::fail, *c.fault};
  if (!c.diff) return {Verdict::ok, ""};
  return {Verdict::wa, describe(*c.diff)};
}
