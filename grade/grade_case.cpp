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
#include <string>
#include <vector>

#include "build.h"
#include "case_files.h"
#include "case_names.h"
#include "long_options.h"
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
    "Usage: grade_case [--dir DIR] [LIMITS] [-j N] [--compile LANG=COMMAND] [--report FILE] "
    "[--no-namespace]\n"
    "                  [--no-confine] [--] COMMAND [ARG...]\n"
    "       grade_case --solutions FOLDER [--dir DIR] [LIMITS] [-j N] [--compile LANG=COMMAND] [--report "
    "FILE]\n"
    "                  [--no-namespace] [--no-confine]\n"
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
    "--report writes a JSON report (- for standard output). -j N grades N cases at once (default 1). Each "
    "run has a\n"
    "PID namespace of its own where the system allows it (--no-namespace: a process group).\n"
    "Every run is confined (Landlock, seccomp) unless --no-confine is given: it can read but\n"
    "not the cases, write nothing but its output, and reach no network and no other process.\n"
    "Exit status: 0 all cases OK (every solution as expected), 1 some not, 2 nothing could be\n"
    "graded or the grader failed.\n";

struct Options {
  SessionOptions session;
  int jobs = 1;
  bool namespaces = true;
  bool confine = true;
  std::string solutions;  // the folder of solutions, or "" to grade a command
  std::vector<std::string> command;
  BuildSettings build;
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
    NO_CONFINE,
    PROCESSES,
    RESOLUTION,
    COMPILE
  };
  static const option longs[] = {{"dir", required_argument, nullptr, DIR},
                                 {"time-limit", required_argument, nullptr, TIME},
                                 {"memory-limit", required_argument, nullptr, MEMORY},
                                 {"output-limit", required_argument, nullptr, OUTPUT},
                                 {"jobs", required_argument, nullptr, 'j'},
                                 {"no-namespace", no_argument, nullptr, NO_NS},
                                 {"no-confine", no_argument, nullptr, NO_CONFINE},
                                 {"process-limit", required_argument, nullptr, PROCESSES},
                                 {"time-resolution", required_argument, nullptr, RESOLUTION},
                                 {"solutions", required_argument, nullptr, SOLUTIONS},
                                 {"report", required_argument, nullptr, REPORT},
                                 {"compile", required_argument, nullptr, COMPILE},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, VERSION},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  bool resolution_given = false;
  for (;;) {
    const int before = optind;
    const int c = getopt_long(argc, argv, "+:hj:", longs, nullptr);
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
      case RESOLUTION:
        if (!parse_number(v, 3600, x) || x < 0.001)
          return usage_error("bad time resolution '" + v + "' (seconds, 0.001 to 3600)");
        o.session.resolution = x;
        resolution_given = true;
        break;
      case NO_CONFINE:
        o.confine = false;
        break;
      case COMPILE:
        if (const Error e = parse_compile_option(v, o.build)) return usage_error(*e);
        break;
      case PROCESSES:
        if (!parse_number(v, 100000, x) || x != static_cast<int>(x))
          return usage_error("bad process limit '" + v + "' (1 to 100000)");
        o.session.lim.processes = static_cast<int>(x);
        break;
      default:
        return usage_error("unknown option '" + name + "'");
    }
  }
  for (int i = optind; i < argc; ++i)
    o.command.push_back(argv[i]);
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

