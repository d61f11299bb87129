// Kernel memory a run can make outside its peak, bounded by the run's limits: POSIX timers and
// queued real-time signals are held to RLIMIT_SIGPENDING, so a run that makes more than the bound
// is refused them (RE here: the fixture exits 3 when it could not make them all); its honest twin,
// a program with hundreds of timers made by a pool of threads, or a short queue of signals, is OK.
// Both ways of running.
#include <string>
#include <vector>

#include "grade_fixture.h"
#include "launch.h"

namespace e2e {

TEST_F(Grade, TimersAndQueuedSignalsAreBounded) {
  struct Row {
    const char* mode;
    std::string value;
    bool bounded;  // more than the limit asked for: refused
  };
  const Row rows[] = {
      {"timers", "500", false},
      {"timers", std::to_string(RUN_SIGNALS_QUEUED * 5), true},
      {"queue-signals", "100", false},
      {"queue-signals", std::to_string(RUN_SIGNALS_QUEUED * 5), true},
  };
  for (const Mode& mode : modes) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(mode.name) + ": " + row.mode + " " + row.value);
      const RunResult r = run_program(
          grade,
          with(mode.options, {"--quiet", "--dir", tiny_->path, "-j", "5", solution, row.mode, row.value}),
          tiny_->path);
      EXPECT_EQ(r.status, row.bounded ? 1 : 0) << r.out << r.err;
      for (const Verdict& v : verdicts(r.out, row.bounded ? "0 of 10 cases OK" : "10 of 10 cases OK"))
        EXPECT_EQ(v.word, row.bounded ? "RE" : "OK") << v.detail;
    }
  }
}

}  // namespace e2e

namespace e2e {

// The records of a run's mappings are in its peak, as its page tables are: eight processes of
// 64,001 mappings each (32,000 pages made readable in a range of none; some 160 MiB of the
// kernel's, nothing resident) are MLE at a 64 MiB limit on every case, both ways; eight of 2,001
// each are OK.
TEST_F(Grade, MappingsCountInThePeak) {
  for (const Mode& mode : modes) {
    for (const auto& [what, value] : {std::pair{"hold-mappings", "32000"}, std::pair{"mappings", "1000"}}) {
      SCOPED_TRACE(std::string(mode.name) + ": " + what);
      const bool hog = std::string(what) == "hold-mappings";
      const RunResult r =
          run_program(grade,
                      with(mode.options, {"--quiet", "--dir", tiny_->path, "-j", "5", "--time-limit", "5",
                                          "--memory-limit", "64", solution, what, value}),
                      tiny_->path);
      EXPECT_EQ(r.status, hog ? 1 : 0) << r.out << r.err;
      for (const Verdict& v : verdicts(r.out, hog ? "0 of 10 cases OK" : "10 of 10 cases OK"))
        EXPECT_EQ(v.word, hog ? "MLE" : "OK") << v.detail;
    }
  }
}

}  // namespace e2e
