// nlohmann::json builds the document; bytes that are not UTF-8 (a solution's name) are replaced
// rather than failing the dump.
#include "report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "case_names.h"
#include "expectations.h"
#include "fresh_file.h"
#include "page.h"
#include "verdict.h"
#include "version.h"

namespace {

using json = nlohmann::ordered_json;

// Turns a graded session into one ordered JSON document and sends it, or the HTML page made from
// it, to a file or standard output. report_json assembles the document from case_json per case,
// confinement_json, and package_json when there is a package. Records are mostly laid down with
// null for what may not apply and then filled in, so that readers find a steady set of keys. The
// three writers, write_report, write_json and write_page, all end in write_atomically, which alone
// chooses between the stream and the file. No state is kept between calls.
json case_json(const CaseResult& c) {
  const Figures& r = c.figures;
  // ordered_json keeps keys in the order they were inserted, so the null entries hold their
  // places: a later assignment replaces the value where it stands instead of adding the key at the
  // end. The stderr tail is given only for a verdict other than OK, and an empty tail becomes
  // null.
  json j = {{"case", label_of(c)},
            {"verdict", verdict_name(c.judgement.verdict)},
            {"detail", c.judgement.detail},
            {"difference", nullptr},
            {"cpu_seconds", r.cpu},
            {"wall_seconds", r.wall},
            {"peak_bytes", r.peak},
            {"output_bytes", r.size},
            {"exit_status", nullptr},
            {"signal", nullptr},
            {"signal_name", nullptr},
            {"stopped_for", nullptr},
            {"close_to_limit", c.close},
            {"cpu_lower_bound", r.cpu_short},
            {"cpu_upper_bound", r.cpu_over},
            {"stderr", c.judgement.verdict == Verdict::ok || c.stderr_tail.empty() ? json(nullptr)
                                                                                   : json(c.stderr_tail)}};
  // r.code is an exit status or a signal number, and only r.exited tells which. With code 9 and
  // exited false, signal is 9 and exit_status stays null; with exited true it is the other way
  // round.
  if (r.exited) {
    j["exit_status"] = r.code;
  } else {
    j["signal"] = r.code;
    j["signal_name"] = signal_name(r.code);
  }
  // Independent of how the process ended: a run stopped for a limit has this beside its signal or
  // exit status. The test also matters because stop_name gives a null pointer for Stop::none.
  if (r.stop != Stop::none) j["stopped_for"] = stop_name(r.stop);
  // Both conditions count: a WA without a recorded diff keeps null, and so does a diff under
  // another verdict.
  if (c.judgement.verdict == Verdict::wa && c.diff)
    j["difference"] = {{"line", c.diff->line}, {"read", c.diff->read}, {"expected", c.diff->expected}};
  return j;
}

// A problem package's validation settings as read, and each case's files and arguments.
json package_json(const PackageValidation& v, const std::vector<TestCase>& list) {
  // Starts as an explicit array, because a default json is null and an empty case list would then
  // be written as null instead of [].
  json cs = json::array();
  for (const TestCase& t : list)
    cs.push_back({{"case", t.label},
                  {"input", t.input},
                  {"answer", t.answer},
                  {"output_validator_args", t.output_validator_args},
                  {"input_validator_args", t.input_validator_args}});
  // An empty path means there is none, and the record says so with null, not with "".
  const auto path = [](const std::string& p) { return p.empty() ? json(nullptr) : json(p); };
  return {{"custom_validation", v.custom},
          {"validator_flags", v.validator_flags},
          {"output_validator", path(v.output_validator)},
          {"input_validators", path(v.input_validators)},
          {"cases", cs}};
}

}  // namespace

// Maps the report field by field, turning the values that stand for "none" into null. The
// thresholds differ: landlock_abi 0 becomes null, but run_users_from 0 is a real value and stays
// 0, since only negatives mean none there.
nlohmann::ordered_json confinement_json(const ConfinementReport& k) {
  return {{"confined", k.confined},
          {"landlock_abi", k.landlock_abi > 0 ? json(k.landlock_abi) : json(nullptr)},
          {"seccomp", k.seccomp},
          {"pid_namespace", k.pid_namespace},
          {"user_namespace", k.user_namespace},
          {"process_limit_by", process_limit_by_name(k.process_limit_by)},
          {"run_users_from", k.run_users_from >= 0 ? json(k.run_users_from) : json(nullptr)},
          {"allowed_calls", k.allowed_calls},
          {"landlock_handled", k.landlock_handled},
          {"own_session", k.own_session},
          {"exit_figures", k.exit_figures},
          {"exit_figures_by", exit_figures_by_name(k.exit_figures_by)},
          {"realtime_polls", k.realtime_polls},
          {"machine_row", machine_row_name(k.machine_row)},
          {"cgroup_delegated", k.cgroup_delegated.empty() ? json(nullptr) : json(k.cgroup_delegated)},
          {"not_had", k.not_had},
          {"notes", k.notes},
          {"kernel_setting", k.kernel_setting.empty() ? json(nullptr) : json(k.kernel_setting)}};
}