// The report can be written where it is asked for: its folder exists and takes a file, and the
// name is not a folder, a device or a case file (which the report would replace). "-" is
// standard output.
Error check_report_path(const std::string& path, const std::string& dir) {
  if (path == "-") return std::nullopt;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string what = "cannot write the report " + escaped(path) + ": ";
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

// The last word of a grading: its fault printed, the report written when asked for, a failed
// write to standard output told. Status 2 for the grader's own fault, a setup error, a FAIL, a
// solution that could not start or an output that could not be written; else 1 when something
// was not as expected, 0.
int conclude(const SessionOptions& o, const Graded& g) {
  bool broken = false;
  if (g.fault) {
    std::fprintf(stderr, "grade_case: %s\n", g.fault->c_str());
    if (!g.advice.empty()) std::fprintf(stderr, "grade_case: %s\n", g.advice.c_str());
    broken = true;
  }
  if (g.report && !o.report.empty())
    if (const Error e = write_report(o.report, g.session)) {
      std::fprintf(stderr, "grade_case: %s\n", e->c_str());
      broken = true;
    }
  if (say_failure() != 0) {
    std::fprintf(stderr, "grade_case: cannot write standard output: %s\n", std::strerror(say_failure()));
    broken = true;
  }
  for (const SolutionRecord& r : g.session.solutions) {
    broken = broken || r.start_error.has_value();
    for (const CaseResult& c : r.cases)
      broken = broken || c.judgement.verdict == Verdict::fail;
  }
  return broken ? 2 : g.failed ? 1 : 0;
}

// Whether a command names a source file of a known language, which is built before it runs.
bool is_source_file(const std::string& name) {
  struct stat st {};
  return language_of(name).has_value() && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether some job compiles (and so needs the cache folder).
bool needs_cache(const std::vector<BuildJob>& jobs) {
  for (const BuildJob& j : jobs)
    if (j.language != Language::python) return true;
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

// The program a command runs, found and checked as a solution of a folder is: an error says why
// it cannot start.
Error check_program(const std::string& name, std::string& exe) {
  if (const Error e = find_program(name, exe)) return "cannot run '" + escaped(name) + "': " + *e;
  if (const Error e = why_not_startable(exe)) return "cannot run '" + escaped(name) + "': " + *e;
  return std::nullopt;
}

// Descriptors 0 to 2 the grader was started without are opened on /dev/null, read-only: no file
// the grader opens can take their place, and writing to a closed standard output still fails.
void keep_standard_fds() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDONLY) < 0) std::_Exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  keep_standard_fds();
  Options o;
  const int status = parse(argc, argv, o);
  if (status >= 0) return status;

  // Everything that can stop the grading is checked before the first case runs.
  Program program{"", o.command};
  SolutionFolder folder;
  std::vector<BuildJob> jobs;
  std::vector<Solution*> built_for;  // the solution of each job (none in command mode)
  o.build.jobs = o.jobs;
  o.build.cache = default_cache_folder();
  // The folder a build may not read either; one not found is told by the cases' check below.
  if (hidden_folders(o.session.dir, o.build.hidden)) o.build.hidden.clear();
  o.build.confine = o.confine;
  Error error;
  if (!o.solutions.empty()) {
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
    jobs.push_back(job);
  } else {
    error = check_program(o.command[0], program.exe);
  }
  if (!error && needs_cache(jobs)) error = make_cache_folder(o.build.cache);
  if (!error) error = check_case_files(o.session.dir);
  if (!error) error = check_output_folder();
  if (!error && !o.session.report.empty()) error = check_report_path(o.session.report, o.session.dir);
  if (error) {
    std::fprintf(stderr, "grade_case: %s\n", error->c_str());
    return 2;
  }
  Runner runner(o.jobs);
  const SandboxWish wish{o.namespaces, o.confine, o.session.dir, o.session.lim.processes};
  if (const Error e = runner.prepare(wish)) {
    std::fprintf(stderr, "grade_case: %s\n", e->c_str());
    return 2;
  }
  for (const std::string& note : runner.sandbox().notes())
    std::fprintf(stderr, "grade_case: %s\n", note.c_str());
  o.session.confinement = runner.sandbox().report();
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
      const Built& built = b.built[k];
      BuildNote note{language_name(jobs[k].language),
                     jobs[k].language == Language::python ? jobs[k].run.argv : jobs[k].argv, built.compiled,
                     built.from_cache, built.failure};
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
  const Graded g = o.solutions.empty() ? grade_single(o.session, runner, program, single_build)
                                       : grade_folder(o.session, runner, folder);
  return conclude(o.session, g);
}
