// What a run is charged, both ways: its peak and CPU time as the kernel's figures give them, beyond what
// the polls saw, each process once, and what it holds in sockets and on disk.
#include <linux/magic.h>
#include <signal.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "grade_fixture.h"

namespace e2e {

// Case 41's solution touches 72 MiB and gives it back while the grader is stopped: no poll sees
// that peak, the kernel's figures at its end do.
// Then again with a run that the grader stops (for time) after the spike: the kernel's figures
// of every process it had are still taken.
TEST_P(GradeBothWays, APeakOnlyTheKernelSawIsStillMLE) {
  struct Row {
    const char* mode;
    std::vector<std::string> limits;
    const char* word;
  };
  const Row table[] = {
      {"spike", {"--memory-limit", "64"}, "MLE"},
      {"spike-spin", {"--memory-limit", "1024", "--time-limit", "0.3"}, "TLE"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.mode);
    TempDir pids;
    const std::string folder = pids.path;
    std::vector<std::string> args = with(GetParam().options, row.limits);  // the marks are files
    args.insert(args.end(), {"--no-confine", "--dir", tiny_->path, solution, row.mode, pids.path});
    const RunResult r = run_program(grade, args, tiny_->path, {}, [folder](int pid) {
      while (!std::filesystem::exists(folder + "/ready"))
        usleep(1000);
      kill(pid, SIGSTOP);
      write_file(folder + "/go", "");
      while (!std::filesystem::exists(folder + "/done"))
        usleep(1000);
      kill(pid, SIGCONT);
    });
    EXPECT_EQ(r.status, 1);
    for (const Verdict& v : verdicts(r.out, "9 of 10 cases OK")) {
      EXPECT_EQ(v.word, v.t == 41 ? row.word : "OK");
      if (v.t == 41) {
        EXPECT_GT(v.mib, 72);
      }
    }
  }
}

// The same peak both ways of running, compared by the medians of the ten cases. A sleeper: the
// init of a namespace is a copy of the grader, and none of its memory is the solution's. A main
// process that ends while its 100 children hold 1 MiB each: without namespaces the children come
// to the grader, and each is counted once.
TEST_F(Grade, TheSamePeakBothWays) {
  if (!namespaces_) GTEST_SKIP() << "no PID namespace here";
  struct Row {
    const char* what;
    std::vector<std::string> args;    // PIDS: the folder of marks
    double within_mib, within_share;  // the medians may differ by the larger of these
    bool under_sanitizer;
  };
  const Row table[] = {
      // Under the sanitizer every new process starts as a copy of the grader, whose own memory
      // grows from case to case by an amount that depends on the machine's load.
      {"a sleeper", {"nap", "0.05"}, 0.5, 0, false},
      // Within 5% on an idle machine; a loaded one moves each by some MiB, and a child counted
      // twice would double the sum.
      {"a main process that ends before its children", {"fan-out", "PIDS"}, 0, 0.15, true},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
#ifdef __SANITIZE_ADDRESS__
    if (!row.under_sanitizer) continue;
#endif
    std::vector<double> peaks[2];
    for (int way = 0; way < 2; ++way) {
      TempDir pids;
      std::vector<std::string> args = modes[way].options;
      args.insert(args.end(), {"--dir", tiny_->path, "--memory-limit", "4096", solution});
      for (const std::string& a : row.args)
        args.push_back(a == "PIDS" ? pids.path : a);
      const RunResult r = run_program(grade, args, tiny_->path);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      for (const Verdict& v : verdicts(r.out, "10 of 10 cases OK"))
        peaks[way].push_back(v.mib);
      EXPECT_EQ(left_running(pids.path), std::vector<int>{});
    }
    for (std::vector<double>& p : peaks)
      std::sort(p.begin(), p.end());
    ASSERT_EQ(peaks[0].size(), 10u);
    ASSERT_EQ(peaks[1].size(), 10u);
    const double ns = peaks[0][5], groups = peaks[1][5];
    EXPECT_NEAR(groups, ns, std::max(row.within_mib, row.within_share * ns));
  }
}

// The kernel's own total at the end of a run counts, not only what the polls saw: a burn of
// 20 ms of CPU time ends between two polls, and every case is charged at least the 20 ms, both
// ways (the polls alone miss what it did after the last of them).
TEST_F(Grade, TheKernelsTotalAtTheEndCounts) {
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    TempDir out;
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = mode.options;
    args.insert(args.end(), {"--dir", tiny_->path, "-j", "2", "--report", report, solution, "burn", "0.02"});
    const RunResult r = run_program(grade, args, tiny_->path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    for (const auto& c : j["solutions"][0]["cases"])
      EXPECT_GE(c["cpu_seconds"].get<double>(), 0.02) << c["case"];
  }
}

namespace {

// The ways a run's exit figures are taken: the task records (as root) or the init's tracing in a
// namespace, the records in process groups, and the tracing in a namespace as root too.
struct FiguresWay {
  const char* name;
  std::vector<std::string> options;
  const char* setting;  // GRADE_CASE_TEST_KERNEL
};
const FiguresWay figures_ways[] = {{"a namespace", {}, ""},
                                   {"process groups", {"--no-namespace"}, ""},
                                   {"a namespace, traced", {}, "records=off"}};

}  // namespace

// Each process's CPU time is taken as it ends, by the kernel's task exit records (as root, in
// either way) or by the init's tracing (a namespace): 250 children of 4 ms each that the kernel
// reaps unseen (SIGCHLD ignored) are each charged, so every case is charged at least their 1 s.
// (Without either they are charged only as far as the polls saw them, as docs/grading.md says.)
TEST_F(Grade, ChildrenTheKernelReapsUnseenAreCharged) {
  for (const FiguresWay& row : figures_ways) {
    SCOPED_TRACE(row.name);
    const std::string setting = row.setting;
    const auto kernel = [setting] { setenv("GRADE_CASE_TEST_KERNEL", setting.c_str(), 1); };
    const nlohmann::json k = machine_record(grade, row.options, kernel);
    if (!k["exit_figures"].get<bool>()) {  // the README's open case, for this machine
      std::printf("%s: no exit figures here (%s)\n", row.name, k["exit_figures_by"].dump().c_str());
      continue;
    }
    TempDir out;
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"--quiet", "--dir", tiny_->path, "-j", "2", "--time-limit", "20", "--report",
                             report, solution, "ignored-children"});
    const RunResult r = run_program(grade, args, tiny_->path, kernel);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    EXPECT_EQ(j["confinement"]["exit_figures_by"], k["exit_figures_by"]);
    for (const auto& c : j["solutions"][0]["cases"])
      EXPECT_GE(c["cpu_seconds"].get<double>(), 1.0) << c["case"];
  }
}

