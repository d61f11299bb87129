// Timings of the run's stages on case 41 (each from the random sequence's start, on one
// CaseState), of a whole ten-case run on one thread, of verify_case's check of a pair, and of
// grade_case's handling of one case against the bare run of the same trivial solution, all in a
// temporary folder; the answering also reports its work on case 41: positions passed over (moves;
// 2,800,561 in the block order of width 550) and tree nodes visited (steps).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "answers.h"
#include "case_run.h"
#include "case_state.h"
#include "cases.h"
#include "check_case.h"
#include "compare.h"
#include "confine.h"
#include "out_file.h"
#include "runner.h"

namespace {

// Every benchmark works in one temporary folder, made on first use and removed at exit.
void enter_scratch_folder() {
  static std::string dir;
  if (!dir.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "test_case5-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
    throw std::runtime_error("cannot make a scratch folder");
  dir = pattern;
  std::atexit([] { std::filesystem::remove_all(dir); });
}

void check(bool ok, benchmark::State& state) {
  if (!ok) state.SkipWithError("cannot write in the scratch folder");
}

// The one case state, draws and output file of the stage benchmarks, made on first use.
CaseState& case_state() {
  static const std::unique_ptr<CaseState> state = std::make_unique<CaseState>();
  return *state;
}

OutFile& out_file() {
  static const std::unique_ptr<OutFile> out = std::make_unique<OutFile>();
  return *out;
}

// The draws with the random sequence back at its start, as a run's first case finds them (the
// word set is emptied by each draw).
CaseDraws& fresh_draws() {
  static const std::unique_ptr<CaseDraws> draws = std::make_unique<CaseDraws>();
  draws->rand = CrtRand();
  return *draws;
}

// Case 41 drawn and written, as a run's first case is.
bool make_case_41(CaseState& c) {
  return make_input(c, fresh_draws(), 41, "", out_file());
}

// The ten cases' files in the scratch folder, made once by a run on one thread.
void make_cases_once() {
  static bool made = false;
  if (made) return;
  const auto run = std::make_unique<CaseRun>("");
  if (!run->make_all(1)) throw std::runtime_error(run->failure_message());
  made = true;
}

void BM_DrawAndWriteInput(benchmark::State& state) {
  enter_scratch_folder();
  for (auto _ : state)
    check(make_case_41(case_state()), state);
}

// The part of a case that a run's threads take in turn: the reset and the draws, no file.
void BM_DrawCase(benchmark::State& state) {
  for (auto _ : state)
    draw_input(case_state(), fresh_draws());
}

void BM_AnswerQueries(benchmark::State& state) {
  enter_scratch_folder();
  CaseState& c = case_state();
  long long moves = 0, steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    check(make_case_41(c), state);
    state.ResumeTiming();
    answer_queries(c, StopToken());
    moves += c.tree.window_moves();  // the tree's counters start at 0 with each case
    steps += c.tree.steps();
  }
  state.counters["moves"] =
      benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kAvgIterations);
  state.counters["steps"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}

void BM_WriteAnswerFile(benchmark::State& state) {
  enter_scratch_folder();
  CaseState& c = case_state();
  OutFile& out = out_file();
  check(make_case_41(c), state);
  answer_queries(c, StopToken());
  for (auto _ : state) {
    check(out.open("", ".41.out"), state);
    write_answers(c, out);
    check(out.close(), state);
  }
}

// The ten cases as `test_case5 -j 1` makes them.
void BM_WholeRun(benchmark::State& state) {
  enter_scratch_folder();
  for (auto _ : state)
    check(std::make_unique<CaseRun>("")->make_all(1), state);
}

// verify_case's check of one pair: the strict read of .41.in, the recount, the compare.
void BM_VerifyPair(benchmark::State& state) {
  enter_scratch_folder();
  make_cases_once();
  for (auto _ : state) {
    const Problem p = verify_pair(".41.in", ".41.in", ".41.out", ".41.out");
    if (p.status != 0) state.SkipWithError(p.text.c_str());
  }
}

// The trivial solution: cat, run on a case whose input is its answer file, so it copies the answer.
void make_copy_case() {
  static bool made = false;
  if (made) return;
  make_cases_once();
  std::filesystem::copy_file(".41.out", "copy.in", std::filesystem::copy_options::overwrite_existing);
  made = true;
}

// grade_case's work for one case: start with limits, step until it ends, compare; in a PID
// namespace of its own or in a process group; confined (Landlock, seccomp, and as root a user of
// its own per run) or not.
void BM_GradeOneCase(benchmark::State& state, bool namespaces, bool confined) {
  enter_scratch_folder();
  make_copy_case();
  // One runner at a time: a sandbox sets process-wide state (the subreaper flag, the held
  // signals), so the one of another way is ended before the next is built.
  static std::unique_ptr<Runner> runner;
  static int built = -1;  // which of the four the runner's sandbox is
  const int key = (namespaces ? 2 : 0) + (confined ? 1 : 0);
  if (built != key) {
    runner.reset();
    runner = std::make_unique<Runner>(1);
    SandboxWish wish;
    wish.namespaces = namespaces;
    wish.confine = confined;
    wish.env = run_environment({});
    wish.run_users = confined && geteuid() == 0;  // as grade_case does as root
    if (const Error e = runner->prepare(wish)) {
      state.SkipWithError(e->c_str());
      runner.reset();
      built = -1;
      return;
    }
    built = key;
  }
  if (namespaces && runner->sandbox().way() != Way::pid_namespace) {
    state.SkipWithError("no PID namespace here");
    return;
  }
  const Limits lim;
  const Program cat{"/bin/cat", {"cat"}};
  const int want = open(".41.out", O_RDONLY | O_CLOEXEC);
  for (auto _ : state) {
    GroupRuns groups;
    const std::unique_ptr<Run> r = Run::make(runner->sandbox(), groups);
    const int in = open("copy.in", O_RDONLY | O_CLOEXEC);
    if (const Error e = r->start(41, cat, in, lim)) state.SkipWithError(e->c_str());
    while (!r->poll(true))
      runner->supervisor().await(5);
    const int out = r->take_output();
    const Comparison c = compare_files(out, want);
    if (c.fault || c.diff) state.SkipWithError("cat's copy differs");
    close(out);
  }
  close(want);
}

// The same solution started and waited for directly, with no limits, polls or comparison.
void BM_BareRunOfTheSameSolution(benchmark::State& state) {
  enter_scratch_folder();
  make_copy_case();
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (!std::freopen("copy.in", "rb", stdin) || !std::freopen("got.out", "wb", stdout)) _exit(126);
      execl("/bin/cat", "cat", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

}  // namespace

BENCHMARK(BM_DrawAndWriteInput)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAnswerFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyPair)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GradeOneCase, process_group, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GradeOneCase, process_group_confined, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GradeOneCase, namespace, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GradeOneCase, namespace_confined, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRunOfTheSameSolution)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
