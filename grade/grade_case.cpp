// Command line of grade_case: reads the options (getopt_long), checks everything that could stop
// the grading before anything runs, then grades one command or a folder of solutions. Exit
// status 0 all as expected, 1 some not, 2 nothing could be graded or the grader failed.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "build.h"
#include "case_files.h"
#include "case_names.h"
#include "kernel_setting.h"
#include "long_options.h"
#include "mutant_session.h"
#include "printable.h"
#include "programs.h"
#include "report.h"
#include "run.h"
#include "runner.h"
#include "say.h"
#include "session.h"
#include "solution_folder.h"
#include "version.h"

namespace {

const char usage[] =
    "Usage: grade_case [--dir DIR] [LIMITS] [-j N] [--compile LANG=COMMAND] [--report FILE] [--html FILE]\n"
    "                  [--no-namespace] [--no-confine] [--allow-read PATH]... [--env NAME[=VALUE]]...\n"
    "                  [--run-uid UID] [--] COMMAND [ARG...]\n"
    "       grade_case --solutions FOLDER [--dir DIR] [LIMITS] [-j N] [--compile LANG=COMMAND]\n"
    "                  [--report FILE] [--html FILE] [--no-namespace] [--no-confine] [--allow-read PATH]...\n"
    "                  [--env NAME[=VALUE]]... [--run-uid UID]\n"
    "       grade_case --mutants SOURCE [--dir DIR] [LIMITS] [-j N] [--report FILE] [--html FILE]\n"
    "                  [--compile LANG=COMMAND] [--min-score P] [--no-namespace] [--no-confine]\n"
    "       grade_case --confinement [--no-namespace] [--no-confine] [--run-uid UID] [-j N]\n"
    "       grade_case --help | -h | --version\n"
    "LIMITS: --time-limit SECONDS (default 2), --memory-limit MIB (256), --output-limit MIB (64),\n"
    "--process-limit N (256); --time-resolution SECONDS (0.1) for a derived time limit.\n"
    "Runs COMMAND on each case .41 ... .50 of DIR (default: the current folder), with the\n"
    "case's .NN.in as standard input, and compares its output with .NN.out by tokens.\n"
    "Verdicts: OK, WA wrong answer, TLE over the CPU time limit or over twice it plus 1 s of\n"
    "wall time, MLE over the memory limit of resident memory, OLE over the output limit,\n"
    "RE a signal or a non-zero exit status, FAIL the grader could not judge. Times and\n"
    "memory are those of the whole process tree.\n"
    "--solutions grades every solution of FOLDER against what its subfolder expects\n"
    "(accepted, rejected, wrong_answer, time_limit_exceeded, run_time_error, brute_force,\n"
    "memory_limit_exceeded) and submissions.yaml;\n"
    "without --time-limit it is inferred as the package format does (a multiple of the resolution\n"
    "at least twice the slowest time of those that may not get TLE, under 1/1.5 of those that must).\n"
    "Sources (.c; .cpp .cc .cxx .c++; .py, or a folder of them) are built first, once (a cache in\n"
    "$GRADE_CASE_CACHE, $XDG_CACHE_HOME/grade_case or ~/.cache/grade_case); --compile c|cpp|python3=COMMAND\n"
    "replaces a language's command ({files} the sources, {binary} the program).\n"
    "--report writes a JSON report (- for standard output); --html a page of the same record, one\n"
    "self-contained HTML file (- for standard output). -j N grades N cases at once (default 1).\n"
    "Each run has a PID namespace of its own where the system allows it (--no-namespace: a process\n"
    "group).\n"
    "Every run is confined (Landlock, seccomp) unless --no-confine is given: it can read the\n"
    "system's folders, /proc, its own file and each --allow-read PATH, nothing else; write\n"
    "nothing but its output; make only the system calls a solution needs; and reach no network\n"
    "and no other process. As root each run is a user of its own, uid UID (default 60000) and up.\n"
    "A run's environment is PATH, LANG=C.UTF-8 and HOME=/ and each --env (NAME alone: the grader's).\n"
    "What this kernel does not give (Landlock or some of its rights, seccomp, namespaces) is said once,\n"
    "as a line 'grade_case: note: ...', before the first run; -q (--quiet) leaves the notes to the\n"
    "report. --confinement prints how runs would be confined here (the report's record, JSON) and exits.\n"
    "--mutants builds every mutant of an accepted C or C++ SOURCE as sources are built (their\n"
    "commands, --compile, limits and confinement; no cache) and grades each: the score is the\n"
    "share of mutants some case gets not OK.\n"
    "Exit status: 0 all cases OK (every solution as expected), 1 some not, 2 nothing could be\n"
    "graded or the grader failed; with --mutants 0 the score measured, 1 below --min-score P (percent).\n";

struct Options {
  SessionOptions session;
  int jobs = 1;
  bool namespaces = true;
  bool confine = true;
  std::vector<std::string> allow_read;  // more paths a confined run may read
  std::vector<std::string> env;         // --env: NAME=VALUE, or NAME for the grader's own value
  uid_t run_uid = 60000;                // as root: the first of the runs' own users
  std::string solutions;                // the folder of solutions, or "" to grade a command
  MutantOptions mutants;                // with a source: grade its mutants
  std::vector<std::string> command;
  BuildSettings build;
  bool quiet = false;        // no notes on standard error
  bool confinement = false;  // only print how runs would be confined
};

int usage_error(const std::string& what) {
  std::fprintf(stderr, "grade_case: %s\n%s", what.c_str(), usage);
  return 2;
}

// A positive number in plain decimal notation, at most `most`.
bool parse_number(const std::string& s, double most, double& value) {
  if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  return *end == '\0' && value > 0 && value <= most;
}

// Reads the options into o; returns -1 when grading may go on, else the exit status.
int parse(int argc, char** argv, Options& o) {
  enum {
    DIR = 1000,
    TIME,
    MEMORY,
    OUTPUT,
    NO_NS,
    VERSION,
    SOLUTIONS,
    REPORT,
    HTML,
    NO_CONFINE,
    PROCESSES,
    RESOLUTION,
    ALLOW_READ,
    ENV,
    RUN_UID,
    MUTANTS,
    COMPILE,
    MIN_SCORE,
    CONFINEMENT
  };
  static const option longs[] = {{"dir", required_argument, nullptr, DIR},
                                 {"time-limit", required_argument, nullptr, TIME},
                                 {"memory-limit", required_argument, nullptr, MEMORY},
                                 {"output-limit", required_argument, nullptr, OUTPUT},
                                 {"jobs", required_argument, nullptr, 'j'},
                                 {"no-namespace", no_argument, nullptr, NO_NS},
                                 {"no-confine", no_argument, nullptr, NO_CONFINE},
                                 {"allow-read", required_argument, nullptr, ALLOW_READ},
                                 {"env", required_argument, nullptr, ENV},
                                 {"run-uid", required_argument, nullptr, RUN_UID},
                                 {"process-limit", required_argument, nullptr, PROCESSES},
                                 {"time-resolution", required_argument, nullptr, RESOLUTION},
                                 {"solutions", required_argument, nullptr, SOLUTIONS},
                                 {"report", required_argument, nullptr, REPORT},
                                 {"html", required_argument, nullptr, HTML},
                                 {"mutants", required_argument, nullptr, MUTANTS},
                                 {"compile", required_argument, nullptr, COMPILE},
                                 {"min-score", required_argument, nullptr, MIN_SCORE},
                                 {"quiet", no_argument, nullptr, 'q'},
                                 {"confinement", no_argument, nullptr, CONFINEMENT},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, VERSION},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  bool resolution_given = false;
  for (;;) {
    const int before = optind;
    const int c = getopt_long(argc, argv, "+:hqj:", longs, nullptr);
    if (c == -1) break;
    const std::string name = argv[before] != nullptr ? argv[before] : "";
    const std::string v = optarg != nullptr ? optarg : "";
    double x = 0;
    switch (c) {
      case 'h':
        return say(usage) ? 0 : 2;
      case VERSION:
        return say("grade_case " TEST_CASE5_VERSION "\n") ? 0 : 2;
      case ':':
        return usage_error(name + " needs a value");
      case '?': {
        std::vector<std::string> names;
        for (const option* l = longs; l->name != nullptr; ++l)
          names.push_back(l->name);
        const LongOption m = match_long_option(name, names);
        if (m.match == OptionMatch::ambiguous)
          return usage_error("ambiguous option '" + name.substr(0, name.find('=')) + "' (" + m.candidates +
                             ")");
        return usage_error("unknown option '" + name.substr(0, name.find('=')) + "'");
      }
      case DIR:
        if (v.empty()) return usage_error("empty folder name ''");
        o.session.dir = v;
        break;
      case SOLUTIONS:
        if (v.empty()) return usage_error("empty folder name ''");
        o.solutions = v;
        break;
      case REPORT:
        if (v.empty()) return usage_error("empty report file name ''");
        o.session.report = v;
        break;
      case HTML:
        if (v.empty()) return usage_error("empty page file name ''");
        o.session.html = v;
        break;
      case TIME:
        if (!parse_number(v, 3600, x) || x < 0.001)
          return usage_error("bad time limit '" + v + "' (seconds, 0.001 to 3600)");
        o.session.lim.seconds = x;
        o.session.time_given = true;
        break;
      case 'j':
        if (!parse_number(v, 64, x) || x != static_cast<int>(x))
          return usage_error("bad number of jobs '" + v + "' (1 to 64)");
        o.jobs = static_cast<int>(x);
        break;
      case MEMORY:
      case OUTPUT:
        if (!parse_number(v, 1 << 20, x) || static_cast<long long>(x * 1048576) == 0)
          return usage_error("bad limit '" + v + "' for " +
                             (c == MEMORY ? "--memory-limit" : "--output-limit") + " (MiB, at least a byte)");
        (c == MEMORY ? o.session.lim.memory : o.session.lim.output) = static_cast<long long>(x * 1048576);
        break;
      case NO_NS:
        o.namespaces = false;
        break;
      case 'q':
        o.quiet = true;
        break;
      case CONFINEMENT:
        o.confinement = true;
        break;
      case RESOLUTION:
        if (!parse_number(v, 3600, x) || x < 0.001)
          return usage_error("bad time resolution '" + v + "' (seconds, 0.001 to 3600)");
        o.session.resolution = x;
        resolution_given = true;
        break;
      case NO_CONFINE:
        o.confine = false;
        break;
      case ALLOW_READ: {
        struct stat st {};
        if (v.empty() || stat(v.c_str(), &st) != 0)
          return usage_error("cannot allow reading '" + escaped(v) +
                             "': " + (v.empty() ? "empty path" : std::strerror(errno)));
        o.allow_read.push_back(v);
        break;
      }
      case ENV:
        if (v.empty() || v[0] == '=' || v.substr(0, v.find('=')).find_first_of(" \t\n") != std::string::npos)
          return usage_error("bad --env '" + escaped(v) + "' (NAME or NAME=VALUE)");
        o.env.push_back(v);
        break;
      case RUN_UID:
        if (!parse_number(v, 2147000000, x) || x != static_cast<long>(x))
          return usage_error("bad --run-uid '" + v + "' (1 to 2147000000)");
        o.run_uid = static_cast<uid_t>(x);
        break;
      case PROCESSES:
        if (!parse_number(v, 100000, x) || x != static_cast<int>(x))
          return usage_error("bad process limit '" + v + "' (1 to 100000)");
        o.session.lim.processes = static_cast<int>(x);
        break;
      case MUTANTS:
        if (v.empty()) return usage_error("empty source name ''");
        o.mutants.source = v;
        break;
      case COMPILE:
        if (const Error e = parse_compile_option(v, o.build)) return usage_error(*e);
        break;
      case MIN_SCORE:
        if (!parse_number(v, 100, x))
          return usage_error("bad --min-score '" + v + "' (percent, above 0 to 100)");
        o.mutants.min_score = x;
        break;
      default:
        return usage_error("unknown option '" + name + "'");
    }
  }
  for (int i = optind; i < argc; ++i)
    o.command.push_back(argv[i]);
  if (o.confinement) {
    if (!o.solutions.empty() || !o.mutants.source.empty() || !o.command.empty())
      return usage_error("--confinement grades nothing: it takes no COMMAND, --solutions or --mutants");
    return -1;
  }
  if (!o.session.html.empty() && o.session.html == o.session.report)
    return usage_error("--report and --html both write to '" + o.session.html + "'");
  if (!o.mutants.source.empty()) {
    if (!o.solutions.empty()) return usage_error("--mutants and --solutions do not go together");
    if (!o.command.empty()) return usage_error("--mutants takes no COMMAND ('" + o.command[0] + "')");
    return -1;
  }
  if (resolution_given && (o.solutions.empty() || o.session.time_given))
    return usage_error(
        "--time-resolution is only for a derived time limit (--solutions without --time-limit)");
  if (!o.solutions.empty()) {
    if (!o.command.empty()) return usage_error("--solutions takes no COMMAND ('" + o.command[0] + "')");
    return -1;
  }
  if (o.command.empty() || o.command[0].empty()) return usage_error("expected a COMMAND to grade");
  return -1;
}

// The report (or the page: `kind`) can be written where it is asked for: its folder exists and
// takes a file, and the name is not a folder, a device or a case file (which the report would
// replace). "-" is standard output.
Error check_report_path(const std::string& path, const std::string& dir, const char* kind) {
  if (path == "-") return std::nullopt;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string what = std::string("cannot write the ") + kind + " " + escaped(path) + ": ";
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return what + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return what + escaped(folder) + " is not a folder";
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return what + "not a regular file";
    char* real = realpath(path.c_str(), nullptr);
    const std::string target = real != nullptr ? real : path;
    std::free(real);
    for (int t = cases::first; t <= cases::last; ++t)
      for (const std::string& c : {cases::input(dir, t), cases::answer(dir, t)}) {
        char* r = realpath(c.c_str(), nullptr);
        const bool same = r != nullptr && target == r;
        std::free(r);
        if (same) return what + "it is the case file " + escaped(c);
      }
  }
  const std::string probe = folder + "/.grade_case-report-check-" + std::to_string(getpid());
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return what + std::strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return std::nullopt;
}