// Each process is charged once however often its end is reported: a grandchild that burns 300 ms
// and whose zombie is then adopted (its end heard by the init as its tracer, then again as an
// orphan's) is charged its 300 ms once, in every way of taking the figures; twice would be 600 ms.
// What the rest of the run adds is the few milliseconds of two small processes.
TEST_F(Grade, AnEndReportedTwiceIsChargedOnce) {
  for (const FiguresWay& row : figures_ways) {
    SCOPED_TRACE(row.name);
    const std::string setting = row.setting;
    const auto kernel = [setting] { setenv("GRADE_CASE_TEST_KERNEL", setting.c_str(), 1); };
    const nlohmann::json k = machine_record(grade, row.options, kernel);
    if (row.setting[0] != '\0' && k["exit_figures_by"] != "tracing") {
      std::printf("%s: no tracing here (%s)\n", row.name, k["exit_figures_by"].dump().c_str());
      continue;
    }
    TempDir out;
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"--quiet", "--dir", tiny_->path, "--cases", ".41,.42", "-j", "2", "--time-limit",
                             "20", "--report", report, solution, "burnt-orphan", "300"});
    const RunResult r = run_program(grade, args, tiny_->path, kernel);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    EXPECT_EQ(j["confinement"]["exit_figures_by"], k["exit_figures_by"]);
    for (const auto& c : j["solutions"][0]["cases"]) {
      EXPECT_GE(c["cpu_seconds"].get<double>(), 0.3) << c["case"];
      EXPECT_LT(c["cpu_seconds"].get<double>(), 0.45) << c["case"];
    }
  }
}

