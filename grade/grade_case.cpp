// grade_case: reads the options (cli/options), plans and checks everything that could stop the
// grading before anything runs (cli/plan), builds the sandbox and the sources, then grades one
// command, a folder of solutions or the mutants of one, and writes the report and the page.
// Exit status 0 all as expected, 1 some not, 2 nothing could be graded or the grader failed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "build.h"
#include "kernel_setting.h"
#include "mutant_session.h"
#include "options.h"
#include "plan.h"
#include "printable.h"
#include "report.h"
#include "runner.h"
#include "say.h"
#include "session.h"

namespace {

// The last word of a grading: its fault printed, the report and the page of the record that
// `record` makes written when asked for (the page only when the report could be), a failed write
// to standard output told. Status 2 for the grader's own fault, a setup error, a FAIL, a solution
// that could not start or an output that could not be written; else 1 when something was not as
// expected, 0. The record holds the status as it stands before the report and the page are
// written.
int conclude(const SessionOptions& o, GradingOutcome& g,
             const std::function<nlohmann::ordered_json()>& record) {
  bool broken = false;
  if (g.fault) {
    std::fprintf(stderr, "grade_case: %s\n", g.fault->c_str());
    if (!g.advice.empty()) std::fprintf(stderr, "grade_case: %s\n", g.advice.c_str());
    broken = true;
  }
  for (const SolutionRecord& r : g.session.solutions) {
    broken = broken || r.start_error.has_value();
    for (const CaseResult& c : r.cases)
      broken = broken || c.judgement.verdict == Verdict::fail;
  }
  g.session.exit_status = broken || say_failure() != 0 ? 2 : g.failed ? 1 : 0;
  if (g.report && (!o.report.empty() || !o.html.empty())) {
    const nlohmann::ordered_json j = record();
    Error e = o.report.empty() ? std::nullopt : write_json(o.report, j);
    if (!e && !o.html.empty()) e = write_page(o.html, j);
    if (e) {
      std::fprintf(stderr, "grade_case: %s\n", e->c_str());
      broken = true;
    }
  }
  if (say_failure() != 0) {
    std::fprintf(stderr, "grade_case: cannot write standard output: %s\n", std::strerror(say_failure()));
    broken = true;
  }
  return broken ? 2 : g.failed ? 1 : 0;
}

// The grading of a command whose program cannot start: no case runs, the record says why (as
// a solution of a folder that cannot start says it), and the grading fails (exit status 2).
GradingOutcome not_started(const Options& o, const Failed& why) {
  GradingOutcome g;
  g.fault = "cannot run '" + escaped(o.command[0]) + "': " + why->why;
  SolutionRecord r;
  r.command = o.command;
  r.name = o.command[0];
  for (std::size_t k = 1; k < r.command.size(); ++k)
    r.name += " " + r.command[k];
  r.start_error = why;
  r.outcome = {false, "cannot start: " + why->why};
  r.wall_bound = o.session.lim.stop_wall();
  r.cpu_bound = o.session.lim.stop_cpu();
  g.session.dir = o.session.dir;
  g.session.lim = o.session.lim;
  g.session.confinement = o.session.confinement;
  g.session.solutions.push_back(r);
  return g;
}

// Descriptors 0 to 2 the grader was started without are opened on /dev/null, read-only: no file
// the grader opens can take their place, and writing to a closed standard output still fails.
void keep_standard_fds() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDONLY) < 0) std::_Exit(2);
}

