// Command line of test_case5: with no argument it makes the ten cases in the working folder, with
// DIR in that folder (created with its parents; after "--" DIR may start with '-'); -j N sets the
// number of threads (default the machine's hardware threads, at most 10); --help (-h) and
// --version (or any beginning of those names) only print. Exit status
// 0 on success, 1 when a file or the folder cannot be written or memory runs out, 2 on a wrong
// argument.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "case_run.h"
#include "cases.h"
#include "long_options.h"
#include "platform.h"
#include "temp_files.h"
#include "version.h"

namespace {

const char usage[] =
    "Usage: test_case5 [-j N] [--] [DIR]\n"
    "       test_case5 --help | -h | --version\n"
    "Makes ten random test cases of the range-mode problem: the input files .41.in ... .50.in\n"
    "and their answer files .41.out ... .50.out, in DIR (created if missing) or else in the\n"
    "current folder. Names begin with a dot: list them with ls -a. Files of those names are\n"
    "replaced. Every run writes the same files. -j N answers N cases at once (1 to 10; the\n"
    "default is the machine's hardware threads, at most 10). Exit status: 0 done, 1 a file\n"
    "could not be written (the message names it) or memory ran out, 2 a wrong argument.\n";

// Prints text on stdout; a failed write (a closed or full standard output) is an error.
int print(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "test_case5: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int wrong_argument(const char* what, const char* arg) {
  std::fprintf(stderr, "test_case5: %s '%s'\n%s", what, arg, usage);
  return 2;
}

const char out_of_memory[] = "test_case5: out of memory\n";

// The value of -j: a number of threads from 1 to CASES, in plain decimal; 0 when it is none.
int jobs_of(const char* text) {
  int value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || value > CASES) return 0;
    value = value * 10 + (*c - '0');
  }
  return value <= CASES ? value : 0;
}

// The long option that `arg` names by the rule of all the programs (long_options.h: "--v" is
// --version), or else `arg` as it was; neither option takes a value, so "--v=1" names none.
std::string long_option(const std::string& arg) {
  static const std::vector<std::string> names = {"help", "version"};
  const LongOption m = match_long_option(arg, names);
  const bool named = m.match == OptionMatch::exact || m.match == OptionMatch::prefix;
  return named && arg.find('=') == std::string::npos ? "--" + m.name : arg;
}

// operator new's handler when memory runs out: removes every temporary file being written, says
// so and ends the run, allocating nothing (not even an exception object, which may itself fail).
void on_out_of_memory() {
  temp_files_remove_all();
  os_write_error(out_of_memory);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(on_out_of_memory);
  int first = 1;
  int jobs = default_jobs();
  // -j N or -jN, before anything else.
  while (first < argc && std::strncmp(argv[first], "-j", 2) == 0 &&
         (argv[first][2] == '\0' || (argv[first][2] >= '0' && argv[first][2] <= '9'))) {
    const char* value = argv[first][2] != '\0' ? argv[first] + 2 : argv[++first];
    if (value == nullptr) return wrong_argument("missing number of threads after", "-j");
    jobs = jobs_of(value);
    if (jobs == 0) return wrong_argument("-j takes a number of threads from 1 to 10, not", value);
    ++first;
  }
  bool options = true;                                     // whether an argument may still be an option
  std::string folder;                                      // "" for the working folder
  if (argc > first && std::string(argv[first]) == "--") {  // the end of the options
    ++first;
    options = false;
  }
  if (argc > first + 1) return wrong_argument("unexpected argument", argv[first + 1]);
  if (argc == first + 1) {
    const std::string arg = options ? long_option(argv[first]) : argv[first];
    if (options && (arg == "--help" || arg == "-h")) return print(usage);
    if (options && arg == "--version") return print("test_case5 " TEST_CASE5_VERSION "\n");
    if (arg.empty()) return wrong_argument("empty folder name", "");
    if (options && arg[0] == '-') return wrong_argument("unknown option", argv[first]);
    if (!os_make_folders(arg)) {
      if (errno == ENOMEM)
        std::fputs(out_of_memory, stderr);
      else
        std::fprintf(stderr, "test_case5: cannot create folder %s: %s\n", argv[first], std::strerror(errno));
      return 1;
    }
    folder = arg;
  }
  temp_files_catch_signals();
  // Memory that operator new cannot get ends the run in on_out_of_memory; memory the C library
  // cannot get (a stream's buffer) fails the file with ENOMEM, reported the same way.
  const auto run = std::make_unique<CaseRun>(folder);
  if (run->make_all(jobs)) return 0;
  std::fputs(run->failure_message().c_str(), stderr);
  return 1;
}
