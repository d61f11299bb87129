// The cases of a run and the names of their files, as the checker and the grader find them in a
// folder: ".41.in"/".41.out" ... ".50.in"/".50.out". Shared by verify_case and grade_case only.
#pragma once

#include <string>

namespace cases {

constexpr int first = 41;
constexpr int last = 50;
constexpr int count = last - first + 1;

// "DIR/.T.in" (or ".T.in" when dir is "" or "."), and its answer file.
inline std::string prefix(const std::string& dir) {
  if (dir.empty() || dir == ".") return "";
  return dir.back() == '/' ? dir : dir + "/";
}
inline std::string input(const std::string& dir, int t) {
  return prefix(dir) + "." + std::to_string(t) + ".in";
}
inline std::string answer(const std::string& dir, int t) {
  return prefix(dir) + "." + std::to_string(t) + ".out";
}
// ".T", how reports name case t.
inline std::string label(int t) {
  return "." + std::to_string(t);
}

}  // namespace cases
