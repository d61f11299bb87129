// Command line of grade_case: runs a solution on the ten cases of a folder, N at a time, and
// reports a verdict per case as each ends, then a summary. Exit status 0 all cases OK, 1 some
// case not OK, 2 nothing could be graded or the grader failed (a usage error, a case file or the
// command missing, a bad temporary folder, a FAIL).
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "grading.h"

#ifndef TEST_CASE5_VERSION
#define TEST_CASE5_VERSION "unknown"
#endif

namespace {

const char usage[] =
    "Usage: grade_case [--dir DIR] [--time-limit SECONDS] [--memory-limit MIB]\n"
    "                  [--output-limit MIB] [-j N] [--no-namespace] [--] COMMAND [ARG...]\n"
    "       grade_case --help | -h | --version\n"
    "Runs COMMAND on each case .41 ... .50 of DIR (default: the current folder), with the\n"
    "case's .NN.in as standard input, and compares its output with .NN.out by tokens.\n"
    "Verdicts: OK, WA wrong answer, TLE over the CPU time limit (default 2 s) or over twice\n"
    "it plus 1 s of wall time, RE a signal or a non-zero exit status, OLE over the output\n"
    "limit (default 64 MiB), MLE over the memory limit (default 256 MiB) of resident memory,\n"
    "FAIL the grader could not judge. Times and memory are those of the whole process tree.\n"
    "-j N grades N cases at once (default 1). Each run has a PID namespace of its own where\n"
    "the system allows it (--no-namespace: a process group). Not a sandbox: COMMAND runs\n"
    "with your rights.\n"
    "Exit status: 0 all cases OK, 1 some case not OK, 2 nothing could be graded or a FAIL.\n";

struct Options {
  std::string dir = ".";
  Limits lim;
  int jobs = 1;
  bool namespaces = true;
  std::vector<std::string> command;
};

int usage_error(const std::string& what) {
  std::fprintf(stderr, "grade_case: %s\n%s", what.c_str(), usage);
  return 2;
}

int write_errno = 0;  // of the first report that could not be written

bool say(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return true;
  if (write_errno == 0) write_errno = errno;
  return false;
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
  enum { DIR = 1000, TIME, MEMORY, OUTPUT, NO_NS, VERSION };
  static const option longs[] = {{"dir", required_argument, nullptr, DIR},
                                 {"time-limit", required_argument, nullptr, TIME},
                                 {"memory-limit", required_argument, nullptr, MEMORY},
                                 {"output-limit", required_argument, nullptr, OUTPUT},
                                 {"jobs", required_argument, nullptr, 'j'},
                                 {"no-namespace", no_argument, nullptr, NO_NS},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, VERSION},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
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
      case '?':
        return usage_error("unknown option '" + name.substr(0, name.find('=')) + "'");
      case DIR:
        if (v.empty()) return usage_error("empty folder name ''");
        o.dir = v;
        break;
      case TIME:
        if (!parse_number(v, 3600, x)) return usage_error("bad time limit '" + v + "' (seconds, up to 3600)");
        o.lim.seconds = x;
        break;
      case 'j':
        if (!parse_number(v, 64, x) || x != static_cast<int>(x))
          return usage_error("bad number of jobs '" + v + "' (1 to 64)");
        o.jobs = static_cast<int>(x);
        break;
      case MEMORY:
      case OUTPUT:
        if (!parse_number(v, 1 << 20, x))
          return usage_error("bad limit '" + v + "' for " +
                             (c == MEMORY ? "--memory-limit" : "--output-limit") + " (MiB)");
        (c == MEMORY ? o.lim.memory : o.lim.output) = static_cast<long long>(x * 1048576);
        break;
      case NO_NS:
        o.namespaces = false;
        break;
      default:
        return usage_error("unknown option '" + name + "'");
    }
  }
  for (int i = optind; i < argc; ++i)
    o.command.push_back(argv[i]);
  if (o.command.empty() || o.command[0].empty()) return usage_error("expected a COMMAND to grade");
  return -1;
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
  std::string error;
  const std::string exe = find_program(o.command[0], error);
  if (exe.empty()) {
    std::fprintf(stderr, "grade_case: cannot run '%s': %s\n", o.command[0].c_str(), error.c_str());
    return 2;
  }
  for (const std::string& e : {check_case_files(o.dir), check_output_folder()})
    if (!e.empty()) {
      std::fprintf(stderr, "grade_case: %s\n", e.c_str());
      return 2;
    }
  const std::string why = prepare_runs(o.namespaces);
  if (o.namespaces && !namespaces_used())
    std::fprintf(
        stderr,
        "grade_case: no PID namespace (%s): processes that leave their group can outlive their case\n",
        why.c_str());

  int passed = 0, graded = 0, failed = 0, slowest = 0;
  double slowest_time = -1;
  bool reported = true;
  const Grading g = grade_command(exe, o.command, o.dir, o.lim, o.jobs, [&](const CaseResult& c) {
    const std::string detail = c.v.detail.empty() ? "" : "   " + c.v.detail;
    char line[512];
    std::snprintf(line, sizeof line, "%s  %-3s %6.2f s %7.1f MiB%s\n", cases::label(c.t).c_str(),
                  c.v.word.c_str(), c.run.cpu, static_cast<double>(c.run.peak) / 1048576.0, detail.c_str());
    reported = say(line) && reported;
    ++graded;
    passed += c.v.word == "OK";
    failed += c.v.word == "FAIL";
    if (c.run.cpu > slowest_time) {
      slowest_time = c.run.cpu;
      slowest = c.t;
    }
  });
  if (g.signal != 0) raise_again(g.signal);
  if (!g.error.empty()) {
    std::fprintf(stderr, "grade_case: cannot run '%s': %s\n", o.command[0].c_str(), g.error.c_str());
    return 2;
  }
  char summary[160];
  std::snprintf(summary, sizeof summary, "%d of %d cases OK; slowest %s, %.2f s\n", passed, graded,
                cases::label(slowest).c_str(), slowest_time);
  reported = say(summary) && reported;
  if (!reported) {
    std::fprintf(stderr, "grade_case: cannot write standard output: %s\n", std::strerror(write_errno));
    return 2;
  }
  if (failed > 0) return 2;
  return passed == graded ? 0 : 1;
}
