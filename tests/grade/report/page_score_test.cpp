// The page's score paragraph counts every scored mutant: those killed, and those not killed
// because their only difference was time (slower) or two runs that disagreed (unsteady), as the
// score's line of the terminal says them.
#include <gtest/gtest.h>

#include <string>

#include "page.h"
#include "page_support.h"
#include "report.h"

namespace {

using json = nlohmann::ordered_json;

std::string score_of(const json& score) {
  GradingRecord s;
  s.dir = "cases";
  s.lim.seconds = 0.3;
  json record = report_json(s);
  record["mutants"] = {
      {"source", "mo.cpp"}, {"score", score}, {"cases", {".41"}}, {"records", json::array()}};
  return page::element(page_html(record), "mutants");
}

}  // namespace

TEST(PageScore, SlowerAndUnsteadyAreCounted) {
  struct Row {
    int slower, unsteady;
    const char* said;  // "" when the paragraph says nothing of them
  };
  const Row rows[] = {
      {2, 1, "3 did not compile; not killed: 2 slower, 1 unsteady</p>"},
      {0, 4, "3 did not compile; not killed: 0 slower, 4 unsteady</p>"},
      {0, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.said);
    const std::string m = score_of({{"killed", 5},
                                    {"scored", 12},
                                    {"equivalent", 1},
                                    {"not_compiled", 3},
                                    {"slower", row.slower},
                                    {"unsteady", row.unsteady}});
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.find("kill <b class=\"num\">5</b> of 12 mutants (41.6%); 1 equivalent, 3 did not compile"),
              std::string::npos)
        << m;
    if (*row.said != '\0') {
      EXPECT_NE(m.find(row.said), std::string::npos) << m;
    } else {
      EXPECT_EQ(m.find("not killed:"), std::string::npos) << m;
    }
  }
}
