// The hunt in a whole grading of tests/grade/fixtures/mutants/deep_count.c: a survivor runs on the
// hunt's inputs that reach its line by the original's coverage (those of a line that only a word
// four times in a range reaches run on fewer inputs than those of a line every input runs), the
// count per survivor is the report's, and the survivors' sanitizer builds run beside the
// original's: the table of counts one word short, an overrun the plain build does not show, is
// killed by its sanitizer build on an input that uses the largest id, with what ASan reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "grade_support.h"

namespace {

const std::string grade = GRADE_CASE_EXE;
const std::string fixture = MUTANTS_FIXTURE_DIR "/deep_count.c";
constexpr int DEEP_LINE = 32;   // deep = best + 1;
constexpr int TABLE_LINE = 21;  // int* cnt = calloc(m + 1, sizeof(int));

}  // namespace

TEST(HuntReachGrade, SurvivorsRunWhereTheirLineIsReachedAndTheSanitizerBuildsKill) {
  TempDir cases, tmp, out;
  chmod(out.path.c_str(), 0755);  // as root the builds' own users read sources there
  write_file(cases.path + "/.41.in", "5 3 1\n1 1 1 1 2\nab\ncd\nef\n1 5\n");
  write_file(cases.path + "/.41.out", "4 ab\n");
  const std::string t = tmp.path;
  const RunResult r =
      run_program(grade,
                  {"--mutants", fixture, "--dir", cases.path, "-j", "6", "--time-limit", "1", "--hunt",
                   "--hunt-inputs", "60", "--hunt-bounds", "n=12,m=6,q=4", "--report", out.path + "/r.json"},
                  cases.path, [t] { setenv("TMPDIR", t.c_str(), 1); });
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const nlohmann::json m = nlohmann::json::parse(read_file(out.path + "/r.json"))["mutants"];
  const nlohmann::json& h = m["hunt"];
  EXPECT_EQ(h["reach_measured"], true) << h;
  EXPECT_EQ(h["sanitized"], true) << h;
  EXPECT_NE(
      r.out.find("each survivor run on the inputs that reach its line (the original's coverage), and its "
                 "sanitizer build beside the original's\n"),
      std::string::npos)
      << r.out;
  std::map<int, int> line_of;
  for (const auto& x : m["records"])
    line_of[x["id"].get<int>()] = x["line"].get<int>();
  // The survivors of the deep line, never killed, ran on fewer inputs than a survivor of a line
  // every input runs, which ran on all.
  long deep = -1, most = -1;
  for (const auto& x : h["reaching_inputs"]) {
    const long n = x["inputs"].get<long>();
    EXPECT_LE(n, h["inputs"].get<long>());
    most = std::max(most, n);
    if (line_of[x["id"].get<int>()] == DEEP_LINE) deep = std::max(deep, n);
  }
  ASSERT_GE(deep, 0) << h;
  EXPECT_LT(deep, most) << h;
  EXPECT_EQ(most, h["inputs"].get<long>()) << h;
  // The short table is killed by its sanitizer build on a kept input, with ASan's report said.
  bool by_sanitizer = false;
  for (const auto& c : h["cases"])
    for (const auto& k : c["kills"])
      if (line_of[k["id"].get<int>()] == TABLE_LINE && k["sanitizer"] == true) {
        by_sanitizer = true;
        EXPECT_EQ(k["detail"].get<std::string>().rfind("ASan: a ", 0), 0u) << k;
        EXPECT_NE(k["detail"].get<std::string>().find("(heap-buffer-overflow)"), std::string::npos) << k;
      }
  EXPECT_TRUE(by_sanitizer) << h;
  EXPECT_NE(r.out.find("(sanitizer build: RE, ASan: a "), std::string::npos) << r.out;
  EXPECT_TRUE(list_dir(tmp.path).empty()) << "the builds, the coverage and the hunt's folders are removed";
}
