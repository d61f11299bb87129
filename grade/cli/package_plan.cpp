// The package's limits are the format's (its defaults where problem.yaml says nothing; a time limit
// problem.yaml does not give may be the judge host's .timelimit); only the options given on the
// command line replace them, so a package is graded as a tool of the format grades it unless asked
// otherwise.
#include "package_plan.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

#include "printable.h"
#include "problem.h"
#include "problem_data.h"
#include "whole_file.h"

namespace {

// The time limit a judge's host keeps in the package's .timelimit (DOMjudge's, and what some tools
// write once they have derived one): seconds, the file's one number; nullopt when there is none or
// it holds no such number.
std::optional<double> timelimit_file(const std::string& package) {
  const WholeFile f = read_whole_file(package + "/.timelimit", 4096);
  if (f.error) return std::nullopt;
  char* end = nullptr;
  const double t = std::strtod(f.bytes.c_str(), &end);
  while (end != nullptr && (*end == ' ' || *end == '\n' || *end == '\r' || *end == '\t'))
    ++end;
  if (end == f.bytes.c_str() || end == nullptr || *end != '\0' || !(t > 0) || t > 3600) return std::nullopt;
  return t;
}

}  // namespace

Error package_cases_named(const std::vector<TestCase>& all, const std::string& named,
                          std::vector<TestCase>& out) {
  std::set<std::string> chosen;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = named.find(',', at);
    const std::string label = named.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const bool known =
        std::any_of(all.begin(), all.end(), [&label](const TestCase& t) { return t.label == label; });
    if (!known)
      return "--cases: '" + escaped(label) + "' at character " + std::to_string(at + 1) +
             " is not a case of the package (a case is named by its path under data/, like secret/1)";
    chosen.insert(label);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  out.clear();
  for (const TestCase& t : all)  // the package's order, each once
    if (chosen.count(t.label) != 0) out.push_back(t);
  return std::nullopt;
}

Error plan_package(const Options& o, SessionOptions& s, PackageFormat& format) {
  ProblemSettings p;
  if (Error e = read_problem_yaml(o.problem + "/problem.yaml", p)) return e;
  format = p.format;
  ProblemData d;
  if (Error e = read_problem_data(o.problem, p, d)) return e;
  s.dir = o.problem;
  if (o.cases.empty()) {
    s.case_list = d.cases;
  } else if (Error e = package_cases_named(d.cases, o.cases, s.case_list)) {
    return e;
  }
  s.cases.clear();
  for (const TestCase& t : s.case_list)
    s.cases.push_back(t.number);
  s.package = d.validation;
  s.lim.rules = VerdictRules::package;
  if (!o.memory_given) s.lim.memory = p.memory_mib << 20;
  if (!o.output_given) s.lim.output = p.output_mib << 20;
  if (!s.time_given && !p.time_limit) p.time_limit = timelimit_file(o.problem);
  if (!s.time_given && p.time_limit) {
    s.lim.seconds = *p.time_limit;
    s.time_given = true;
  }
  if (!o.resolution_given) s.resolution = p.time_resolution;
  s.ac_factor = p.ac_to_time_limit;
  s.tle_factor = p.time_limit_to_tle;
  return std::nullopt;
}
