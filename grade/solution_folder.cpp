// std::filesystem for the listing; a file's first bytes tell a binary from a script.
#include "solution_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "grading.h"

namespace fs = std::filesystem;

namespace {

// The names in a folder, sorted; false with an error line when it cannot be listed.
bool names_in(const std::string& dir, std::vector<std::string>& names, std::string& error) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) {
    error = "cannot read the folder " + dir + ": " + ec.message();
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

std::string why_not_startable(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(256, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.rfind("\x7f"
                 "ELF",
                 0) == 0)
    return "";
  if (head.rfind("#!", 0) != 0) return "not a program (neither a binary nor a script that starts with #!)";
  const std::size_t start = head.find_first_not_of(" \t", 2);
  const std::size_t end = head.find_first_of(" \t\r\n", start);
  const std::string interpreter = start == std::string::npos ? "" : head.substr(start, end - start);
  if (interpreter.empty()) return "no interpreter after #!";
  if (!executable_file(interpreter)) return "its interpreter " + interpreter + " is not an executable file";
  return "";
}

std::string read_solution_folder(const std::string& folder, SolutionFolder& f) {
  std::vector<std::string> top;
  std::string error;
  if (!names_in(folder, top, error)) return error;
  for (const Expectation& e : expectations()) {
    const std::string sub = folder + "/" + e.folder;
    if (!fs::is_directory(sub)) continue;
    std::vector<std::string> names;
    if (!names_in(sub, names, error)) return error;
    for (const std::string& n : names) {
      const std::string file = sub + "/" + n, name = std::string(e.folder) + "/" + n;
      if (!executable_file(file)) {
        f.skipped.push_back(name);
        continue;
      }
      if (const std::string why = why_not_startable(file); !why.empty())
        return "cannot run the solution " + name + ": " + why;
      f.solutions.push_back({name, file, &e});
    }
  }
  for (const std::string& n : top) {
    if (find_expectation(n) != nullptr) continue;
    if (fs::is_directory(folder + "/" + n)) {
      std::string kinds;
      for (const Expectation& e : expectations())
        kinds += (kinds.empty() ? "" : ", ") + std::string(e.folder);
      return "unknown subfolder " + n + "/ of " + folder + " (the subfolders are " + kinds + ")";
    }
    f.skipped.push_back(n);
  }
  if (f.solutions.empty()) return "no solutions in " + folder + " (executable files in its subfolders)";
  return "";
}
