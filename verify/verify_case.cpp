// Command line of verify_case: checks one input file and its answer file, or the ten pairs
// .41 … .50 of a folder. Exit status 0 all right, 1 a file is wrong, 2 a usage error, a file
// that cannot be read, or a verdict that cannot be written.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "case_names.h"
#include "check_case.h"

#ifndef TEST_CASE5_VERSION
#define TEST_CASE5_VERSION "unknown"
#endif

namespace {

const char usage[] =
    "Usage: verify_case IN OUT\n"
    "       verify_case --all [DIR]\n"
    "       verify_case --help | -h | --version\n"
    "Checks a test case: IN strictly against the input format, and OUT against answers\n"
    "recounted from IN. --all checks the pairs .41.in/.41.out ... .50.in/.50.out in DIR\n"
    "(default: the current folder), one line per case. Exit status: 0 all right, 1 a file\n"
    "is wrong, 2 a usage error, a file that cannot be read or a verdict that cannot be written.\n";

int usage_error(const char* what, const char* arg) {
  std::fprintf(stderr, "verify_case: %s '%s'\n%s", what, arg, usage);
  return 2;
}

// Writes text on standard output; a verdict that does not reach it is an error of its own.
bool say(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return true;
  std::fprintf(stderr, "verify_case: cannot write standard output: %s\n", std::strerror(errno));
  return false;
}

// Checks the ten pairs in dir; the status is the worst of them.
int check_all(const std::string& dir) {
  int status = 0;
  for (int t = cases::first; t <= cases::last; ++t) {
    const std::string in = cases::input(dir, t), out = cases::answer(dir, t);
    const Problem p = verify_pair(in, in, out, out);
    if (!say(cases::label(t) + ": " + (p.status == 0 ? "ok" : p.text) + "\n")) return 2;
    status = std::max(status, p.status);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc >= 2 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) return say(usage) ? 0 : 2;
  if (argc == 2 && first == "--version") return say("verify_case " TEST_CASE5_VERSION "\n") ? 0 : 2;
  if (first == "--all") {
    if (argc > 3) return usage_error("unexpected argument", argv[3]);
    if (argc == 3 && argv[2][0] == '\0') return usage_error("empty folder name", "");
    return check_all(argc == 3 ? argv[2] : ".");
  }
  if (argc != 3) {
    if (argc > 3) return usage_error("unexpected argument", argv[3]);
    std::fprintf(stderr, "verify_case: expected IN and OUT\n%s", usage);
    return 2;
  }
  for (int i = 1; i < 3; ++i)
    if (argv[i][0] == '-' && argv[i][1] != '\0') return usage_error("unknown option", argv[i]);
  const Problem p = verify_pair(argv[1], argv[1], argv[2], argv[2]);
  return say((p.status == 0 ? "ok" : p.text) + "\n") ? p.status : 2;
}
