// One row per option, in the order the usage gives them; getopt_long reads them ("+": options
// end at the command). A row's apply checks and stores its value; its message is the usage error.
#include "options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "bounds.h"
#include "long_options.h"
#include "printable.h"
#include "say.h"
#include "version.h"

namespace {

// Turns argv into an Options in two stages: each value is checked alone by its row as getopt_long
// returns it, then read_validation and check_mode judge the options together once all are in,
// since they may come in whatever order. option_rows is the one table behind this: parse_options
// derives from it getopt_long's long and short tables and the codes that lead back to a row. A
// failure travels as message text to usage_error, which prints it and gives status 2, while
// nullopt means the grading goes on. The scan works on getopt's global state and does not reset
// optind, so parse_options is meant to run once per process.
const char usage[] =
    "Usage: grade_case [--dir DIR] [--cases .N,...] [LIMITS] [-j N] [--compile LANG=COMMAND] [--report FILE] "
    "[--html FILE]\n"
    "                  [--no-namespace] [--no-confine] [--allow-read PATH]... [--env NAME[=VALUE]]...\n"
    "                  [--run-uid UID] [--] COMMAND [ARG...]\n"
    "       grade_case --solutions FOLDER [--dir DIR] [--cases .N,...] [LIMITS] [-j N] [--compile "
    "LANG=COMMAND]\n"
    "                  [--report FILE] [--html FILE] [--no-namespace] [--no-confine] [--allow-read PATH]...\n"
    "                  [--env NAME[=VALUE]]... [--run-uid UID]\n"
    "       (either: [--validator-flags WORDS] [--output-validator SOURCE]\n"
    "                [--validate --input-validator SOURCE...])\n"
    "       grade_case --mutants SOURCE [--dir DIR] [--cases .N,...] [LIMITS] [-j N] [--report FILE]\n"
    "                  [--html FILE] [--compile LANG=COMMAND] [--min-score P] [--equivalent FILE]\n"
    "                  [--hunt [--hunt-inputs N] [--hunt-seconds S] [--hunt-seed N] [--hunt-bounds B]\n"
    "                  [--hunt-into DIR]]\n"
    "                  [--no-namespace] [--no-confine]\n"
    "       grade_case --problem PACKAGE [--cases LABEL,...] [LIMITS] [-j N] [--report FILE] [--html FILE]\n"
    "                  [--compile LANG=COMMAND] [--no-namespace] [--no-confine] [--allow-read PATH]...\n"
    "       grade_case --confinement [--no-namespace] [--no-confine] [--run-uid UID] [-j N]\n"
    "       grade_case --help | -h | --version\n"
    "LIMITS: --time-limit SECONDS (default 2), --memory-limit MIB (256), --output-limit MIB (64),\n"
    "--process-limit N (256); --time-resolution SECONDS (0.1) for a derived time limit.\n"
    "Runs COMMAND on each case of DIR (default: the current folder): every pair .N.in and .N.out\n"
    "(the ten .41 ... .50, and any added), or those --cases names; with the case's .N.in as\n"
    "standard input, and compares its output with .N.out by tokens.\n"
    "Verdicts: OK, WA wrong answer, TLE over the CPU time limit or over twice it plus 1 s of\n"
    "wall time, MLE over the memory limit of resident memory, OLE over the output limit,\n"
    "RE a signal or a non-zero exit status, FAIL the grader could not judge. Times and\n"
    "memory are those of the whole process tree.\n"
    "--solutions grades every solution of FOLDER against what its subfolder expects\n"
    "(accepted, rejected, wrong_answer, time_limit_exceeded, run_time_error, brute_force,\n"
    "memory_limit_exceeded) and submissions.yaml;\n"
    "without --time-limit it is inferred as the package format does (a multiple of the resolution\n"
    "at least twice the slowest time of those that may not get TLE, under 1/1.5 of those that must).\n"
    "--problem grades a pass-fail problem package as it is: the limits of its problem.yaml (the\n"
    "format's defaults where it says none: 2048 MiB, 8 MiB of output, a resolution of 1 s; the\n"
    "options given override them), its cases data/sample/** and data/secret/** (named by their\n"
    "paths, secret/group1/03-max), each solution of submissions/ against its folder and\n"
    "submissions.yaml; with the format's verdicts (over the memory limit RTE, a flood of output or of\n"
    "processes TLE, wall time over the limit TLE).\n"
    "Sources (.c; .cpp .cc .cxx .c++ .C; .py .py3; .java; .rs; .go; .pas; .js; .sh; .kt; .rb; .lua; .pm;\n"
    ".f90; .pl; .awk; or a folder of them) are built first, once (a cache in $GRADE_CASE_CACHE,\n"
    "$XDG_CACHE_HOME/grade_case or ~/.cache/grade_case); --compile LANG=COMMAND replaces a language's\n"
    "command ({files} the sources, {main} the entry point, {binary} the program; python3=pypy3 runs\n"
    "Python 3 under PyPy).\n"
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
    "share of mutants some case kills: two runs of it there not OK for the same reason (a TLE only at\n"
    "three times the original's CPU time; the others are slower or unsteady, not killed).\n"
    "--equivalent FILE reads the setter's marks, one a line,\n"
    "'file:line:col before → after  # reason' as the survivors are printed: a marked survivor is\n"
    "not scored; a marked mutant that is killed stays scored and is a warning, as is a mark that\n"
    "matches no mutant. --hunt then tries --hunt-inputs N (default 200) inputs of this problem drawn\n"
    "from a seed (--hunt-seed N, default 1) within --hunt-bounds n=N,m=M,q=Q,letters=L (default the\n"
    "problem's sizes, n=40000,m=40000,q=5000,letters=10), smallest first, answered by the recount, a\n"
    "survivor run only on those that reach its line (the original's coverage) and its sanitizer build\n"
    "beside it, until each survivor is killed (the original OK, two runs of the survivor not OK for\n"
    "the same reason; likely equivalent after 100 reaching inputs without a kill): the same seed and\n"
    "N give the same inputs and kills; --hunt-seconds S only cuts the hunt short, and says so. A killing\n"
    "input is shrunk, and --hunt-into DIR (made when missing) writes the inputs kept as new cases\n"
    "(.51 and up), verified.\n"
    "--validator-flags \"WORDS\" checks outputs as the package format's default output validator\n"
    "(tokens at any whitespace, letters up to case; case_sensitive, space_change_sensitive,\n"
    "float_tolerance E, float_absolute_tolerance E, float_relative_tolerance E);\n"
    "--output-validator SOURCE by a program (exit 42 OK, 43 WA, else FAIL) given input, answer,\n"
    "a feedback folder and WORDS; --validate --input-validator SOURCE... checks every input first.\n"
    "Everything after COMMAND is its own: options there go to the solution, not to grade_case.\n"
    "Exit status: 0 all cases OK (every solution as expected), 1 some not, 2 nothing could be\n"
    "graded or the grader failed; with --mutants 0 the score measured, 1 below --min-score P (percent).\n";

// A usage error: what is wrong, and one line on where the options are (the whole usage is
// --help's).
int usage_error(const std::string& what) {
  std::fprintf(stderr,
               "grade_case: %s\nUsage: grade_case [OPTION]... [--] COMMAND [ARG]... | --solutions FOLDER | "
               "--mutants SOURCE (grade_case --help for every option)\n",
               what.c_str());
  // Returned rather than exited with, so a caller can write "return usage_error(...)" and the 2
  // becomes the optional status parse_options hands back.
  return 2;
}

// The edit distance of a and b (insertions, deletions, substitutions, swaps of neighbours).
std::size_t distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i letters of a and the first j of b; the extra row
  // and column stand for the empty prefixes.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Reaching an empty prefix costs one deletion per letter; the loop below is the same with
  // insertions.
  for (std::size_t i = 0; i <= a.size(); ++i)
    d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j)
    d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of deleting a letter of a, inserting one of b, or pairing the two, which is
      // free when they are equal.
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of neighbours counts as one edit, not two substitutions: for "hmtl" and "html",
      // d[3][3] comes from d[1][1] + 1 = 1, and the equal last letter keeps the result at 1. The
      // tests on i and j keep the indexes from going below 0.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// " (did you mean '--time-limit'?)" for the one option nearest to an unknown one, when it is near
