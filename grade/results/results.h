// The plain result types of a grading: verdicts and folder kinds as enums with their printed
// names, the limits a run is held to, the figures of a finished run, and the records of cases and
// solutions. Nothing here runs anything, and it includes nothing of the project's: the printers
// and the pure policies build on it (with the other pure parts), never on the session or runner.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The grader's own failures (it could not do what it set out to): nullopt when all went well,
// else the message. The one shape of every check of the grader's, with one way up: returned to
// main, which prints it and exits with status 2.
using Error = std::optional<std::string>;

// How a long operation of the grader's ended (a grading, the builds, a step of the survivors'
// work): it ran to its end, an ending signal stopped it (then everything it started has been
// ended and reaped), or the grader's own fault stopped it. The one result every long operation
// returns; only main re-raises the signal. Invariant: at most one of signal() and error() is set.
class Outcome {
 public:
  Outcome() = default;  // ran to its end
  static Outcome stopped_by(int signal) {
    Outcome o;
    o.signal_ = signal;
    return o;
  }
  static Outcome failed_with(std::string why) {
    Outcome o;
    o.error_ = std::move(why);
    return o;
  }
  // An Error as an outcome: done when it is empty.
  static Outcome of(Error e) { return e ? failed_with(std::move(*e)) : Outcome(); }
  bool done() const { return signal_ == 0 && !error_; }
  int signal() const { return signal_; }         // the ending signal that stopped it, or 0
  const Error& error() const { return error_; }  // the grader's own fault, or nullopt

 private:
  int signal_ = 0;
  Error error_;
};

// A solution's own failure before any of its cases ran: it did not build (the compiler's first
// error lines, or the limit its build went over), or it cannot be started (the system's reason).
// Never the grader's fault: a type apart from Error, so that neither can pass for the other.
struct SolutionFailure {
  std::string why;
  bool operator==(const SolutionFailure& o) const { return why == o.why; }
};
// nullopt: the solution built, or started.
using Failed = std::optional<SolutionFailure>;
// Why f failed, "" when it did not.
inline std::string why(const Failed& f) {
  return f ? f->why : std::string();
}

// A case's verdict; `none` while the output, not the figures, decides it.
enum class Verdict { none, ok, wa, tle, mle, ole, re, fail };
// "OK", "WA", "TLE", "MLE", "OLE", "RE", "FAIL" ("" for none).
const char* verdict_name(Verdict w);
// The verdict of that name, or nullopt.
std::optional<Verdict> verdict_named(const std::string& name);

struct Judgement {
  Verdict verdict = Verdict::none;
  std::string detail;  // one line, "" for OK
};

// The name of a signal: "Segmentation fault", or "unknown signal".
std::string signal_name(int sig);

// Why the grader ended a run early, if it did.
enum class Stop { none, time, memory, output, processes };
// "time", "memory", "output", "processes" (nullptr for none).
const char* stop_name(Stop s);

// Whose verdicts a run gets: the grader's own, finer ones (MLE and OLE apart; wall time over
// twice the limit and a second is TLE), or a problem package's, as its format has them (AC, WA,
// TLE, RTE: over the memory limit is RTE, a flood of output TLE, each with the finer verdict as its
// detail; wall time over the limit is TLE, and a run is stopped a second past its CPU bound).
enum class VerdictRules { grader, package };

// The limits one run is held to.
struct Limits {
  double seconds = 2.0;            // CPU time limit
  double stop_factor = 1.0;        // runs are stopped at stop_factor * seconds of CPU time, not before
  long long memory = 256LL << 20;  // peak resident memory, bytes
  long long output = 64LL << 20;   // standard output, bytes
  int processes = 256;             // processes of a run at once, the init left out
  VerdictRules rules = VerdictRules::grader;

  double stop_cpu() const { return seconds * stop_factor; }
  // Wall time over this is TLE too.
  double wall() const { return rules == VerdictRules::package ? seconds : 2 * seconds + 1; }
  double stop_wall() const { return rules == VerdictRules::package ? stop_cpu() + 1 : 2 * stop_cpu() + 1; }
};

