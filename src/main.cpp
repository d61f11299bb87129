// Command line of test_case5: no argument makes the ten cases 41..50 in the working folder;
// --help and --version only print. Exit status 0 on success, 1 when a file cannot be written,
// 2 on a wrong argument.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "out_file.h"
#include "test_case5.h"

#ifndef TEST_CASE5_VERSION
#define TEST_CASE5_VERSION "unknown"
#endif

namespace {

const char usage[] =
    "Usage: test_case5 [--help | --version]\n"
    "Makes ten random test cases of the range-mode problem in the current folder:\n"
    "the input files .41.in ... .50.in and their answer files .41.out ... .50.out\n"
    "(names begin with a dot: list them with ls -a). Files of those names are replaced.\n"
    "Every run writes the same files. Exit status: 0 done, 1 a file could not be\n"
    "written (the message names it), 2 a wrong argument.\n";

// Prints text on stdout; a failed write (a closed or full standard output) is an error.
int print(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "test_case5: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool known = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0;
    if (argc == 2 && known) return print(argv[1][2] == 'h' ? usage : "test_case5 " TEST_CASE5_VERSION "\n");
    std::fprintf(stderr, "test_case5: unexpected argument '%s'\n%s", argv[known ? 2 : 1], usage);
    return 2;
  }
  for (int t = 41; t <= 50; ++t) {
    if (!make_case(t)) {
      std::fprintf(stderr, "test_case5: cannot write %s: %s\n", in, std::strerror(out_errno));
      return 1;
    }
  }
  return 0;
}