// (at most 2 edits, and fewer than a third of its letters); else "".
std::string did_you_mean(const std::string& typed, const std::vector<std::string>& names) {
  // For a word of dashes alone find_first_not_of gives npos, on which substr would throw; the min
  // turns that into an empty word.
  const std::string word = typed.substr(std::min(typed.find_first_not_of('-'), typed.size()));
  std::string best;
  // One more than the 2 edits accepted, since the test below is strict; among equally near names
  // the earlier row therefore wins.
  std::size_t best_d = 3;
  for (const std::string& n : names) {
    const std::size_t d = distance(word, n);
    // The second test keeps short names from matching almost anything: "jbos" suggests jobs (1
    // edit, 3 < 4), but "evn" does not suggest env (3 < 3 fails), and 2 edits need a name of at
    // least 7 letters.
    if (d < best_d && d * 3 < n.size()) {
      best_d = d;
      best = n;
    }
  }
  return best.empty() ? "" : " (did you mean '--" + best + "'?)";
}

// A positive number in plain decimal notation, at most `most`.
bool parse_number(const std::string& s, double most, double& value) {
  // The filter runs before strtod because strtod alone would also take leading blanks, signs,
  // exponents, hexadecimal, "inf" and "nan".
  if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  // The end test refuses what passes the filter without being one number: "1.2.3" stops at the
  // second point, and "." converts nothing. value is written even when the answer is false, so
  // callers read into a local and store it only on success.
  return *end == '\0' && value > 0 && value <= most;
}

