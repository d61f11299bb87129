// std::filesystem for the listing; programs.h tells what can be started. A solution's rules are
// its subfolder's (a default one's, each part of it replaced by the key of the folder's own name
// where that gives it), then those of every other key of submissions.yaml that matches its name
// and of the secret data's keys under each; a solution that keys name but no rule reaches gets
// any verdict. use_for_time_limit, language and entrypoint are the last matching key's that gives
// them.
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

// A solution that is a link to another of the folder (a package's submissions/expansion/ac.cpp to
// ../accepted/ac.cpp): the file it names, when that is inside the folder, so that it is read as a
// file of its own folder; else the path as it is (and a link out is refused when it is read).
std::string linked_within(const std::string& folder, const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  const std::filesystem::path root = std::filesystem::canonical(folder, ec);
  if (ec) return path;
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) return path;
  const auto [r, q] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  return r == root.end() ? real.string() : path;
}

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

// What one solution must get, and how it is built.
struct Matched {
  Expectation e;
  std::string language, entrypoint;  // "" when no key gives them
  bool named = false;                // its folder is a default one, or some key matches it
};

// The expectation of the solution `name` in subfolder `sub` by the keys of submissions.yaml; an
// error where a use_for_time_limit asks a bound that its rules rule out.
Error match(const std::string& sub, const std::string& name, const std::vector<GlobRule>& globs, Matched& m) {
  const std::optional<Expectation> defaults = default_expectation(sub);
  m.e = defaults.value_or(Expectation{});
  m.named = defaults.has_value();
  std::optional<Rule> base;
  if (defaults) base = defaults->rules[0];
  std::vector<Rule> added;
  const TimeLimitKey* use = nullptr;  // the last that matches
  for (const GlobRule& g : globs) {
    const bool own = g.glob == sub || g.glob == sub + "/";  // the folder's own name: all of it
    if (!own && !glob_matches(g.glob, name)) continue;
    m.named = true;
    const Requirement& r = g.own;
    if (own && r.given()) {
      if (!base) base = any_verdict();
      if (r.permitted) base->permitted = *r.permitted;
      if (r.required) base->required = *r.required;
    } else if (r.given()) {
      added.push_back({r.permitted.value_or(all_verdicts()), r.required.value_or(std::vector<Verdict>{})});
    }
    for (const Requirement& s : g.secret)
      added.push_back({s.permitted.value_or(all_verdicts()), s.required.value_or(std::vector<Verdict>{})});
    for (const auto& [key, s] : g.groups)
      added.push_back(
          {s.permitted.value_or(all_verdicts()), s.required.value_or(std::vector<Verdict>{}), key});
    if (!g.time_limit.empty()) use = &g.time_limit.back();
    if (!g.language.empty()) m.language = g.language;
    if (!g.entrypoint.empty()) m.entrypoint = g.entrypoint;
  }
  m.e.rules.clear();
  if (base) m.e.rules.push_back(*base);
  m.e.rules.insert(m.e.rules.end(), added.begin(), added.end());
  if (m.named && m.e.rules.empty()) m.e.rules.push_back(any_verdict());  // named with no rule
  if (use != nullptr)
    if (Error why = use_for_time_limit(m.e, use->use)) return use->where + ": " + escaped(name) + ": " + *why;
  return std::nullopt;
}

}  // namespace

Error read_solution_folder(const std::string& folder, SolutionFolder& f, TestData data,
                           UnknownFolders unknown) {
  std::vector<std::string> top;
  if (Error e = names_in(folder, top)) return e;
  SubmissionsFile yaml;
  if (std::find(top.begin(), top.end(), YAML_NAME) != top.end())
    if (Error e = read_submissions_yaml(folder + "/" + YAML_NAME, yaml, data)) return e;
  f.notes = yaml.notes;
  // The default subfolders in their order, then the others by name.
  std::vector<std::string> subs;
  for (const auto& [kind, r] : default_rules())
    if (is_dir(folder + "/" + kind_name(kind))) subs.push_back(kind_name(kind));
  for (const std::string& n : top)
    if (is_dir(folder + "/" + n) && !default_expectation(n)) subs.push_back(n);
  for (const std::string& sub : subs) {
    std::vector<std::string> names;
    if (Error error = names_in(folder + "/" + sub, names)) return error;
    // A default folder, or one whose own name is a key, even with nothing in it.
    bool named = default_expectation(sub) ||
                 std::any_of(yaml.rules.begin(), yaml.rules.end(),
                             [&](const GlobRule& g) { return g.glob == sub || g.glob == sub + "/"; });
    for (const std::string& n : names) {
      const std::string file = linked_within(folder, folder + "/" + sub + "/" + n), name = sub + "/" + n;
      Matched m;
      if (Error error = match(sub, name, yaml.rules, m)) return error;
      if (!m.named) continue;  // in an unknown subfolder, and no key names it
      named = true;
      Solution sol{name, file, m.e, std::nullopt, {}, std::nullopt};
      if (!m.language.empty() && !language_named(m.language)) {  // a package's language not built here
        sol.build = BuildNote{
            m.language,
            {},
            false,
            false,
            SolutionFailure{"its language, " + m.language + " (submissions.yaml), is not built here"},
            true};
        f.solutions.push_back(sol);
        continue;
      }
      if (!m.language.empty() || (is_dir(file) ? has_sources(file) : source_language_of(n).has_value())) {
        sol.source = Source{file, language_named(m.language), m.entrypoint};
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
    if (!named && unknown == UnknownFolders::skip) {
      f.skipped.emplace_back(sub + "/",
                             "no folder of solutions of the package's format, and no key names it");
    } else if (!named) {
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