// What a confined run may read besides the system's folders: the solutions' own files and what
// --allow-read adds. (The outputs have no names, and the grader's descriptors are out of a
// confined run's reach: Landlock keeps /proc/PID/fd of processes outside its domain closed to it.)
std::vector<std::string> readable_paths(const Options& o, const Program& program,
                                        const SolutionFolder& folder) {
  std::vector<std::string> paths = o.allow_read;
  if (!program.exe.empty()) paths.push_back(program.exe);
  for (const Solution& s : folder.solutions)
    paths.push_back(s.file);
  return paths;
}

// The last word of a grading: its fault printed, the report and the page of the record that
// `record` makes written when asked for (the page only when the report could be), a failed write
// to standard output told. Status 2 for the grader's own fault, a setup error, a FAIL, a solution
// that could not start or an output that could not be written; else 1 when something was not as
// expected, 0. The record holds the status as it stands before the report and the page are
// written.
int conclude(const SessionOptions& o, Graded& g, const std::function<nlohmann::ordered_json()>& record) {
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

// Whether a command names a source file of a known language, which is built before it runs.
bool is_source_file(const std::string& name) {
  struct stat st {};
  return source_language_of(name).has_value() && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether some job compiles (and so needs the cache folder).
bool needs_cache(const std::vector<BuildJob>& jobs) {
  for (const BuildJob& j : jobs)
    if (j.language != SourceLanguage::python) return true;
  return false;
}

// The build cache made before the runs' confinement is built: a folder made later on the way to
// the cases' folder would not be readable by the runs.
Error make_cache_folder(const std::string& cache) {
  if (cache.empty())
    return std::string("no folder for the build cache (set GRADE_CASE_CACHE, XDG_CACHE_HOME or HOME)");
  std::error_code ec;
  std::filesystem::create_directories(cache, ec);
  if (ec) return "cannot make the build cache " + escaped(cache) + ": " + ec.message();
  return std::nullopt;
}

// The program a command runs, found and checked as a solution of a folder is: its own failure
// says why it cannot start.
Failed check_program(const std::string& name, std::string& exe) {
  if (const Error e = find_program(name, exe)) return SolutionFailure{*e};
  if (const Error e = why_not_startable(exe)) return SolutionFailure{*e};
  return std::nullopt;
}

// The grading of a command whose program cannot start: no case runs, the record says why (as
// a solution of a folder that cannot start says it), and the grading fails (exit status 2).
Graded not_started(const Options& o, const Failed& why) {
  Graded g;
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

// The sandbox's wish of a grading: the ways of running and confinement asked for, and what the
// kernel's test setting takes away.
SandboxWish sandbox_wish(const Options& o, const KernelSetting& kernel, bool run_users) {
  SandboxWish wish;
  wish.namespaces = o.namespaces;
  wish.confine = o.confine;
  wish.processes = o.session.lim.processes;
  wish.env = run_environment(o.env);
  wish.run_users = run_users;
  wish.run_uid = o.run_uid;
  wish.kernel = kernel;
  return wish;
}

// --confinement: the record of how runs would be confined here, printed; 0, or 2 when the
// sandbox cannot be built or the record cannot be printed.
int print_confinement(const Options& o, const KernelSetting& kernel) {
  Runner runner(o.jobs);
  if (const Error e = runner.prepare(sandbox_wish(o, kernel, o.confine && geteuid() == 0))) {
    std::fprintf(stderr, "grade_case: %s\n", e->c_str());
    return 2;
  }
  say(confinement_json(runner.sandbox().report()).dump(2) + "\n");
  if (say_failure() == 0) return 0;
  std::fprintf(stderr, "grade_case: cannot write standard output: %s\n", std::strerror(say_failure()));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  keep_standard_fds();
  Options o;
  const int status = parse(argc, argv, o);
  if (status >= 0) return status;
  KernelSetting kernel;
  if (const char* setting = std::getenv(kernel_setting_name))
    if (const Error e = read_kernel_setting(setting, kernel)) {
      std::fprintf(stderr, "grade_case: %s\n", e->c_str());
      return 2;
    }
  if (o.confinement) return print_confinement(o, kernel);

  // Everything that can stop the grading is checked before the first case runs.
  Program program{"", o.command};
  SolutionFolder folder;
  std::vector<BuildJob> jobs;
  std::vector<Solution*> built_for;  // the solution of each job (none in command mode)
  o.build.jobs = o.jobs;
  o.build.cache = default_cache_folder();
  o.build.confine = o.confine;
  // Builds may read the whole folder of solutions (a header its sources share), unless the
  // cases are in it.
  if (!o.solutions.empty() && !cases_within_reach(o.session.dir, {o.solutions}))
    o.build.readable.push_back(o.solutions);
  Error error;
  Failed cannot_start;  // a command's program that cannot start: its own failure, reported
  if (!o.mutants.source.empty()) {
    error = plan_mutant_build(o.mutants, o.build, o.session.dir);
  } else if (!o.solutions.empty()) {
    error = read_solution_folder(o.solutions, folder);
    for (Solution& sol : folder.solutions) {
      if (error || !sol.source) continue;
      BuildJob job;
      if ((error = plan_build(*sol.source, o.build, job))) break;
      jobs.push_back(job);
      built_for.push_back(&sol);
    }
  } else if (is_source_file(o.command[0])) {
    BuildJob job;
    error = plan_build(Source{o.command[0], std::nullopt, ""}, o.build, job);
    // Its build may read its folder of solutions, for the headers the sources share.
    if (!error) error = add_shared_folder(job.folder, o.session.dir, o.build.readable);
    jobs.push_back(job);
  } else {
    cannot_start = check_program(o.command[0], program.exe);
  }
  if (!error && needs_cache(jobs)) {
    error = make_cache_folder(o.build.cache);
    // The runs read the built programs in the cache and a Python program's own folder.
    o.allow_read.push_back(o.build.cache);
  }
  for (const BuildJob& job : jobs)
    if (job.language == SourceLanguage::python) o.allow_read.push_back(job.folder);
  if (!error) error = check_case_files(o.session.dir);
  if (!error) error = check_output_folder();
  if (!error && !o.session.report.empty())
    error = check_report_path(o.session.report, o.session.dir, "report");
  if (!error && !o.session.html.empty()) error = check_report_path(o.session.html, o.session.dir, "page");
  std::string inside, real;
  if (!error && o.confine && cases_within_reach(o.session.dir, o.allow_read, &inside, &real))
    error = "the cases' folder " + real + " is inside " + inside + ", which every run may read";
  const bool run_users = o.confine && geteuid() == 0;
  if (run_users && !error) {
    if (!program.exe.empty()) error = runnable_by(o.run_uid, static_cast<gid_t>(o.run_uid), program.exe);
    for (const Solution& sol : folder.solutions)  // a source's program is the build's, opened by the grader
      if (!error && !sol.source) error = runnable_by(o.run_uid, static_cast<gid_t>(o.run_uid), sol.file);
  }
  if (!error && !o.mutants.source.empty()) error = make_build_folder(o.mutants);  // the last check
  if (error) {
    std::fprintf(stderr, "grade_case: %s\n", error->c_str());
    return 2;
  }
  Runner runner(o.jobs);
  SandboxWish wish = sandbox_wish(o, kernel, run_users);
  if (o.confine) wish.readable = readable_paths(o, program, folder);
  if (o.confine && !o.mutants.source.empty()) wish.readable.push_back(o.mutants.work_dir);  // the builds
  if (const Error e = runner.prepare(wish)) {
    std::fprintf(stderr, "grade_case: %s\n", e->c_str());
    if (!o.mutants.source.empty()) remove_build_folder(o.mutants);
    return 2;
  }
  if (!o.quiet)
    for (const std::string& note : runner.sandbox().notes())
      std::fprintf(stderr, "grade_case: note: %s\n", note.c_str());
  o.session.confinement = runner.sandbox().report();
  if (cannot_start) {
    Graded g = not_started(o, cannot_start);
    g.session.command_line.assign(argv, argv + argc);
    return conclude(o.session, g, [&] { return report_json(g.session); });
  }
  std::optional<BuildNote> single_build;
  if (!jobs.empty()) {
    const BuildResults b = build_all(jobs, o.build, [&runner](int ms) { return runner.await(ms); });
    if (b.signal != 0) raise_again(b.signal);
    if (b.fault) {
      std::fprintf(stderr, "grade_case: %s\n", b.fault->c_str());
      return 2;
    }
    int compiled = 0, cached = 0;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      const BuiltSource& built = b.built[k];
      BuildNote note{language_name(jobs[k].language),
                     jobs[k].language == SourceLanguage::python ? jobs[k].run.argv : jobs[k].argv,
                     built.compiled, built.from_cache, built.failure};
      compiled += built.compiled ? 1 : 0;
      cached += built.from_cache ? 1 : 0;
      if (built_for.empty()) {
        single_build = note;
        program = built.program;
        program.argv.insert(program.argv.end(), o.command.begin() + 1, o.command.end());
      } else {
        built_for[k]->build = note;
        built_for[k]->program = built.program;
      }
    }
    if (compiled + cached > 0)
      say("built " + std::to_string(compiled + cached) + " source" + (compiled + cached == 1 ? "" : "s") +
          ": " + std::to_string(compiled) + " compiled, " + std::to_string(cached) + " from the cache\n");
    o.session.command = o.command;
  }
  if (!o.mutants.source.empty()) {
    MutantGraded m = grade_mutants(o.session, runner, o.mutants);
    m.graded.session.command_line.assign(argv, argv + argc);
    return conclude(o.session, m.graded, [&] { return mutant_report_json(m); });
  }
  Graded g = o.solutions.empty() ? grade_single(o.session, runner, program, single_build)
                                 : grade_folder(o.session, runner, folder);
  g.session.command_line.assign(argv, argv + argc);
  return conclude(o.session, g, [&] { return report_json(g.session); });
}