// A whole number from 1 to most.
bool parse_whole(const std::string& s, double most, double& value) {
  // The range is checked first, so the cast to long only sees values up to most. "3.0" passes as 3
  // and "2.5" does not; being above 0 and whole gives the lower bound of 1.
  return parse_number(s, most, value) && value == static_cast<long>(value);
}

// An option that takes no value sets `flag` to `set_to`; one that takes a value has `apply`,
// which checks and stores it (an Error is a usage error).
struct OptionRow {
  const char* name;  // the long name
  // Where it is not 0, it is also the code getopt_long returns for the row.
  char letter;       // the short one, or 0
  // The member to set in a row without a value, nullptr in the others. parse_options goes through
  // it whenever apply is empty, so a row must have one of the two.
  bool Options::*flag;
  // False in the rows that switch off something on by default, such as no-namespace; not looked at
  // when the row has an apply.
  bool set_to;
  std::function<Error(Options& o, const std::string& v)> apply;
  // A row's nullptr makes an empty std::function, which compares equal to nullptr; this decides
  // whether getopt_long asks for an argument.
  bool value() const { return apply != nullptr; }
};

// Stores a limit given in MiB as whole bytes, cutting off the fraction; field keeps its old value
// on an error.
Error set_limit_mib(long long& field, const std::string& v, const char* option) {
  double x = 0;
  // The top, 1 << 20 MiB, is 2^40 bytes, well within long long. The second test refuses positive
  // values that would be cut to a limit of 0: 0.0000001 MiB is about 0.1 byte, while 0.5 gives
  // 524288.
  if (!parse_number(v, 1 << 20, x) || static_cast<long long>(x * 1048576) == 0)
    return "bad limit '" + v + "' for " + option + " (MiB, at least a byte)";
  field = static_cast<long long>(x * 1048576);
  return std::nullopt;
}

// Used for file names as well as folders: `what` only words the message. Empty is refused because
// Options uses "" for an option not given; whether the path exists is not looked at here. Given
// twice, the last value stays.
Error set_folder(std::string& field, const std::string& v, const char* what) {
  if (v.empty()) return std::string("empty ") + what + " name ''";
  field = v;
  return std::nullopt;
}

