// A tool's step: a program the grader runs beside the solutions (a compiler, strip, a coverage
// run, gcov), started as a solution is (launch.h: default signals, an empty mask, no core files,
// every limit's hard limit its soft one) in a session and process group of its own, dying with
// the grader. It has ended when its first process has ended (seen without reaping it, so that its
// group id cannot be reused) or when it is over its wall time; then its whole group is killed and
// every process of it the grader may reap is reaped. Its end is decoded here, once, into a
// StepEnd. Cost of a poll: one waitid.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child.h"
#include "confine.h"
#include "launch.h"
#include "results.h"

struct StepSettings {
  std::vector<std::string> argv;         // the tool's path first
  std::string folder;                    // its working folder
  int in = -1, out = -1, err = -1;       // its descriptors 0, 1 and 2: the caller's, open until the start
  std::vector<std::string> env;          // its whole environment, "NAME=VALUE" each
  const Confinement* confine = nullptr;  // applied before its exec; nullptr: not confined
  double cpu = 60;                       // seconds of CPU time of each of its processes (RLIMIT_CPU)
  bool cpu_warns = false;                // SIGXCPU at `cpu`, SIGKILL a second later; else SIGKILL at `cpu`
  double wall = 120;                     // seconds from its start to its end
  long long address_space = 0;           // bytes, RLIMIT_AS of each process (0: the grader's)
  long long file_size = 0;               // bytes, RLIMIT_FSIZE (0: the grader's)
  uid_t uid = static_cast<uid_t>(-1);    // as root: a user of its own (its group the same number)
};

// How a step ended.
enum class StepEndKind {
  exited,        // its first process exited: `code` is its status
  killed,        // its first process was killed by signal `code`
  over_wall,     // still going at its wall time: ended by the grader
  stopped,       // ended by the grader before its end (an ending signal, a grading abandoned)
  cannot_start,  // its program could not be exec'd: `code` is the errno
};

struct StepEnd {
  StepEndKind kind = StepEndKind::stopped;
  int code = 0;
  double wall = 0;  // seconds from its start to its end
  // Whether it exited with status 0 within its limits.
  bool ok() const { return kind == StepEndKind::exited && code == 0; }
};

// The end in words: "exit status 1", "killed by Segmentation fault", "over its wall time of 3 s",
// "stopped", "cannot start gcov: No such file or directory" (`tool.argv[0]` named).
std::string describe_end(const StepEnd& e, const StepSettings& tool);

class StepChild final : public Child {
 public:
  // Starts s. An Error is the grader's own fault (a pipe, a fork, the child's set-up it made):
  // then nothing of it is left running. A program that cannot be exec'd is a step that has
  // ended at once, as cannot_start.
  [[nodiscard]] static Error start(const StepSettings& s, std::unique_ptr<StepChild>& out);
  ~StepChild() override;

  bool poll(bool measuring) override;
  void stop() override;
  // Its end; valid once poll has returned true.
  const StepEnd& end() const { return end_; }
  const StepSettings& tool() const { return settings_; }
  // Its first process (also its group), until it is reaped; -1 after.
  pid_t pid() const { return pid_; }

 private:
  explicit StepChild(const StepSettings& s) : settings_(s) {}
  void end_group();  // kills its group, reaps its first process (its wait status kept) and the rest

  StepSettings settings_;
  pid_t pid_ = -1;  // also its session and group; -1 once reaped
  int ws_ = 0;
  bool done_ = false;
  bool stopped_ = false;
  std::optional<Failure> failed_;  // what stopped it before its exec
  std::chrono::steady_clock::time_point start_;
  StepEnd end_;
};