// With the task exit records, a run's peak is its own since its exec: the copy of the grader it
// was forked from is not in it. A small C program that prints its own peak (VmHWM) as it ends is
// charged at most that and 1 MiB, in both ways: the kernel's resident counts are per-CPU sums,
// off by a few hundred KiB. The copy of this grader is 1.6 MiB, within that reach; the copy of a
// grader built with the sanitizers is 14 MiB, which its build of this test tells apart.
TEST_F(Grade, APeakIsTheProgramsOwnNotTheGradersCopy) {
  for (const std::vector<std::string>& way : {std::vector<std::string>{}, {"--no-namespace"}}) {
    SCOPED_TRACE(way.empty() ? "a namespace" : "process groups");
    if (machine_record(grade, way)["exit_figures_by"] != "task_records")
      GTEST_SKIP()
          << "no task exit records (not root): a peak holds the grader's copy, as docs/grading.md says";
    TempDir out;
    const std::string report = out.path + "/r.json";
    std::vector<std::string> args = way;
    args.insert(args.end(), {"--quiet", "--dir", tiny_->path, "--report", report, HONEST_C_EXE, "own-peak"});
    const RunResult r = run_program(grade, args, tiny_->path);
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(read_file(report));
    for (const auto& c : j["solutions"][0]["cases"]) {
      const long own_kib = std::atol(c["stderr"].get<std::string>().c_str());
      ASSERT_GT(own_kib, 0) << c;
      EXPECT_LE(c["peak_bytes"].get<long long>(), (own_kib + 1024) * 1024) << c["case"];
    }
  }
}

// What the kernel holds in a run's sockets is in its peak: eight processes of 4 MiB each that
// fill the socket pairs their open-file limit allows (some 100 MiB) are MLE at a 64 MiB limit on
// every case, in both ways. (The sum of what each pipe and socket may hold is checked in the
// tree's own tests.)
TEST_F(Grade, SocketBuffersCountInThePeak) {
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    std::vector<std::string> args = mode.options;
    args.insert(args.end(), {"--quiet", "--dir", tiny_->path, "-j", "5", "--time-limit", "2",
                             "--memory-limit", "64", solution, "hold-sockets"});
    const RunResult r = run_program(grade, args, tiny_->path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (const Verdict& v : verdicts(r.out, "0 of 10 cases OK"))
      EXPECT_EQ(v.word, "MLE") << v.detail;
  }
}

// The page tables a run's processes make are in its peak: a sparse read-only mapping read every
// 2 MiB holds some 512 MiB of page tables and nothing resident, MLE at a 64 MiB limit on every
// case, both ways; the same mapping read at eight places is OK.
TEST_F(Grade, PageTablesCountInThePeak) {
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    for (const char* what : {"page-tables", "sparse"}) {
      SCOPED_TRACE(what);
      const bool hog = std::string(what) == "page-tables";
      std::vector<std::string> args = mode.options;
      args.insert(args.end(), {"--quiet", "--dir", tiny_->path, "-j", "5", "--time-limit", "2",
                               "--memory-limit", "64", solution, what});
      const RunResult r = run_program(grade, args, tiny_->path);
      EXPECT_EQ(r.status, hog ? 1 : 0) << r.out << r.err;
      for (const Verdict& v : verdicts(r.out, hog ? "0 of 10 cases OK" : "10 of 10 cases OK"))
        EXPECT_EQ(v.word, hog ? "MLE" : "OK") << v.detail;
    }
  }
}

// Disk held past the end of standard output or error is output: unconfined (no filter refuses
// fallocate with KEEP_SIZE), 8 MiB held at a 1 MiB output limit is OLE on every case, both ways,
// where the output's file system allocates only what is written (tmpfs, ext2/3/4). A run that
// writes its answers only is OK, so the blocks an honest output holds are within the limit, also
// at a limit of 104 bytes, which its 3 bytes' block of 4 KiB is over.
TEST_F(Grade, DiskHeldPastTheOutputsEndIsOutput) {
  const char* tmp = std::getenv("TMPDIR");
  struct statfs fs {};
  ASSERT_EQ(statfs(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp", &fs), 0);
  if (fs.f_type != TMPFS_MAGIC && fs.f_type != EXT4_SUPER_MAGIC)
    GTEST_SKIP() << "the output's file system may preallocate: its blocks are not counted";
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    const std::pair<const char*, const char*> runs[] = {
        {"hold-disk", "1"}, {"hold-disk-stderr", "1"}, {"ok", "1"}, {"ok", "0.0001"}};
    for (const auto& [how, limit] : runs) {
      SCOPED_TRACE(std::string(how) + " at " + limit);
      std::vector<std::string> args = mode.options;
      args.insert(args.end(), {"--dir", tiny_->path, "--no-confine", "--output-limit", limit, solution, how});
      const RunResult r = run_program(grade, args, tiny_->path);
      const bool hold = std::string(how) != "ok";
      EXPECT_EQ(r.status, hold ? 1 : 0) << r.out << r.err;
      for (const Verdict& v : verdicts(r.out, hold ? "0 of 10 cases OK" : "10 of 10 cases OK"))
        EXPECT_EQ(v.word, hold ? "OLE" : "OK") << v.detail;
    }
  }
}

}  // namespace e2e