// The table is built on the first call and lives as long as the program, so the reference and the
// name pointers handed to getopt_long stay valid.
const std::vector<OptionRow>& option_rows() {
  static const std::vector<OptionRow> rows = {
      {"dir", 0, nullptr, false,
       [](Options& o, const std::string& v) { return set_folder(o.session.dir, v, "folder"); }},
      {"cases", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         // An empty Options::cases means all cases, so an empty list let through would grade
         // everything. The names themselves are checked during planning, when the folder or
         // package they belong to is known.
         if (v.empty()) return std::string("empty list of cases '' (.N, separated by commas: .43,.51)");
         o.cases = v;
         return std::nullopt;
       }},
      {"time-limit", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         double x = 0;
         // parse_number only refuses 0 and below, so the lower bound of a millisecond is tested
         // here.
         if (!parse_number(v, 3600, x) || x < 0.001)
           return "bad time limit '" + v + "' (seconds, 0.001 to 3600)";
         o.session.lim.seconds = x;
         // Tells a limit that was given from a default one: plan_package then leaves it alone, and
         // check_mode refuses a --time-resolution beside it.
         o.session.time_given = true;
         return std::nullopt;
       }},
      {"memory-limit", 0, nullptr, false,
       [](Options& o, const std::string& v) {
         // Without this mark plan_package would replace the value by the package's own memory
         // limit. Setting it before the value is checked does no harm, since an error ends the
         // parsing.
         o.memory_given = true;
         return set_limit_mib(o.session.lim.memory, v, "--memory-limit");
       }},
      {"output-limit", 0, nullptr, false,
       [](Options& o, const std::string& v) {
         o.output_given = true;
         return set_limit_mib(o.session.lim.output, v, "--output-limit");
       }},
      {"jobs", 'j', nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         double x = 0;
         if (!parse_whole(v, 64, x)) return "bad number of jobs '" + v + "' (1 to 64)";
         o.jobs = static_cast<int>(x);
         return std::nullopt;
       }},
      {"no-namespace", 0, &Options::namespaces, false, nullptr},
      {"no-confine", 0, &Options::confine, false, nullptr},
      {"allow-read", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         struct stat st {};
         // Emptiness is tested first and has its own message. stat follows symbolic links, so a
         // dangling link is refused like a missing path; a file and a folder both pass.
         if (v.empty() || stat(v.c_str(), &st) != 0)
           return "cannot allow reading '" + escaped(v) +
                  "': " + (v.empty() ? "empty path" : std::strerror(errno));
         o.allow_read.push_back(v);
         return std::nullopt;
       }},
      {"env", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         // Only the part before the first '=' is searched for blanks, or the whole word when there
         // is no '=': "MSG=a b" passes, "MY VAR=1" does not.
         if (v.empty() || v[0] == '=' || v.substr(0, v.find('=')).find_first_of(" \t\n") != std::string::npos)
           return "bad --env '" + escaped(v) + "' (NAME or NAME=VALUE)";
         // Each --env adds an entry, in command-line order, instead of replacing the one before.
         o.env.push_back(v);
         return std::nullopt;
       }},
      {"run-uid", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         double x = 0;
         // The lower bound of 1 keeps root from being named as the runs' user. The upper one stays
         // below 2^31 - 1, with 483647 ids left for the users counted up from it.
         if (!parse_whole(v, 2147000000, x)) return "bad --run-uid '" + v + "' (1 to 2147000000)";
         o.run_uid = static_cast<uid_t>(x);
         return std::nullopt;
       }},
      {"process-limit", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         double x = 0;
         if (!parse_whole(v, 100000, x)) return "bad process limit '" + v + "' (1 to 100000)";
         o.session.lim.processes = static_cast<int>(x);
         return std::nullopt;
       }},
      {"time-resolution", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         double x = 0;
         if (!parse_number(v, 3600, x) || x < 0.001)
           return "bad time resolution '" + v + "' (seconds, 0.001 to 3600)";
         o.session.resolution = x;
         // Lets plan_package keep this resolution over the package's, and lets check_mode refuse
         // it where no time limit is derived.
         o.resolution_given = true;
         return std::nullopt;
       }},
      {"solutions", 0, nullptr, false,
       [](Options& o, const std::string& v) { return set_folder(o.solutions, v, "folder"); }},
      {"report", 0, nullptr, false,
       [](Options& o, const std::string& v) { return set_folder(o.session.report, v, "report file"); }},
      {"html", 0, nullptr, false,
       [](Options& o, const std::string& v) { return set_folder(o.session.html, v, "page file"); }},
      {"mutants", 0, nullptr, false,
       [](Options& o, const std::string& v) { return set_folder(o.mutants.source, v, "source"); }},
      {"compile", 0, nullptr, false,
       [](Options& o, const std::string& v) { return parse_compile_option(v, o.build); }},
      {"min-score", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         double x = 0;
         if (!parse_number(v, 100, x)) return "bad --min-score '" + v + "' (percent, above 0 to 100)";
         o.mutants.min_score = x;
         return std::nullopt;
       }},
      {"equivalent", 0, nullptr, false,
       [](Options& o, const std::string& v) { return set_folder(o.mutants.equivalent, v, "marks file"); }},
      {"hunt", 0, &Options::hunt, true, nullptr},
      {"hunt-seconds", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         double x = 0;
         if (!parse_number(v, 86400, x) || x < 0.1)
           return "bad --hunt-seconds '" + v + "' (seconds, 0.1 to 86400)";
         o.mutants.hunt.seconds = x;
         // Set by each --hunt-* setting, apart from --hunt itself, so that check_mode can refuse a
         // setting given without the hunt it belongs to.
         o.hunt_given = true;
         return std::nullopt;
       }},
      {"hunt-inputs", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         double x = 0;
         if (!parse_whole(v, 1000000, x) || x < 1) return "bad --hunt-inputs '" + v + "' (1 to 1000000)";
         o.mutants.hunt.inputs = static_cast<long>(x);
         o.hunt_given = true;
         return std::nullopt;
       }},
      {"hunt-bounds", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         o.hunt_given = true;
         // parse_bounds writes straight into the stored bounds; what it returns on failure is put
         // after the option and value the user typed.
         if (Error e = hunt::parse_bounds(v, o.mutants.hunt.bounds))
           return "bad --hunt-bounds '" + escaped(v) + "': " + *e;
         return std::nullopt;
       }},
      {"hunt-seed", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos)
           return "bad --hunt-seed '" + v + "' (a whole number, 0 to 999999999999999999)";
         // Read as an integer instead of through parse_number, which refuses 0 and whose double is
         // exact for whole numbers only up to 2^53. The test above lets through only digits, few
         // enough for 64 bits, so stoull does not throw.
         o.mutants.hunt.seed = std::stoull(v);
         o.hunt_given = true;
         return std::nullopt;
       }},
      {"hunt-into", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         o.hunt_given = true;
         return set_folder(o.mutants.hunt.into, v, "folder");
       }},
      // A problem package graded as it is.
      {"problem", 0, nullptr, false,
       [](Options& o, const std::string& v) { return set_folder(o.problem, v, "package folder"); }},
      // How outputs are checked, and the input validators.
      {"validator-flags", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         ValidationOptions& w = o.validation;
         // Most options let a later value replace an earlier one; this one refuses a second. The
         // test is on flags_given and not on the words, so an empty value counts as given too.
         if (w.flags_given) return std::string("--validator-flags given twice");
         w.flags_given = true;
         w.flag_words = split_words(v);  // read once every option is: they may be a custom validator's
         return std::nullopt;
       }},
      {"output-validator", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         // Here a non-empty name is enough to show that the option was given, because set_folder
         // never stores an empty one.
         if (!o.validation.output_validator.empty()) return std::string("--output-validator given twice");
         return set_folder(o.validation.output_validator, v, "output validator");
       }},
      {"input-validator", 0, nullptr, false,
       [](Options& o, const std::string& v) -> Error {
         if (v.empty()) return std::string("empty input validator name ''");
         // Repeating the option adds a validator, in command-line order.
         o.validation.input_validators.push_back(v);
         return std::nullopt;
       }},
      {"validate", 0, &Options::validate, true, nullptr},
      {"quiet", 'q', &Options::quiet, true, nullptr},
      {"confinement", 0, &Options::confinement, true, nullptr},
      {"help", 'h', &Options::help, true, nullptr},
      {"version", 0, &Options::version, true, nullptr},
  };
  return rows;
}

