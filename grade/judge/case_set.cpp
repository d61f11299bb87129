// A case number is read as the file names hold it: decimal digits, no sign or leading zero, at
// most 9 of them (so it fits an int).
#include "case_set.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "case_names.h"
#include "printable.h"

namespace {

// The number of "N" (digits only, no leading zero, at most 9), or 0.
int number_of(const std::string& digits) {
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  int n = 0;
  for (const char ch : digits) {
    if (ch < '0' || ch > '9') return 0;
    n = n * 10 + (ch - '0');
  }
  return n;
}

// The halves of every pair-shaped name of dir: number → (has .in, has .out).
Error halves_of(const std::string& dir, std::map<int, std::pair<bool, bool>>& halves) {
  const std::string folder = dir.empty() ? "." : dir;
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return "cannot read the cases' folder " + escaped(folder) + ": " + std::strerror(errno);
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() < 4 || name[0] != '.') continue;
    const bool in = name.size() > 3 && name.compare(name.size() - 3, 3, ".in") == 0;
    const bool out = name.size() > 4 && name.compare(name.size() - 4, 4, ".out") == 0;
    if (!in && !out) continue;
    const int n = number_of(name.substr(1, name.size() - 1 - (in ? 3 : 4)));
    if (n == 0) continue;
    (in ? halves[n].first : halves[n].second) = true;
  }
  closedir(d);
  return std::nullopt;
}

}  // namespace

Error find_cases(const std::string& dir, std::vector<int>& out) {
  std::map<int, std::pair<bool, bool>> halves;
  if (Error e = halves_of(dir, halves)) return e;
  std::vector<int> found;
  for (const auto& [n, h] : halves) {
    if (!h.second)
      return "case " + cases::label(n) + " has no answer file: " + escaped(cases::answer(dir, n)) +
             " is missing";
    if (!h.first)
      return "case " + cases::label(n) + " has no input file: " + escaped(cases::input(dir, n)) +
             " is missing";
    found.push_back(n);
  }
  if (found.empty())
    return "no cases in " + escaped(dir.empty() ? "." : dir) +
           " (.41.in and .41.out to .50.in and .50.out, or any .N.in and .N.out)";
  out = found;
  return std::nullopt;
}

Error named_cases(const std::string& dir, const std::string& named, std::vector<int>& out) {
  std::map<int, std::pair<bool, bool>> halves;
  if (Error e = halves_of(dir, halves)) return e;
  std::vector<int> chosen;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = named.find(',', at);
    const std::string label = named.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const std::string where = "--cases: '" + escaped(label) + "' at character " + std::to_string(at + 1);
    const int n = label.size() > 1 && label[0] == '.' ? number_of(label.substr(1)) : 0;
    if (n == 0) return where + " is not a case (a case is named as .N, like .43)";
    const auto it = halves.find(n);
    if (it == halves.end() || !it->second.first || !it->second.second)
      return where + ": " + escaped(cases::input(dir, n)) + " and " + escaped(cases::answer(dir, n)) +
             " are not both there";
    chosen.push_back(n);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  out = chosen;
  return std::nullopt;
}
