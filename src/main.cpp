// Command line of test_case5: with no argument it makes the ten cases in the working folder, with
// DIR in that folder (created with its parents; after "--" DIR may start with '-'); --help (-h)
// and --version only print. Exit status
// 0 on success, 1 when a file or the folder cannot be written or memory runs out, 2 on a wrong
// argument.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "cases.h"
#include "long_options.h"
#include "out_file.h"
#include "platform.h"
#include "state.h"
#include "version.h"

namespace {

const char usage[] =
    "Usage: test_case5 [--] [DIR]\n"
    "       test_case5 --help | -h | --version\n"
    "Makes ten random test cases of the range-mode problem: the input files .41.in ... .50.in\n"
    "and their answer files .41.out ... .50.out, in DIR (created if missing) or else in the\n"
    "current folder. Names begin with a dot: list them with ls -a. Files of those names are\n"
    "replaced. Every run writes the same files. Exit status: 0 done, 1 a file could not be\n"
    "written (the message names it) or memory ran out, 2 a wrong argument.\n";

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

// operator new's handler when memory runs out: removes the temporary file being written, says so
// and ends the run, allocating nothing (not even an exception object, which may itself fail).
void on_out_of_memory() {
  out_discard();
  os_write_error(out_of_memory);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(on_out_of_memory);
  int first = 1;
  std::string folder;                                       // "" for the working folder
  if (argc > 1 && std::string(argv[1]) == "--") first = 2;  // the end of the options
  if (argc > first + 1) return wrong_argument("unexpected argument", argv[first + 1]);
  if (argc == first + 1) {
    const std::string arg = first == 1 ? full_option(argv[first], {"help", "version"}) : argv[first];
    if (first == 1 && (arg == "--help" || arg == "-h")) return print(usage);
    if (first == 1 && arg == "--version") return print("test_case5 " TEST_CASE5_VERSION "\n");
    if (arg.empty()) return wrong_argument("empty folder name", "");
    if (first == 1 && arg[0] == '-') return wrong_argument("unknown option", argv[first]);
    if (!os_make_folders(arg)) {
      if (errno == ENOMEM)
        std::fputs(out_of_memory, stderr);
      else
        std::fprintf(stderr, "test_case5: cannot create folder %s: %s\n", argv[first], std::strerror(errno));
      return 1;
    }
    folder = arg;
  }
  out_catch_signals();
  // Memory that operator new cannot get ends the run in on_out_of_memory; memory the C library
  // cannot get (a stream's buffer) fails the file with ENOMEM, reported the same way.
  for (int t = FIRST_CASE; t <= LAST_CASE; ++t) {
    if (make_case(t, folder)) continue;
    std::fputs(failure_message(folder).c_str(), stderr);
    return 1;
  }
  return 0;
}
