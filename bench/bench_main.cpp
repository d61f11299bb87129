// Timings of the run's stages on case 41 (each from the random sequence's start), of a whole
// ten-case run, of verify_case's check of a pair, and of grade_case's handling of one case
// against the bare run of the same trivial solution, all in a temporary folder; the answering
// also reports its work per case: positions passed over (moves) and tree nodes visited (steps).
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
#include "cases.h"
#include "check_case.h"
#include "compare.h"
#include "confine.h"
#include "crt_rand.h"
#include "freq_tree.h"
#include "out_file.h"
#include "runner.h"
#include "state.h"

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

void BM_DrawAndWriteInput(benchmark::State& state) {
  enter_scratch_folder();
  for (auto _ : state) {
    crt_rand_restart();
    check(make_input(41, ""), state);
  }
}

// The part of a case that a run's threads take in turn: the reset and the draws, no file.
void BM_DrawCase(benchmark::State& state) {
  for (auto _ : state) {
    crt_rand_restart();
    draw_input();
  }
}

void BM_AnswerQueries(benchmark::State& state) {
  enter_scratch_folder();
  long long moves = 0, steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    crt_rand_restart();
    check(make_input(41, ""), state);
    const long long moves0 = win_moves, steps0 = tree_steps;
    state.ResumeTiming();
    answer_queries();
    moves += win_moves - moves0;
    steps += tree_steps - steps0;
  }
  state.counters["moves"] =
      benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kAvgIterations);
  state.counters["steps"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}

void BM_WriteAnswerFile(benchmark::State& state) {
  enter_scratch_folder();
  crt_rand_restart();
  check(make_input(41, ""), state);
  answer_queries();
  for (auto _ : state) {
    check(out_open("", ".41.out"), state);
    write_answers();
    check(out_close(), state);
  }
}

void BM_WholeRun(benchmark::State& state) {
  enter_scratch_folder();
  long long moves = 0, steps = 0;
  for (auto _ : state) {
    crt_rand_restart();
    const long long moves0 = win_moves, steps0 = tree_steps;
    for (int t = FIRST_CASE; t <= LAST_CASE; ++t)
      check(make_case(t, ""), state);
    moves += win_moves - moves0;
    steps += tree_steps - steps0;
  }
  const double per_case = 10.0 * static_cast<double>(state.iterations());
  state.counters["moves/case"] = static_cast<double>(moves) / per_case;
  state.counters["steps/case"] = static_cast<double>(steps) / per_case;
}

// verify_case's check of one pair: the strict read of .41.in, the recount, the compare.
void BM_VerifyPair(benchmark::State& state) {
  enter_scratch_folder();
  crt_rand_restart();
  check(make_case(41, ""), state);
  for (auto _ : state) {
    const Problem p = verify_pair(".41.in", ".41.in", ".41.out", ".41.out");
    if (p.status != 0) state.SkipWithError(p.text.c_str());
  }
}

// The trivial solution: cat, run on a case whose input is its answer file, so it copies the answer.
void make_copy_case() {
  static bool made = false;
  if (made) return;
  crt_rand_restart();
  if (!make_case(41, "")) throw std::runtime_error("cannot write case 41");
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
    while (!r->step(lim, true))
      runner->await(5);
    const int out = r->take_output();
    if (!compare_files(out, want).same) state.SkipWithError("cat's copy differs");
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