// part of whole in percent, rounded down to a tenth (never more than it is: 22 of 23 is 95.6),
// in integers; 100 of nothing. The one rounding of a percentage, on the terminal, in the report and
// on the page.
inline double percent_tenths(std::size_t part, std::size_t whole) {
  return whole == 0 ? 100.0 : static_cast<double>(part * 1000 / whole) / 10.0;
}

// Where the time limit of a grading came from, and for a derived one, what it came from.
enum class LimitFrom { fallback, given, derived };
// "default", "given", "derived".
const char* limit_from_name(LimitFrom f);
struct TimeLimit {
  TimeLimit() = default;
  TimeLimit(LimitFrom f, std::string by, int number, double seconds, double step)
      : from(f), solution(std::move(by)), case_number(number), cpu(seconds), resolution(step) {}
  LimitFrom from = LimitFrom::fallback;
  std::string solution;     // derived: the solution that set it, named as its row is
  int case_number = 0;      // its slowest case
  double cpu = 0;           // and its CPU time there
  double resolution = 0;    // derived: the step it is a multiple of
  std::string case_label;   // its slowest case's label (".44", "secret/group1/03-max")
  double factor = 2.0;      // derived: the limit is at least this times its CPU time
  double tle_factor = 1.5;  // and at most an upper bound's slowest CPU time over this
};

// What a finished run measured and how it ended.
struct Figures {
  Stop stop = Stop::none;    // why the grader ended it early, if it did
  bool exited = false;       // ended by exit (else by a signal)
  int code = 0;              // exit status or signal number
  double cpu = 0, wall = 0;  // seconds; CPU time summed over the whole tree
  long long peak = 0;        // bytes: the tree's resident memory summed, at most, or one process's peak
  long long size = 0;        // bytes of standard output and error together, as the limit holds them
  bool init_lost = false;    // the namespace's init ended without the solution's end: the grader's fault
  // With no figures taken at each process's end, a process of the run was seen ignoring SIGCHLD:
  // children the kernel reaped unseen are charged only as far as the polls saw them, so `cpu` is
  // a lower bound.
  bool cpu_short = false;
  // Traced in a namespace (no task exit records), the run's processes stopped often (signals,
  // forks): each stop is charged to them, so `cpu` is an upper bound.
  bool cpu_over = false;
};

// The first line where an output differs from the answer (as the WA's detail shows it).
struct Difference {
  long long line = 0;    // 1-based
  std::string read;      // quoted and escaped, or "end of output"
  std::string expected;  // quoted and escaped, or "end of answers"
};

// One case of a grading: its number (the N of ".N.in" in a folder of cases; a problem package's
// cases are numbered 1, 2, ... in the format's order), its label as every printer shows it (".41",
// "secret/group1/03-max"), its two files, and what the package asks of its output's validation
// (the output validator's arguments, inherited down the test groups; empty for a folder of cases).
struct TestCase {
  int number = 0;
  std::string label;
  std::string input, answer;                       // paths
  std::vector<std::string> output_validator_args;  // words, in order
  std::vector<std::string> input_validator_args;   // words, in order
};

struct CaseResult {
  int number = 0;     // the case's number
  std::string label;  // as TestCase::label; "" where only the number is known (then ".N")
  Figures figures;
  Judgement judgement;              // the verdict: judge_case's, and only its
  std::optional<Judgement> output;  // the comparison of its output, when it was compared
  std::optional<Difference> diff;   // where the output differs from the answer, when it was WA
  bool close = false;               // TLE that ended on its own, under the bound it ran with
  std::string stderr_first;         // the first line of its standard error, shown (valid UTF-8 kept)
  std::string stderr_tail;          // the last 4 KiB of its standard error, as it was
};