// What the options given together must be: one mode, and what each mode takes.
std::optional<int> check_mode(const Options& o) {
  // Both names are empty when neither option is given, hence the first test. Giving "-" to both is
  // refused too, as the JSON and the page would run together on standard output.
  if (!o.session.html.empty() && o.session.html == o.session.report)
    return usage_error("--report and --html both write to '" + o.session.html + "'");
  // The modes are tested in turn and each returns before the next one's rules, so every check
  // below the --problem block can take it that neither --confinement nor --problem was given.
  if (o.confinement) {
    if (!o.solutions.empty() || !o.mutants.source.empty() || !o.command.empty() || !o.problem.empty())
      return usage_error(
          "--confinement grades nothing: it takes no COMMAND, --solutions, --mutants or --problem");
    return std::nullopt;
  }
  if (!o.problem.empty()) {
    if (!o.solutions.empty() || !o.mutants.source.empty() || o.hunt || o.hunt_given)
      return usage_error(
          "--problem grades the package's own submissions/: not with --solutions, --mutants or --hunt");
    // Only the value is compared, so an explicit "--dir ." passes; plan_package then sets the
    // folder to the package's.
    if (o.session.dir != ".") return usage_error("--problem reads the package's data/: it takes no --dir");
    if (!o.command.empty()) return usage_error("--problem takes no COMMAND ('" + o.command[0] + "')");
    // Alone, --time-resolution is fine here: it replaces the package's own when the limit is
    // derived.
    if (o.resolution_given && o.session.time_given)
      return usage_error("--time-resolution is only for a derived time limit (not with --time-limit)");
    return std::nullopt;
  }
  if (!o.mutants.equivalent.empty() && o.mutants.source.empty())
    return usage_error("--equivalent marks mutants: it goes with --mutants only");
  // Asked before the next test, so that "--hunt-seed 3" alone is told of the missing --mutants
  // first.
  if ((o.hunt || o.hunt_given) && o.mutants.source.empty())
    return usage_error("--hunt looks for cases that kill mutants: it goes with --mutants only");
  // Past the test above --mutants is known to be given, so the only thing missing is --hunt.
  if (o.hunt_given && !o.hunt)
    return usage_error(
        "--hunt-inputs, --hunt-seconds, --hunt-seed, --hunt-bounds and --hunt-into go with --hunt");
  if (!o.mutants.source.empty()) {
    if (!o.solutions.empty()) return usage_error("--mutants and --solutions do not go together");
    if (!o.command.empty()) return usage_error("--mutants takes no COMMAND ('" + o.command[0] + "')");
    return std::nullopt;
  }
  if (o.resolution_given && (o.solutions.empty() || o.session.time_given))
    return usage_error(
        "--time-resolution is only for a derived time limit (--solutions without --time-limit)");
  if (!o.solutions.empty()) {
    if (!o.command.empty()) return usage_error("--solutions takes no COMMAND ('" + o.command[0] + "')");
    return std::nullopt;
  }
  // plan_mode reads command[0] without a test of its own once the other modes are excluded, so
  // this check must hold. An empty first word names no program and is refused with the same
  // message.
  if (o.command.empty() || o.command[0].empty()) return usage_error("expected a COMMAND to grade");
  return std::nullopt;
}

}  // namespace

