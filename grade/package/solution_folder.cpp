// std::filesystem for the listing; programs.h tells what can be started. A solution's rules are
// its subfolder's (a default one's, each part of it replaced by the key of the folder's own name
// where that gives it), then those of every other key of submissions.yaml that matches its name;
// use_for_time_limit, language and entrypoint are the last matching key's that gives them.
#include "solution_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "confine.h"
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

// Whether a folder holds a file of a known language (then it is a program of sources).
bool has_sources(const std::string& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && source_language_of(it->path().filename().string())) return true;
  return false;
}

// Why a file that is no solution is skipped.
std::string why_skipped(const std::string& file) {
  if (is_dir(file)) return "a folder with no sources";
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
      std::optional<Rule> base;
      if (defaults) base = defaults->rules[0];
      std::vector<Rule> added;
      std::string language, entrypoint;
      for (const GlobRule& g : globs) {
        const bool own = g.glob == sub || g.glob == sub + "/";  // the folder's own name: all of it
        if (!own && !glob_matches(g.glob, name)) continue;
        if (own && (g.permitted || g.required)) {
          if (!base) base = Rule{all_verdicts(), {}};
          if (g.permitted) base->permitted = *g.permitted;
          if (g.required) base->required = *g.required;
        } else if (g.permitted || g.required) {
          added.push_back(
              {g.permitted.value_or(all_verdicts()), g.required.value_or(std::vector<Verdict>{})});
        }
        if (g.for_time_limit) e.for_time_limit = *g.for_time_limit;
        if (!g.language.empty()) language = g.language;
        if (!g.entrypoint.empty()) entrypoint = g.entrypoint;
      }
      e.rules.clear();
      if (base) e.rules.push_back(*base);
      e.rules.insert(e.rules.end(), added.begin(), added.end());
      if (e.rules.empty()) continue;  // in an unknown subfolder, and no key names it
      named = true;
      Solution sol{name, file, e, std::nullopt, {}, std::nullopt};
      if (!language.empty() || (is_dir(file) ? has_sources(file) : source_language_of(n).has_value())) {
        sol.source = Source{file, language_named(language), entrypoint};
        f.solutions.push_back(sol);
        continue;
      }
      // A source of a language not built here, or a program that cannot start here, is a row of
      // its own that says why: the others are graded.
      const std::optional<std::string> not_built = is_dir(file) ? std::nullopt : not_built_here(n);
      if (!not_built && !executable_file(file)) {
        f.skipped.emplace_back(name, why_skipped(file));
        continue;
      }
      const Error why = not_built ? not_built : why_not_startable(file);
      if (why) sol.build = BuildNote{"", {}, false, false, SolutionFailure{*why}, true};
      sol.program = {file, {file}};
      f.solutions.push_back(sol);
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
  if (f.solutions.empty()) {
    std::string skipped;
    for (const auto& [name, why] : f.skipped)
      skipped += "\nskipped " + shown(name) + ": " + why;
    return "no solutions in " + escaped(folder) + " (sources or executable files in its subfolders)" +
           skipped;
  }
  return std::nullopt;
}

Error add_shared_folder(const std::string& source_folder, const std::string& cases,
                        std::vector<std::string>& readable) {
  std::error_code ec;
  const fs::path own = fs::canonical(source_folder, ec);
  if (ec) return "cannot read the folder " + escaped(source_folder) + ": " + ec.message();
  std::vector<fs::path> folders = {own};
  if (default_expectation(own.filename().string())) folders.insert(folders.begin(), own.parent_path());
  for (const fs::path& f : folders)
    if (!cases_within_reach(cases, {f.string()})) {
      readable.push_back(f.string());
      break;
    }
  return std::nullopt;
}
