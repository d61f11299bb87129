// Command line of grade_case: runs a solution on the ten cases of a folder, N at a time, and
// reports a verdict per case as each ends, then a summary. Exit status 0 all cases OK, 1 some
// case not OK, 2 nothing could be graded (a usage error, a case file or the command missing).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "compare.h"
#include "run_case.h"

#ifndef TEST_CASE5_VERSION
#define TEST_CASE5_VERSION "unknown"
#endif

namespace {

const char usage[] =
    "Usage: grade_case [--dir DIR] [--time-limit SECONDS] [--memory-limit MIB]\n"
    "                  [--output-limit MIB] [-j N] [--] COMMAND [ARG...]\n"
    "       grade_case --help | -h | --version\n"
    "Runs COMMAND on each case .41 ... .50 of DIR (default: the current folder), with the\n"
    "case's .NN.in as standard input, and compares its output with .NN.out by tokens.\n"
    "Verdicts: OK, WA wrong answer, TLE over the CPU time limit (default 2 s) or over twice\n"
    "it plus 1 s of wall time, RE a signal or a non-zero exit status, OLE over the output\n"
    "limit (default 64 MiB), MLE over the memory limit (default 256 MiB) of resident memory.\n"
    "-j N grades N cases at once (default 1). Not a sandbox: COMMAND runs with your rights.\n"
    "Exit status: 0 all cases OK, 1 some case not OK, 2 nothing could be graded.\n";

struct Options {
  std::string dir = ".";
  Limits lim;
  int jobs = 1;
  std::vector<std::string> command;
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
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return std::fputs(usage, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 2;
    if (a == "--version")
      return std::fputs("grade_case " TEST_CASE5_VERSION "\n", stdout) >= 0 && std::fflush(stdout) == 0 ? 0
                                                                                                        : 2;
    if (a == "--") {
      ++i;
      break;
    }
    if (a.empty() || a[0] != '-') break;
    const bool takes_value =
        a == "--dir" || a == "--time-limit" || a == "--memory-limit" || a == "--output-limit" || a == "-j";
    if (!takes_value) return usage_error("unknown option '" + a + "'");
    if (i + 1 >= argc) return usage_error(a + " needs a value");
    const std::string v = argv[++i];
    double x = 0;
    if (a == "--dir") {
      if (v.empty()) return usage_error("empty folder name ''");
      o.dir = v;
    } else if (a == "--time-limit") {
      if (!parse_number(v, 3600, x)) return usage_error("bad time limit '" + v + "' (seconds, up to 3600)");
      o.lim.seconds = x;
    } else if (a == "-j") {
      if (!parse_number(v, 64, x) || x != static_cast<int>(x))
        return usage_error("bad number of jobs '" + v + "' (1 to 64)");
      o.jobs = static_cast<int>(x);
    } else {
      if (!parse_number(v, 1 << 20, x)) return usage_error("bad limit '" + v + "' for " + a + " (MiB)");
      (a == "--memory-limit" ? o.lim.memory : o.lim.output) = static_cast<long long>(x * 1048576);
    }
  }
  for (; i < argc; ++i)
    o.command.push_back(argv[i]);
  if (o.command.empty() || o.command[0].empty()) return usage_error("expected a COMMAND to grade");
  return -1;
}

// The file that `name` runs: itself when it holds a '/', else the first executable regular file
// of that name on PATH, as a shell finds it. Empty when there is none.
std::string find_program(const std::string& name) {
  auto runnable = [](const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) return runnable(name) ? name : "";
  const char* env = std::getenv("PATH");
  std::stringstream path(env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin");
  std::string folder;
  while (std::getline(path, folder, ':')) {
    const std::string p = (folder.empty() ? "." : folder) + "/" + name;
    if (runnable(p)) return p;
  }
  return "";
}

bool read_whole(const std::string& path, std::string& text) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  text = s.str();
  return !f.bad();
}

std::string signal_name(int sig) {
  const char* name = strsignal(sig);
  return name != nullptr ? name : "unknown signal";
}

// The verdict word and its detail for a finished run whose answer file is `answer_path`. The
// limits come first, in the order time, memory, output: a run stopped for one, or killed by its
// backstop (SIGXCPU, SIGXFSZ), gets that verdict rather than RE.
std::pair<std::string, std::string> judge(const Run& r, const Limits& lim, const std::string& answer_path) {
  char buf[160];
  if (r.stop == Run::time || r.cpu > lim.seconds || (!r.exited && r.code == SIGXCPU)) {
    std::snprintf(buf, sizeof buf, "CPU %.2f s, wall %.2f s, limit %.2f s", r.cpu, r.wall, lim.seconds);
    return {"TLE", buf};
  }
  if (r.stop == Run::memory || r.peak > lim.memory) {
    std::snprintf(buf, sizeof buf, "over %g MiB", static_cast<double>(lim.memory) / 1048576.0);
    return {"MLE", buf};
  }
  struct stat st {};
  const bool long_output = stat(r.out_path.c_str(), &st) == 0 && st.st_size > lim.output;
  if (r.stop == Run::output || (!r.exited && r.code == SIGXFSZ) || long_output) {
    std::snprintf(buf, sizeof buf, "over %g MiB", static_cast<double>(lim.output) / 1048576.0);
    return {"OLE", buf};
  }
  if (!r.exited)
    return {"RE", "killed by signal " + std::to_string(r.code) + " (" + signal_name(r.code) + ")"};
  if (r.code != 0) return {"RE", "exit status " + std::to_string(r.code)};
  std::string output, answers;
  if (!read_whole(r.out_path, output)) return {"RE", "its output cannot be read back"};
  if (!read_whole(answer_path, answers)) return {"WA", "the answer file cannot be read"};
  const Diff d = compare_texts(output, answers);
  if (d.same) return {"OK", ""};
  return {"WA", describe(d)};
}

bool say(const char* text) {
  return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
}

std::string temp_folder;

void remove_temp_folder() {
  if (temp_folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(temp_folder, ec);
  temp_folder.clear();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const int status = parse(argc, argv, o);
  if (status >= 0) return status;

  // Everything that can stop the grading is checked before the first case runs.
  const std::string exe = find_program(o.command[0]);
  if (exe.empty()) {
    std::fprintf(
        stderr, "grade_case: cannot run '%s': %s\n", o.command[0].c_str(),
        o.command[0].find('/') != std::string::npos ? "not an executable file" : "not found on PATH");
    return 2;
  }
  // The files are only checked here; each answer file is read when its case is judged, so the
  // grader stays small when it forks (a child's peak memory includes the grader's at the fork).
  for (int t = cases::first; t <= cases::last; ++t) {
    for (const std::string& p : {cases::input(o.dir, t), cases::answer(o.dir, t)}) {
      const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (fd < 0 || fstat(fd, &st) != 0) {
        std::fprintf(stderr, "grade_case: cannot read %s: %s\n", p.c_str(), std::strerror(errno));
        return 2;
      }
      close(fd);
      if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "grade_case: cannot read %s: not a regular file\n", p.c_str());
        return 2;
      }
    }
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "grade_case-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "grade_case: cannot make a temporary folder: %s\n", std::strerror(errno));
    return 2;
  }
  temp_folder = pattern;
  prepare_runs();