// The default subfolders of a problem's folder of solutions, each a kind of expected outcome.
enum class Kind {
  accepted,
  rejected,
  wrong_answer,
  time_limit_exceeded,
  run_time_error,
  brute_force,
  memory_limit_exceeded
};
// "accepted", "wrong_answer", ...
const char* kind_name(Kind k);

// One rule of what a solution must get: the verdicts every case may get, and those of which some
// case must get one (none: no such requirement).
struct Rule {
  Rule() = default;
  Rule(std::vector<Verdict> p, std::vector<Verdict> r, std::string s = "")
      : permitted(std::move(p)), required(std::move(r)), scope(std::move(s)) {}
  std::vector<Verdict> permitted;
  std::vector<Verdict> required;
  // The test data it holds over: "" for every case; else a glob of submissions.yaml's test-data
  // keys ("sample", "secret/group*"), holding over each case whose label or a group above it
  // matches.
  std::string scope;
};

// What a solution must get: every rule of its folder and of the globs of submissions.yaml that
// match it.
struct Expectation {
  std::string folder;          // its subfolder, when that is a default one ("accepted", ...); else ""
  std::vector<Rule> rules;     // all must hold
  bool for_time_limit = true;  // use_for_time_limit
  // TLE is permitted by every rule (else the solution gives the time limit a lower bound).
  bool may_tle() const;
  // Some rule requires TLE and nothing else (with may_tle: the time limit's upper bound).
  bool must_tle() const;
  // Which bound it gives a derived time limit: lower (it may not get TLE), upper (it must), or
  // none (neither, or use_for_time_limit is false).
  enum class Bound { none, lower, upper };
  Bound bound() const;
};

// Whether a solution got what it must (for one command: whether every case was OK), and in words.
struct SolutionOutcome {
  bool held = true;
  std::string text;  // "as expected", or what broke: "expected some TLE, got OK on all ten"
};

// How a solution given as source was built, for the printers and the report.
struct BuildNote {
  std::string language;              // "c", "cpp", "python3", ... ("" when not known)
  std::vector<std::string> command;  // the compiler's words ({binary}: the program); or the interpreter's
  bool compiled = false;             // a compiler ran for it in this grading
  bool from_cache = false;           // its program (or its errors) came from the build cache
  Failed failure;                    // it did not build: the compiler's first error lines (raw)
  // Not built at all (its tools are missing, its language unknown or not built here, a program
  // that cannot start): failure says why and how to fix it.
  bool not_graded = false;
};

struct SolutionRecord {
  std::string name;                        // under the folder, or the command as typed
  std::vector<std::string> command;        // a single command: its arguments (else empty)
  std::optional<Expectation> expectation;  // what it must get; none for a single command
  Failed start_error;                      // it could not be started: why (then it has no cases)
  std::optional<BuildNote> build;          // a source: how it was built (a failed build has no cases)
  std::vector<CaseResult> cases;           // in case order
  SolutionOutcome outcome;
  std::vector<std::string> warnings;  // close to the limit: do not change the status
  double slowest = 0;                 // CPU seconds on its slowest case
  int slowest_case = 0;
  std::string slowest_label;  // that case's label
  long long peak = 0;         // bytes, on its largest case
  double wall_bound = 0;      // seconds of wall time its runs were stopped at
  double cpu_bound = 0;       // seconds of CPU time its runs were stopped at
};

// How the process limit is kept: by the namespace's own pid_max and the polls, or by the polls.
enum class ProcessLimitBy { polls, pid_max };
// "polls", "pid_max".
const char* process_limit_by_name(ProcessLimitBy b);

// How the figures of each process of a run are taken as it ends, also of a child the kernel
// reaps unseen: the kernel's exit record of each task (as root, by the run's own user), the
// init's tracing of every process (namespaces), or not at all (the polls and the reaped ones only).
enum class ExitFiguresBy { none, task_records, tracing };
// "none", "task_records", "tracing".
const char* exit_figures_by_name(ExitFiguresBy b);