// --confinement: the record of how runs would be confined here, printed; 0, or 2 when the
// sandbox cannot be built or the record cannot be printed.
int print_confinement(const Options& o, const KernelSetting& kernel) {
  Runner runner(o.jobs);
  if (const Error e = runner.prepare(sandbox_wish(o, kernel, o.confine && geteuid() == 0))) {
    std::fprintf(stderr, "grade_case: %s\n", e->c_str());
    return 2;
  }
  say(confinement_json(runner.report()).dump(2) + "\n");
  if (say_failure() == 0) return 0;
  std::fprintf(stderr, "grade_case: cannot write standard output: %s\n", std::strerror(say_failure()));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  keep_standard_fds();
  Options o;
  if (const std::optional<int> status = parse_options(argc, argv, o)) return *status;
  KernelSetting kernel;
  if (const char* setting = std::getenv(kernel_setting_name))
    if (const Error e = read_kernel_setting(setting, kernel)) {
      std::fprintf(stderr, "grade_case: %s\n", e->c_str());
      return 2;
    }
  if (o.confinement) return print_confinement(o, kernel);
  Plan plan;
  if (const Error e = plan_grading(o, plan)) {
    std::fprintf(stderr, "grade_case: %s\n", e->c_str());
    return 2;
  }
  if (!o.quiet)  // what submissions.yaml asks that this grading does not check
    for (const std::string& note : plan.folder.notes)
      std::fprintf(stderr, "grade_case: note: %s\n", note.c_str());
  Runner runner(o.jobs);
  SandboxWish wish = sandbox_wish(o, kernel, plan.run_users);
  if (o.confine) wish.readable = readable_paths(o, plan);
  if (o.confine && !o.mutants.source.empty()) wish.readable.push_back(o.mutants.work_dir);  // the builds
  if (const Error e = runner.prepare(wish)) {
    std::fprintf(stderr, "grade_case: %s\n", e->c_str());
    if (!o.mutants.source.empty()) remove_build_folder(o.mutants);
    return 2;
  }
  if (!o.quiet)
    for (const std::string& note : runner.sandbox().notes())
      std::fprintf(stderr, "grade_case: note: %s\n", note.c_str());
  o.session.confinement = runner.report();
  if (plan.cannot_start) {
    GradingOutcome g = not_started(o, plan.cannot_start);
    g.session.command_line.assign(argv, argv + argc);
    return conclude(o.session, g, [&] { return report_json(g.session); });
  }
  std::optional<BuildNote> single_build;
  if (!plan.jobs.empty()) {
    const BuildResults b = build_all(plan.jobs, o.build, [&runner](int ms) { return runner.await(ms); });
    if (b.signal != 0) raise_again(b.signal);
    if (b.fault) {
      std::fprintf(stderr, "grade_case: %s\n", b.fault->c_str());
      return 2;
    }
    if (!o.quiet)
      for (const std::string& note : b.notes)
        std::fprintf(stderr, "grade_case: note: %s\n", note.c_str());
    int compiled = 0, cached = 0;
    for (std::size_t k = 0; k < plan.jobs.size(); ++k) {
      const BuiltSource& built = b.built[k];
      // The command as it ran: the compiler's or the interpreter's resolved path first.
      std::vector<std::string> command =
          plan.jobs[k].language == SourceLanguage::python ? plan.jobs[k].run.argv : plan.jobs[k].argv;
      if (plan.jobs[k].language == SourceLanguage::python) command[0] = plan.jobs[k].run.exe;
      BuildNote note{language_name(plan.jobs[k].language), command, built.compiled, built.from_cache,
                     built.failure};
      compiled += built.compiled ? 1 : 0;
      cached += built.from_cache ? 1 : 0;
      if (plan.built_for.empty()) {
        single_build = note;
        plan.program = built.program;
        plan.program.argv.insert(plan.program.argv.end(), o.command.begin() + 1, o.command.end());
      } else {
        plan.built_for[k]->build = note;
        plan.built_for[k]->program = built.program;
      }
    }
    if (compiled + cached > 0)
      say("built " + std::to_string(compiled + cached) + " source" + (compiled + cached == 1 ? "" : "s") +
          ": " + std::to_string(compiled) + " compiled, " + std::to_string(cached) + " from the cache\n");
    o.session.command = o.command;
  }
  if (!o.mutants.source.empty()) {
    MutantsOutcome m = grade_mutants(o.session, runner, o.mutants);
    m.graded.session.command_line.assign(argv, argv + argc);
    return conclude(o.session, m.graded, [&] { return mutant_report_json(m); });
  }
  GradingOutcome g = o.solutions.empty() ? grade_single(o.session, runner, plan.program, single_build)
                                         : grade_folder(o.session, runner, plan.folder);
  g.session.command_line.assign(argv, argv + argc);
  return conclude(o.session, g, [&] { return report_json(g.session); });
}
