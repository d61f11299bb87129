// The cases a grading runs, by number: every pair ".N.in" and ".N.out" of the cases' folder (the
// generator's ten, .41 to .50, and any a setter added), or those a setter names. Invariant: the
// numbers are positive, distinct and ascending, and each names both files of a pair. Cost: one
// listing of the folder.
#pragma once

#include <string>
#include <vector>

#include "results.h"

// Every case pair of dir, ascending. A case file without its other half is an error (a case with
// no answers cannot be judged, answers with no input are a case lost), as is a folder with no
// case at all. Names other than ".N.in" and ".N.out" (N a number without a leading zero) are
// not the grader's and are left alone.
[[nodiscard]] Error find_cases(const std::string& dir, std::vector<int>& out);

// The cases of `named` (".43,.51": labels separated by commas, as reports print them), each one a
// pair of dir; ascending, each once. An error says which label, and where in the list, is wrong.
[[nodiscard]] Error named_cases(const std::string& dir, const std::string& named, std::vector<int>& out);
