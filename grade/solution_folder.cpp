// std::filesystem for the listing; programs.h tells what can be started.
#include "solution_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "expectations.h"
#include "printable.h"
#include "programs.h"

namespace fs = std::filesystem;

namespace {

// The names in a folder, sorted.
Error names_in(const std::string& dir, std::vector<std::string>& names) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) return "cannot read the folder " + escaped(dir) + ": " + ec.message();
  std::sort(names.begin(), names.end());
  return std::nullopt;
}

}  // namespace

Error read_solution_folder(const std::string& folder, SolutionFolder& f) {
  std::vector<std::string> top;
  if (Error e = names_in(folder, top)) return e;
  for (const Expectation& e : expectations()) {
    const std::string sub = folder + "/" + kind_name(e.kind);
    if (!fs::is_directory(sub)) continue;
    std::vector<std::string> names;
    if (Error error = names_in(sub, names)) return error;
    for (const std::string& n : names) {
      const std::string file = sub + "/" + n, name = std::string(kind_name(e.kind)) + "/" + n;
      if (!executable_file(file)) {
        f.skipped.push_back(name);
        continue;
      }
      if (const Error why = why_not_startable(file))
        return "cannot run the solution " + escaped(name) + ": " + *why;
      f.solutions.push_back({name, file, &e});
    }
  }
  for (const std::string& n : top) {
    if (find_expectation(n) != nullptr) continue;
    if (fs::is_directory(folder + "/" + n)) {
      std::string kinds;
      for (const Expectation& e : expectations())
        kinds += (kinds.empty() ? "" : ", ") + std::string(kind_name(e.kind));
      return "unknown subfolder " + escaped(n) + "/ of " + escaped(folder) + " (the subfolders are " + kinds +
             ")";
    }
    f.skipped.push_back(n);
  }
  if (f.solutions.empty())
    return "no solutions in " + escaped(folder) + " (executable files in its subfolders)";
  return std::nullopt;
}
