// The one rule of long options for test_case5, verify_case and grade_case: a word "--NAME" (or
// "--NAME=VALUE") names the option whose whole name it is, else the only option whose name begins
// with it; a beginning that more than one name shares is ambiguous, and says which. Cost: a
// comparison per option name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class OptionMatch { exact, prefix, ambiguous, unknown };

struct LongOption {
  OptionMatch match = OptionMatch::unknown;
  std::string name;        // the option named (exact or prefix), without "--"
  std::string candidates;  // ambiguous: "--no-confine, --no-namespace"
};

// What `word` names among `names` (written without "--"); `word` begins with "--".
inline LongOption match_long_option(std::string_view word, const std::vector<std::string>& names) {
  LongOption m;
  if (word.substr(0, 2) != "--") return m;
  std::string_view name = word.substr(2);
  name = name.substr(0, name.find('='));
  if (name.empty()) return m;
  std::vector<std::string> begun;
  for (const std::string& n : names) {
    if (n == name) return {OptionMatch::exact, n, ""};
    if (n.compare(0, name.size(), name) == 0) begun.push_back(n);
  }
  if (begun.size() == 1) return {OptionMatch::prefix, begun[0], ""};
  if (begun.empty()) return m;
  m.match = OptionMatch::ambiguous;
  for (const std::string& n : begun)
    m.candidates += (m.candidates.empty() ? "--" : ", --") + n;
  return m;
}

// The word with a prefix written out in full ("--ver" -> "--version"), or as it was.
inline std::string full_option(const std::string& word, const std::vector<std::string>& names) {
  const LongOption m = match_long_option(word, names);
  if (m.match != OptionMatch::prefix) return word;
  const std::size_t eq = word.find('=');
  return "--" + m.name + (eq == std::string::npos ? "" : word.substr(eq));
}