// Builds the record in stages: the limits, then a pass over the solutions that also counts builds,
// then the outer object that takes both. It only reads s and touches no file, so the same result
// can serve write_json and write_page.
nlohmann::ordered_json report_json(const GradingRecord& s) {
  json limits = {{"time_seconds", s.lim.seconds}, {"time_limit_from", limit_from_name(s.time.from)},
                 {"derived_from", nullptr},       {"wall_seconds", s.lim.wall()},
                 {"memory_bytes", s.lim.memory},  {"output_bytes", s.lim.output},
                 {"processes", s.lim.processes}};
  // Filled only for a limit derived from a named solution; a default or given limit leaves
  // derived_from null. A factor of exactly 2.0 is stored as the integer 2, so it prints as 2 and
  // not 2.0, while 2.5 stays a double.
  if (s.time.from == LimitFrom::derived && !s.time.solution.empty())
    limits["derived_from"] = {{"solution", s.time.solution},
                              {"case", limit_case_label(s.time)},
                              {"cpu_seconds", s.time.cpu},
                              {"factor", s.time.factor == 2.0 ? json(2) : json(s.time.factor)},
                              {"resolution_seconds", s.time.resolution}};
  // Repeats the condition above on purpose: indexing a null json by key turns it into an object,
  // so without it a limit that was not derived would get a derived_from holding nothing but
  // tle_factor.
  if (s.package && s.time.from == LimitFrom::derived && !s.time.solution.empty())
    limits["derived_from"]["tle_factor"] = s.time.tle_factor;  // a package's time_limit_to_tle
  json solutions = json::array();
  // Totals for the "builds" record. A solution without a build adds to neither.
  std::size_t compiled = 0, from_cache = 0;
  for (const SolutionRecord& r : s.solutions) {
    json cs = json::array();
    for (const CaseResult& c : r.cases)
      cs.push_back(case_json(c));
    // The name is a string for a solution from a folder and the command itself when there is one;
    // name_of on the page accepts both, joining an array's strings with spaces. After a start
    // error there is no slowest case to name, so slowest_case is null.
    json one = {{"name", r.command.empty() ? json(r.name) : json(r.command)},
                {"expected", nullptr},
                {"rule", nullptr},
                {"as_expected", nullptr},
                {"time_limit_bound", nullptr},
                {"result", r.outcome.text},
                {"warnings", r.warnings},
                {"slowest_cpu_seconds", r.slowest},
                {"slowest_case", r.start_error ? json(nullptr) : json(slowest_label_of(r))},
                {"peak_bytes", r.peak},
                {"wall_bound_seconds", r.wall_bound},
                {"cpu_bound_seconds", r.cpu_bound},
                {"build", nullptr},
                {"cases", cs}};
    // Without a build the key keeps its null. Inside a build, errors is null unless there was a
    // failure, so null there means that none was recorded.
    if (r.build) {
      one["build"] = {{"language", r.build->language},
                      {"command", r.build->command},
                      {"compiled", r.build->compiled},
                      {"from_cache", r.build->from_cache},
                      {"errors", r.build->failure ? json(r.build->failure->why) : json(nullptr)},
                      {"not_graded", r.build->not_graded}};
      compiled += r.build->compiled ? 1 : 0;
      from_cache += r.build->from_cache ? 1 : 0;
    }
    // Without an expectation, expected, rule, as_expected and time_limit_bound all stay null,
    // which keeps "nothing was expected" apart from as_expected false. An expectation with no
    // folder still gives its rule.
    if (r.expectation) {
      one["expected"] = r.expectation->folder.empty() ? json(nullptr) : json(r.expectation->folder);
      one["rule"] = rule(*r.expectation);
      one["as_expected"] = r.outcome.held;
      // Bound::none is left as null, so the key reads lower, upper or null.
      const Expectation::Bound b = r.expectation->bound();
      if (b != Expectation::Bound::none)
        one["time_limit_bound"] = b == Expectation::Bound::lower ? "lower" : "upper";
    }
    solutions.push_back(one);
  }
  const bool folder = s.folder;
  // s.cases holds numbers, not cases; label_in turns each into its label with the help of the full
  // case list.
  json labels = json::array();
  for (const int t : s.cases)
    labels.push_back(label_in(s.case_list, t));
  // Only the first line of the summary is kept: "a\nb" gives "a". With no newline, find returns
  // npos and substr takes the whole text. The as_expected count is null in command mode.
  json j = {{"program", "grade_case"},
            {"version", TEST_CASE5_VERSION},
            {"command_line", s.command_line},
            {"mode", folder ? "solutions" : "command"},
            {"cases_folder", s.dir},
            {"cases", labels},
            {"limits", limits},
            {"confinement", confinement_json(s.confinement)},
            {"solutions", solutions},
            {"builds", {{"compiled", compiled}, {"from_cache", from_cache}}},
            {"summary",
             {{"solutions", s.solutions.size()},
              {"as_expected", folder ? json(held_count(s)) : json(nullptr)},
              {"line", s.summary.substr(0, s.summary.find('\n'))},
              {"exit_status", s.exit_status}}}};
  // Unlike the null-filled keys, "package" is absent altogether when no package was graded, so
  // readers must test for the key.
  if (s.package) j["package"] = package_json(*s.package, s.case_list);
  return j;
}

Error write_report(const std::string& path, const GradingRecord& s) {
  return write_json(path, report_json(s));
}

Error write_json(const std::string& path, const nlohmann::ordered_json& j) {
  return write_atomically(path, j.dump(2, ' ', false, json::error_handler_t::replace) + "\n", "the report");
}

// The page is made from the JSON record, not from the GradingRecord, so a figure must be in the
// record before the page can show it.
Error write_page(const std::string& path, const nlohmann::ordered_json& j) {
  return write_atomically(path, page_html(j), "the page");
}

// Returns nullopt on success. The path "-" is the stream, which gets the text directly with no
// temporary name, so a failure there can leave part of it written; a file really called "-" has to
// be given as "./-".
Error write_atomically(const std::string& path, const std::string& text, const std::string& what) {
  if (path == "-") {
    // The flush is part of the test because fwrite may only fill the buffer, and a full disk or
    // closed pipe then shows up at fflush.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
      return std::nullopt;
    return "cannot write " + what + " to standard output: " + std::strerror(errno);
  }
  return write_fresh(path, text, 0644);  // a fresh name, synced, renamed: no planted link followed
}
