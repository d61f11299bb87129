// Command line of verify_case: checks one input file and its answer file, or every case .N of a
// folder. Exit status 0 all right, 1 a file is wrong, 2 a usage error, a file or folder that
// cannot be read (a case's file missing, a folder with no case), or a verdict that cannot be
// written.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "case_folder.h"
#include "check_case.h"
#include "long_options.h"
#include "printable.h"
#include "say.h"
#include "version.h"

namespace {

const char usage[] =
    "Usage: verify_case [--] IN OUT\n"
    "       verify_case --all [--] [DIR]\n"
    "       verify_case --help | -h | --version\n"
    "Checks a test case: IN strictly against the input format, and OUT against answers\n"
    "recounted from IN. --all checks every pair .N.in/.N.out in DIR (default: the current\n"
    "folder), N any number, in numeric order, one line per case. Exit status: 0 all right,\n"
    "1 a file is wrong, 2 a usage error, a file or folder that cannot be read (a case's file\n"
    "missing, a folder with no case) or a verdict that cannot be written.\n";

int usage_error(const char* what, const char* arg) {
  std::fprintf(stderr, "verify_case: %s '%s'\n%s", what, arg, usage);
  return 2;
}

// Writes text on standard output; a verdict that does not reach it is an error of its own.
bool printed(const std::string& text) {
  if (say(text)) return true;
  std::fprintf(stderr, "verify_case: cannot write standard output: %s\n", std::strerror(say_failure()));
  return false;
}

// A case of a folder: its pair checked, or the file it lacks.
Problem check_case(const FolderCase& c) {
  if (!c.has_answer) return {2, "no answer file " + c.answer};
  if (!c.has_input) return {2, "no input file " + c.input};
  return verify_pair(c.input, c.input, c.answer, c.answer);
}

// Checks every case in dir, a line each; the status is the worst of them. A folder that cannot be
// listed, or holds no case, is said once.
int check_all(const std::string& dir) {
  const FolderListing listing = list_cases(dir);
  if (listing.problem.status != 0) {
    std::fprintf(stderr, "verify_case: %s\n", escaped(listing.problem.text).c_str());
    return listing.problem.status;
  }
  if (listing.cases.empty()) {
    std::fprintf(stderr, "verify_case: no case in %s (no .N.in or .N.out file)\n", escaped(dir).c_str());
    return 2;
  }
  int status = 0;
  for (const FolderCase& c : listing.cases) {
    const Problem p = check_case(c);
    if (!printed("." + c.number + ": " + (p.status == 0 ? "ok" : escaped(p.text)) + "\n")) return 2;
    status = std::max(status, p.status);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Options first; "--" ends them, so a file or folder name may then start with '-'.
  std::vector<std::string> args(argv + 1, argv + argc);
  static const std::vector<std::string> longs = {"all", "help", "version"};
  for (std::size_t k = 0; k < args.size() && k < 2 && args[k] != "--"; ++k) {  // the options' places
    if (match_long_option(args[k], longs).match == OptionMatch::ambiguous)
      return usage_error("ambiguous option", args[k].c_str());
    args[k] = full_option(args[k], longs);
  }
  const bool all = !args.empty() && args[0] == "--all";
  if (all) args.erase(args.begin());
  const bool ended = !args.empty() && args[0] == "--";
  if (ended) args.erase(args.begin());
  if (!all && !ended && args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
    return printed(usage) ? 0 : 2;
  if (!all && !ended && args.size() == 1 && args[0] == "--version")
    return printed("verify_case " TEST_CASE5_VERSION "\n") ? 0 : 2;
  if (all) {
    if (args.size() > 1) return usage_error("unexpected argument", args[1].c_str());
    if (args.size() == 1 && args[0].empty()) return usage_error("empty folder name", "");
    if (!ended && args.size() == 1 && args[0].size() > 1 && args[0][0] == '-')
      return usage_error("unknown option", args[0].c_str());
    return check_all(args.empty() ? "." : args[0]);
  }
  if (args.size() != 2) {
    if (args.size() > 2) return usage_error("unexpected argument", args[2].c_str());
    std::fprintf(stderr, "verify_case: expected IN and OUT\n%s", usage);
    return 2;
  }
  if (!ended)
    for (const std::string& a : args)
      if (a.size() > 1 && a[0] == '-') return usage_error("unknown option", a.c_str());
  const Problem p = verify_pair(args[0], args[0], args[1], args[1]);
  return printed((p.status == 0 ? "ok" : escaped(p.text)) + "\n") ? p.status : 2;
}
