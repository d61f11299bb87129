// Command line of verify_case: checks one input file and its answer file, or the ten pairs
// .41 … .50 of a folder. Exit status 0 all right, 1 a file is wrong, 2 a usage error or a file
// that cannot be read.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "check_case.h"

namespace {

const char usage[] =
    "Usage: verify_case IN OUT\n"
    "       verify_case --all [DIR]\n"
    "Checks a test case: IN strictly against the input format, and OUT against answers\n"
    "recounted from IN. --all checks the pairs .41.in/.41.out ... .50.in/.50.out in DIR\n"
    "(default: the current folder), one line per case. Exit status: 0 all right, 1 a file\n"
    "is wrong, 2 a usage error or a file that cannot be read.\n";

int usage_error(const char* what, const char* arg) {
  std::fprintf(stderr, "verify_case: %s '%s'\n%s", what, arg, usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--all") == 0) {
    if (argc > 3) return usage_error("unexpected argument", argv[3]);
    const std::string dir = argc == 3 ? argv[2] : ".";
    const std::string prefix = dir == "." ? "" : (dir.back() == '/' ? dir : dir + "/");
    int status = 0;
    for (int t = 41; t <= 50; ++t) {
      const std::string in = prefix + "." + std::to_string(t) + ".in";
      const std::string out = prefix + "." + std::to_string(t) + ".out";
      const Problem p = verify_pair(in, in, out, out);
      std::printf(".%d: %s\n", t, p.status == 0 ? "ok" : p.text.c_str());
      status = std::max(status, p.status);
    }
    return status;
  }
  if (argc != 3) {
    if (argc > 3) return usage_error("unexpected argument", argv[3]);
    std::fprintf(stderr, "verify_case: expected IN and OUT\n%s", usage);
    return 2;
  }
  for (int i = 1; i < 3; ++i)
    if (argv[i][0] == '-' && argv[i][1] != '\0') return usage_error("unknown option", argv[i]);
  const Problem p = verify_pair(argv[1], argv[1], argv[2], argv[2]);
  std::printf("%s\n", p.status == 0 ? "ok" : p.text.c_str());
  return p.status;
}
