// std::filesystem for the listing; programs.h tells what can be started. A solution's rules are
// its default subfolder's, then those of every glob of submissions.yaml that matches its name;
// use_for_time_limit is the last matching glob's that gives one.
#include "solution_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "expectations.h"
#include "printable.h"
#include "programs.h"
#include "submissions.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* YAML_NAME = "submissions.yaml";

// The names in a folder, sorted.
Error names_in(const std::string& dir, std::vector<std::string>& names) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) return "cannot read the folder " + escaped(dir) + ": " + ec.message();
  std::sort(names.begin(), names.end());
  return std::nullopt;
}

bool is_dir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why a file that is no solution is skipped.
std::string why_skipped(const std::string& file) {
  if (is_dir(file)) return "a folder";
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "not a regular file";
  return "not executable";
}

}  // namespace

Error read_solution_folder(const std::string& folder, SolutionFolder& f) {
  std::vector<std::string> top;
  if (Error e = names_in(folder, top)) return e;
  std::vector<GlobRule> globs;
  if (std::find(top.begin(), top.end(), YAML_NAME) != top.end())
    if (Error e = read_submissions_yaml(folder + "/" + YAML_NAME, globs)) return e;
  // The default subfolders in their order, then the others by name.
  std::vector<std::string> subs;
  for (const auto& [kind, r] : default_rules())
    if (is_dir(folder + "/" + kind_name(kind))) subs.push_back(kind_name(kind));
  for (const std::string& n : top)
    if (is_dir(folder + "/" + n) && !default_expectation(n)) subs.push_back(n);
  for (const std::string& sub : subs) {
    std::vector<std::string> names;
    if (Error error = names_in(folder + "/" + sub, names)) return error;
    const std::optional<Expectation> defaults = default_expectation(sub);
    bool named = defaults.has_value();
    for (const std::string& n : names) {
      const std::string file = folder + "/" + sub + "/" + n, name = sub + "/" + n;
      Expectation e = defaults.value_or(Expectation{});
      for (const GlobRule& g : globs) {
        if (!glob_matches(g.glob, name)) continue;
        if (g.rule) e.rules.push_back(*g.rule);
        if (g.for_time_limit) e.for_time_limit = *g.for_time_limit;
      }
      if (e.rules.empty()) continue;  // in an unknown subfolder, and no glob names it
      named = true;
      if (!executable_file(file)) {
        f.skipped.emplace_back(name, why_skipped(file));
        continue;
      }
      if (const Error why = why_not_startable(file))
        return "cannot run the solution " + escaped(name) + ": " + *why;
      f.solutions.push_back({name, file, e});
    }
    if (!named) {
      std::string kinds;
      for (const auto& [kind, r] : default_rules())
        kinds += (kinds.empty() ? "" : ", ") + std::string(kind_name(kind));
      return "unknown subfolder " + escaped(sub) + "/ of " + escaped(folder) + " (the subfolders are " +
             kinds + ", or those that submissions.yaml names)";
    }
  }
  for (const std::string& n : top)
    if (n != YAML_NAME && !is_dir(folder + "/" + n)) f.skipped.emplace_back(n, "not in a subfolder");
  std::sort(f.skipped.begin(), f.skipped.end());
  if (f.solutions.empty())
    return "no solutions in " + escaped(folder) + " (executable files in its subfolders)";
  return std::nullopt;
}
