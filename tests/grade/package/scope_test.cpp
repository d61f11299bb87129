// A rule of a test-data key holds over the cases that key names, by label: a group and the cases
// below it, a case itself, globs of either; a rule whose test data has no case graded holds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "expectations.h"

namespace {

using W = Verdict;

// A package's cases and their verdicts: WA only on secret/g2's.
const std::vector<std::pair<std::string, Verdict>> graded = {
    {"sample/1", W::ok},    {"secret/g1/01", W::ok},       {"secret/g1/02", W::ok},
    {"secret/g2/a", W::wa}, {"secret/g2/nested/b", W::wa}, {"secret/g10/x", W::ok},
};

}  // namespace

TEST(RuleScope, ARuleHoldsOverTheCasesItsKeyNames) {
  const std::vector<Verdict> any = all_verdicts();
  struct Row {
    std::string scope;
    std::vector<Verdict> permitted, required;
    bool held;
  };
  const Row table[] = {
      {"", any, {W::wa}, true},
      {"", {W::ok}, {}, false},
      {"sample", {W::ok}, {}, true},
      {"secret/g1", {W::ok}, {}, true},
      {"secret/g1", any, {W::wa}, false},
      {"secret/g2", any, {W::wa}, true},
      {"secret/g2", {W::ok}, {}, false},
      {"secret/g1*", {W::ok}, {}, true},  // g1 and g10, not g2
      {"secret/g*", {W::ok}, {}, false},
      {"secret/g2/a", any, {W::wa}, true},
      {"secret/*/nested", any, {W::wa}, true},
      {"secret/g1/*", {W::ok}, {}, true},
      {"secret/{g1,g2}", {W::ok}, {}, false},
      {"secret", any, {W::wa}, true},
      {"secret/g", {W::wa}, {}, true},  // names no case graded: nothing to break
      {"sample/1/x", {W::wa}, {}, true},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.scope);
    Expectation e;
    e.rules.push_back(Rule(row.permitted, row.required, row.scope));
    const SolutionOutcome o = check_expectation(e, graded);
    EXPECT_EQ(o.held, row.held) << o.text;
    if (!row.held && !row.scope.empty()) {
      EXPECT_NE(o.text.find(" under " + row.scope), std::string::npos) << o.text;
    }
  }
}
