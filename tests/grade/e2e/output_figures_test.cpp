// The output figure of a run: what the output limit holds, standard output and error together.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "grade_support.h"
#include "support.h"

// A run that meets the output limit on standard error alone is OLE with the bytes it wrote, not
// with an output of nothing.
TEST(GradeOutputFigures, AnOutputLimitMetByStandardErrorReportsTheBytesWritten) {
  TempDir dir;
  make_tiny_cases(dir.path);
  const std::string report = dir.path + "/report.json";
  const RunResult r = run_program(GRADE_CASE_EXE,
                                  {"--quiet", "--dir", dir.path, "-j", "5", "--output-limit", "1", "--report",
                                   report, SOLUTION_EXE, "stderr-flood"},
                                  dir.path);
  ASSERT_EQ(r.status, 1) << r.err;
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  const nlohmann::json& cases = j["solutions"][0]["cases"];
  ASSERT_EQ(cases.size(), 10u);
  for (const nlohmann::json& c : cases) {
    SCOPED_TRACE(c["case"].get<std::string>());
    EXPECT_EQ(c["verdict"], "OLE");
    EXPECT_GT(c["output_bytes"].get<long long>(), 1LL << 20) << "the standard error is the output held";
  }
  EXPECT_EQ(r.out.find("output 0.0 MiB"), std::string::npos) << r.out;
}
