// grade_case: reads the options (cli/options), plans and checks everything that could stop the
// grading before anything runs (cli/plan), builds the sandbox and the sources, then grades one
// command, a folder of solutions or the mutants of one, and writes the report and the page.
// Each phase is a value made from the one before: the options (const once read), the plan, the
// built programs, the sessions' outcome. Exit status 0 all as expected, 1 some not, 2 nothing
// could be graded or the grader failed; an ending signal ends it by that signal, once everything
// the grading made (its runs, its builds' folder) is gone.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cassert>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "build.h"
#include "built.h"
#include "input_validation.h"
#include "kernel_setting.h"
#include "mutant_session.h"
#include "options.h"
#include "package_validation.h"
#include "plan.h"
#include "printable.h"
#include "report.h"
#include "runner.h"
#include "say.h"
#include "session.h"
#include "validation_plan.h"

namespace {

// The last word of a grading: its fault printed, the report and the page of the record that
// `record` makes written when asked for (the page only when the report could be), a failed write
// to standard output told. Status 2 for the grader's own fault, a setup error, a FAIL, a solution
// that could not start or an output that could not be written; else 1 when something was not as
// expected, 0. The record holds the status as it stands before the report and the page are
// written.
int conclude(const SessionOptions& o, GradingOutcome& g,
             const std::function<nlohmann::ordered_json()>& record) {
  assert(g.end.signal() == 0);
  bool broken = false;
  if (const Error& fault = g.end.error()) {
    std::fprintf(stderr, "grade_case: %s\n", fault->c_str());
    if (!g.advice.empty()) std::fprintf(stderr, "grade_case: %s\n", g.advice.c_str());
    broken = true;
  }
  for (const SolutionRecord& r : g.session.solutions) {
    broken = broken || r.start_error.has_value();
    for (const CaseResult& c : r.cases)
      broken = broken || c.judgement.verdict == Verdict::fail;
  }
  g.session.exit_status = broken || say_failure() != 0 ? 2 : g.not_as_expected ? 1 : 0;
  if (g.with_report && (!o.report.empty() || !o.html.empty())) {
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
  return broken ? 2 : g.not_as_expected ? 1 : 0;
}

// The grading of a command whose program cannot start: no case runs, the record says why (as
// a solution of a folder that cannot start says it), and the grading fails (exit status 2).
GradingOutcome not_started(const Options& o, const SessionOptions& session, const Failed& why) {
  GradingOutcome g;
  g.end = Outcome::failed_with("cannot run '" + escaped(o.command[0]) + "': " + why->why);
  SolutionRecord r;
  r.command = o.command;
  r.name = o.command[0];
  for (std::size_t k = 1; k < r.command.size(); ++k)
    r.name += " " + r.command[k];
  r.start_error = why;
  r.outcome = {false, "cannot start: " + why->why};
  r.wall_bound = session.lim.stop_wall();
  r.cpu_bound = session.lim.stop_cpu();
  g.session.dir = session.dir;
  g.session.lim = session.lim;
  g.session.confinement = session.confinement;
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

// How a grading ended for main: the exit status, or the ending signal that stopped it.
struct Ending {
  int status = 0;
  int signal = 0;  // not 0: main ends the grader by it
};

Ending stopped_by(int signal) {
  return Ending{0, signal};
}

// Prints a setup error; status 2.
Ending setup_error(const std::string& what) {
  std::fprintf(stderr, "grade_case: %s\n", what.c_str());
  return Ending{2, 0};
}

// The sources built, or how the builds ended when not done.
std::variant<BuiltPrograms, Outcome> build_sources(const Options& o, const Plan& plan, Runner& runner) {
  if (plan.jobs.empty()) return built_programs(plan, o.command, BuildResults{});
  const BuildResults b = build_all(plan.jobs, plan.build, runner.supervisor());
  if (!b.outcome.done()) return b.outcome;
  if (!o.quiet)
    for (const std::string& note : b.notes)
      std::fprintf(stderr, "grade_case: note: %s\n", note.c_str());
  return built_programs(plan, o.command, b);
}

// The validators built, the input validators run on every case when asked, and the runner told
// how each case's output is checked; nullopt when the grading goes on, else how it ends (an
// invalid case: the cases named, status 2).
std::optional<Ending> set_up_validation(const Options& o, const Plan& plan, const PackageChecks& checks,
                                        ValidationPlan& v, Runner& runner) {
  const std::vector<BuildJob> jobs = v.jobs();
  if (!jobs.empty()) {
    const BuildResults b = build_all(jobs, plan.build, runner.supervisor());
    if (!b.outcome.done())
      return b.outcome.signal() != 0 ? stopped_by(b.outcome.signal()) : setup_error(*b.outcome.error());
    if (const Error e = take_built_validators(b, v)) return setup_error(*e);
  }
  if (o.validate) {
    std::vector<ValidatorSetup> setups;
    std::vector<std::string> names;
    for (const PlannedValidator& p : v.inputs) {
      setups.push_back(validator_setup(p, o.confine, o.env));
      names.push_back(p.path);
    }
    const std::vector<TestCase> cases = plan.session.case_list.empty()
                                            ? numbered_cases(plan.session.dir, plan.session.cases)
                                            : plan.session.case_list;
    const InputValidation r = validate_inputs(setups, names, cases, runner.supervisor(), checks.input_args);
    if (r.end.signal() != 0) return stopped_by(r.end.signal());
    if (r.end.error()) return setup_error(*r.end.error());
    for (const InvalidCase& c : r.invalid)
      std::fprintf(stderr, "grade_case: %s\n", describe(c).c_str());
    if (!r.invalid.empty()) return setup_error("invalid input: nothing graded");
  }
  std::optional<ValidatorSetup> output;
  if (v.output) output = validator_setup(*v.output, o.confine, o.env);
  runner.set_checks(checks.checks, output);
  return std::nullopt;
}

// The grading after the options: the plan, the sandbox, the builds, the session and its end.
// Everything it makes is gone when it returns, so an ending signal can end the grader then.
Ending grade(const Options& o, const KernelSetting& kernel, const std::vector<std::string>& command_line) {
  Plan plan;
  if (const Error e = plan_grading(o, plan)) return setup_error(*e);
  PackageChecks checks;  // a package's validation, else the command line's for every case
  if (plan.session.package) {
    if (const Error e =
            package_checks(*plan.session.package, plan.session.case_list, o.validation, o.validate, checks))
      return setup_error(*e);
  } else {
    checks.options = o.validation;
    checks.checks = case_checks(o.validation);
  }
  if (!o.quiet)
    for (const std::string& note : checks.notes)
      std::fprintf(stderr, "grade_case: note: %s\n", note.c_str());
  ValidationPlan validation;
  if (const Error e = plan_validation(checks.options, plan.build, validation)) return setup_error(*e);
  if (const Error e = validation.make_cache(plan.build.cache)) return setup_error(*e);
  if (!o.quiet)  // what submissions.yaml asks that this grading does not check
    for (const std::string& note : plan.folder.notes)
      std::fprintf(stderr, "grade_case: note: %s\n", note.c_str());
  Runner runner(o.jobs);
  if (const Error e = runner.prepare(planned_wish(o, kernel, plan))) return setup_error(*e);
  if (!o.quiet)
    for (const std::string& note : runner.sandbox().notes())
      std::fprintf(stderr, "grade_case: note: %s\n", note.c_str());
  SessionOptions session = plan.session;
  session.confinement = runner.report();
  session.command = o.command;
  if (plan.cannot_start) {
    GradingOutcome g = not_started(o, session, plan.cannot_start);
    g.session.command_line = command_line;
    return Ending{conclude(session, g, [&] { return report_json(g.session); }), 0};
  }
  const std::variant<BuiltPrograms, Outcome> built = build_sources(o, plan, runner);
  if (const Outcome* end = std::get_if<Outcome>(&built))
    return end->signal() != 0 ? stopped_by(end->signal()) : setup_error(*end->error());
  const BuiltPrograms& programs = std::get<BuiltPrograms>(built);
  if (const std::optional<Ending> end = set_up_validation(o, plan, checks, validation, runner)) return *end;
  if (const std::optional<std::string> line = built_line(programs)) say(*line);
  if (plan.mutants) {
    MutantsOutcome m = grade_mutants(session, runner, *plan.mutants);
    if (m.graded.end.signal() != 0) return stopped_by(m.graded.end.signal());
    m.graded.session.command_line = command_line;
    return Ending{conclude(session, m.graded, [&] { return mutant_report_json(m); }), 0};
  }
  GradingOutcome g = o.solutions.empty() && o.problem.empty()
                         ? grade_single(session, runner, programs.program, programs.build)
                         : grade_folder(session, runner, programs.folder);
  if (g.end.signal() != 0) return stopped_by(g.end.signal());
  g.session.command_line = command_line;
  return Ending{conclude(session, g, [&] { return report_json(g.session); }), 0};
}

// Ends the grader by sig as if it had not been held (or with 128 + sig when that does not end it:
// process 1 of a namespace, whose own signals are dropped).
[[noreturn]] void raise_again(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  std::raise(sig);
  std::_Exit(128 + sig);
}

}  // namespace

int main(int argc, char** argv) {
  keep_standard_fds();
  Options parsed;
  if (const std::optional<int> status = parse_options(argc, argv, parsed)) return *status;
  const Options& o = parsed;  // read, never written, from here on
  KernelSetting kernel;
  if (const char* setting = std::getenv(kernel_setting_name))
    if (const Error e = read_kernel_setting(setting, kernel)) {
      std::fprintf(stderr, "grade_case: %s\n", e->c_str());
      return 2;
    }
  if (o.confinement) return print_confinement(o, kernel);
  const Ending end = grade(o, kernel, std::vector<std::string>(argv, argv + argc));
  if (end.signal != 0) raise_again(end.signal);
  return end.status;
}