  std::vector<Run> running;
  int next = cases::first, passed = 0, graded = 0, slowest = 0;
  double slowest_time = -1;
  bool reported = true;
  auto stop_all = [&] {
    for (Run& r : running)
      kill_run(r);
    remove_temp_folder();
  };
  while (graded < cases::last - cases::first + 1) {
    while (next <= cases::last && static_cast<int>(running.size()) < o.jobs) {
      Run r;
      std::string error;
      const std::string out = temp_folder + "/" + std::to_string(next) + ".out";
      if (!start_run(r, next, exe, o.command, cases::input(o.dir, next), out, o.lim, error)) {
        stop_all();
        std::fprintf(stderr, "grade_case: cannot run '%s': %s\n", o.command[0].c_str(), error.c_str());
        return 2;
      }
      running.push_back(r);
      ++next;
    }
    if (const int sig = await_event(5)) {
      stop_all();
      std::signal(sig, SIG_DFL);
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, sig);
      sigprocmask(SIG_UNBLOCK, &one, nullptr);
      std::raise(sig);
      return 128 + sig;
    }
    for (std::size_t k = 0; k < running.size();) {
      Run& r = running[k];
      if (!poll_run(r, o.lim)) {
        ++k;
        continue;
      }
      const auto [word, detail] = judge(r, o.lim, cases::answer(o.dir, r.t));
      std::remove(r.out_path.c_str());
      char line[512];
      std::snprintf(line, sizeof line, "%s  %-3s %6.2f s %7.1f MiB%s%s\n", cases::label(r.t).c_str(),
                    word.c_str(), r.cpu, static_cast<double>(r.peak) / 1048576.0, detail.empty() ? "" : "   ",
                    detail.c_str());
      reported = say(line) && reported;
      ++graded;
      if (word == "OK") ++passed;
      if (r.cpu > slowest_time) {
        slowest_time = r.cpu;
        slowest = r.t;
      }
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  remove_temp_folder();
  char summary[160];
  std::snprintf(summary, sizeof summary, "%d of %d cases OK; slowest %s, %.2f s\n", passed, graded,
                cases::label(slowest).c_str(), slowest_time);
  reported = say(summary) && reported;
  if (!reported) {
    std::fprintf(stderr, "grade_case: cannot write standard output: %s\n", std::strerror(errno));
    return 2;
  }
  return passed == graded ? 0 : 1;
}