// Which way of running this machine gives the grader, by what it may have: as root a user of
// its own per run, task exit records and real-time polls; as another user a PID namespace per run
// (in a user namespace), or process groups (no user namespaces, or --no-namespace), or process
// groups because unprivileged user namespaces are restricted (Ubuntu 23.10 and later).
enum class MachineRow { root, unprivileged_namespaces, unprivileged_groups, unprivileged_restricted };
// "root", "unprivileged, namespaces", "unprivileged, process groups", "unprivileged, restricted
// user namespaces".
const char* machine_row_name(MachineRow r);

// How every run of a grading was confined, for the report.
struct ConfinementReport {
  bool confined = false;  // asked for (no --no-confine)
  int landlock_abi = 0;   // 0: no Landlock
  bool seccomp = false;
  bool pid_namespace = false, user_namespace = false;
  ProcessLimitBy process_limit_by = ProcessLimitBy::polls;
  long run_users_from = -1;                   // as root: the first uid of the runs' own users; else -1
  std::vector<std::string> allowed_calls;     // the system-call allowlist's groups
  std::vector<std::string> landlock_handled;  // the Landlock rights handled (refused unless granted)
  bool own_session = true;                    // every run leads a session of its own, no terminal
  bool exit_figures = false;                  // each process's figures taken as it ended
  ExitFiguresBy exit_figures_by = ExitFiguresBy::none;
  bool realtime_polls = false;  // the polls ran at a real-time priority (root), so no load starves them
  MachineRow machine_row = MachineRow::root;
  std::string cgroup_delegated;      // the user's own cgroup v2 group with the memory controller, or ""
  std::vector<std::string> not_had;  // what could not be had, one line each
  std::vector<std::string> notes;    // of those, what this kernel lacks: the notes printed
  std::string kernel_setting;        // the test setting of the kernel's features, or ""
};

// Everything a grading found, for the printers and the report.
// The validation settings of a problem package, as read (nothing here runs them): the flags of
// problem.yaml for the output validator, whether it asks for a custom one, and the folders of its
// validators ("" when absent).
struct PackageValidation {
  bool custom = false;                       // validation: custom (legacy), or an output_validator/
  std::vector<std::string> validator_flags;  // legacy validator_flags, split into words
  std::string output_validator;              // output_validator/ or output_validators/
  std::string input_validators;              // input_validators/ or input_format_validators/
};

struct GradingRecord {
  std::string dir;                           // the cases' folder, as given (a package: the package's folder)
  std::vector<int> cases;                    // the numbers of the cases graded, ascending
  std::vector<TestCase> case_list;           // the same cases, each with its label and files
  std::optional<PackageValidation> package;  // a problem package's grading
  Limits lim;                                // the time limit is lim.seconds, and only there
  TimeLimit time;                            // where lim.seconds came from
  bool folder = false;                       // a folder of solutions (else one command)
  ConfinementReport confinement;
  std::vector<SolutionRecord> solutions;
  std::vector<std::string> command_line;  // the grader's own arguments, argv[0] first
  std::string summary;                    // the summary line as printed
  int exit_status = 0;                    // the grader's, as it stands before the report is written
};

// How a case is named in print: its label, or ".N" when it has none.
std::string label_of(const CaseResult& c);
// The label of a record's slowest case, and of the case a derived limit came from (".N" where
// only the number was kept).
std::string slowest_label_of(const SolutionRecord& r);
std::string limit_case_label(const TimeLimit& t);
// The label of case `number` of cases, or ".N" when it is not there.
std::string label_in(const std::vector<TestCase>& cases, int number);
// The cases numbered `numbers` of the folder of cases dir: ".N", "DIR/.N.in", "DIR/.N.out".
std::vector<TestCase> numbered_cases(const std::string& dir, const std::vector<int>& numbers);

// The solutions of s whose outcome held.
std::size_t held_count(const GradingRecord& s);