std::optional<int> parse_options(int argc, char** argv, Options& o) {
  const std::vector<OptionRow>& rows = option_rows();
  std::vector<option> longs;
  // "+" stops at the first word that is no option, so the command's own options are left to it.
  // The ":" makes a missing value come back as ':' instead of '?', which keeps the two messages
  // apart.
  std::string shorts = "+:";
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // A row without a letter gets 1000 plus its index, beyond any letter and beyond ':' and '?':
    // cases, at index 1, is 1001, while jobs is 'j'. The lookup after the call repeats this
    // formula, and the two must agree.
    const int val = rows[k].letter != 0 ? rows[k].letter : 1000 + static_cast<int>(k);
    // The null third field makes getopt_long return val instead of storing it through a pointer.
    longs.push_back({rows[k].name, rows[k].value() ? required_argument : no_argument, nullptr, val});
    // A ":" after a letter asks for a value; with the rows above the string ends up as "+:j:qh".
    if (rows[k].letter != 0) shorts += std::string(1, rows[k].letter) + (rows[k].value() ? ":" : "");
  }
  // getopt_long takes no count: it reads the table up to an entry of zeros.
  longs.push_back({nullptr, 0, nullptr, 0});
  // Keeps getopt_long from printing messages of its own beside those of usage_error.
  opterr = 0;
  for (;;) {
    // Taken before the call, because optind may already be past the word when the call reports a
    // fault in it, and the messages quote that word.
    const int before = optind;
    const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    const std::string name = argv[before] != nullptr ? argv[before] : "";
    if (c == ':') return usage_error(name + " needs a value");
    // '?' stands for an unknown option, an ambiguous prefix and a value given to an option that
    // takes none, without saying which, so the word is matched against the names again to choose
    // the message.
    if (c == '?') {
      std::vector<std::string> names;
      for (const OptionRow& r : rows)
        names.push_back(r.name);
      const LongOption m = match_long_option(name, names);
      // getopt_long accepts a long name cut short as long as one option fits; "--hunt-in" fits
      // both hunt-inputs and hunt-into.
      if (m.match == OptionMatch::ambiguous)
        return usage_error("ambiguous option '" + name.substr(0, name.find('=')) + "' (" + m.candidates +
                           ")");
      // Without the "=value" part, whose letters would otherwise count as edits: "--time-limt=3"
      // is then 1 edit from time-limit and gets the suggestion.
      const std::string typed = name.substr(0, name.find('='));
      // The name is known and a value is attached, so the value is the fault, as in "--quiet=1".
      if ((m.match == OptionMatch::exact || m.match == OptionMatch::prefix) &&
          name.find('=') != std::string::npos)
        return usage_error("--" + m.name + " takes no value ('" + name + "')");
      // The names hold long options only, so a suggestion is made just for words that begin with
      // "--".
      return usage_error("unknown option '" + typed + "'" +
                         (typed.rfind("--", 0) == 0 ? did_you_mean(typed, names) : ""));
    }
    const OptionRow* row = nullptr;
    for (std::size_t k = 0; k < rows.size(); ++k)
      if (c == (rows[k].letter != 0 ? rows[k].letter : 1000 + static_cast<int>(k))) row = &rows[k];
    if (row == nullptr) return usage_error("unknown option '" + name + "'");
    // Rows are applied as they are read, so with several bad values the first on the command line
    // is the one reported.
    if (!row->value())
      o.*(row->flag) = row->set_to;
    else if (const Error e = row->apply(o, optarg != nullptr ? optarg : ""))
      return usage_error(*e);
    // Acts at once, before the later words and check_mode: "--help --bogus" prints the usage,
    // while "--bogus --help" is a usage error. The status is 2 when say reports failure.
    if (o.help) return say(usage) ? 0 : 2;
    if (o.version) return say("grade_case " TEST_CASE5_VERSION "\n") ? 0 : 2;
  }
  // optind is now at the first word of the command; a "--" before it has been skipped by
  // getopt_long.
  for (int i = optind; i < argc; ++i)
    o.command.push_back(argv[i]);
  // Waits until the loop is over, because how the words are read depends on --validate and
  // --problem, which may come after --validator-flags.
  if (const Error e = read_validation(o.validation, o.validate, !o.problem.empty())) return usage_error(*e);
  return check_mode(o);
}
