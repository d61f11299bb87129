// The test data of a problem package as its format lays it out: data/sample/ then data/secret/,
// each case a pair NAME.in and NAME.ans named by its path under data/ ("secret/group1/03-max"),
// folders (test groups, or plain folders) entered recursively, cases and folders of one folder in
// the lexicographic order of their names. test_group.yaml (testdata.yaml in older versions), in
// data/ or any folder under it, gives the validators' arguments of every case beneath it, a key
// of a deeper file replacing the same key above; a case's own NAME.yaml replaces them for that
// case. Symbolic links are followed while they stay inside the package. Also where the package
// keeps its validators. Nothing here runs or judges anything: the settings are read into plain
// values. Cost: one listing per folder, one stat per entry, a read of each YAML file.
#pragma once

#include <string>
#include <vector>

#include "problem.h"
#include "results.h"

struct ProblemData {
  std::vector<TestCase> cases;  // numbered 1, 2, ... in the order above
  PackageValidation validation;
};

// Reads the test data and the validators' folders of the package at `package`, whose problem.yaml
// says p, into d. An error for an input without its answer, a link that leads out of the package,
// a settings file that cannot be read, or no case at all (a package of samples alone is graded on
// them).
[[nodiscard]] Error read_problem_data(const std::string& package, const ProblemSettings& p, ProblemData& d);
