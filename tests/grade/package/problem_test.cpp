// problem.yaml read as the format's two versions have it: their defaults where it says nothing,
// the limits and multipliers it gives, the types that are refused, and its errors at their place.
#include "problem.h"

#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

Error read_text(const std::string& text, ProblemSettings& p) {
  TempDir dir;
  write_file(dir.path + "/problem.yaml", text);
  return read_problem_yaml(dir.path + "/problem.yaml", p);
}

}  // namespace

TEST(ProblemYaml, DefaultsAndGivenLimitsOfBothVersions) {
  struct Row {
    const char* text;
    PackageFormat format;
    long long memory, output;
    double ac, tle, resolution;
    double time_limit;  // 0: none given
  };
  const Row table[] = {
      {"", PackageFormat::legacy, 2048, 8, 5, 2, 1, 0},
      {"name: x\n", PackageFormat::legacy, 2048, 8, 5, 2, 1, 0},
      {"limits:\n  memory: 512\n  output: 16\n  time_multiplier: 3\n  time_safety_margin: 4\n",
       PackageFormat::legacy, 512, 16, 3, 4, 1, 0},
      // legacy has no time_limit: it is not read as one
      {"limits:\n  time_limit: 3\n", PackageFormat::legacy, 2048, 8, 5, 2, 1, 0},
      {"problem_format_version: 2023-07-draft\n", PackageFormat::modern, 2048, 8, 2, 1.5, 1, 0},
      {"problem_format_version: 2025-09\nlimits:\n  time_limit: 2.5\n  time_resolution: 0.5\n  memory: 1024\n"
       "  time_multipliers:\n    ac_to_time_limit: 3\n    time_limit_to_tle: 1.2\n",
       PackageFormat::modern, 1024, 8, 3, 1.2, 0.5, 2.5},
      {"problem_format_version: 2023-07\ntype: [pass-fail]\n", PackageFormat::modern, 2048, 8, 2, 1.5, 1, 0},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.text);
    ProblemSettings p;
    const Error e = read_text(row.text, p);
    ASSERT_FALSE(e) << *e;
    EXPECT_EQ(p.format, row.format);
    EXPECT_EQ(p.memory_mib, row.memory);
    EXPECT_EQ(p.output_mib, row.output);
    EXPECT_DOUBLE_EQ(p.ac_to_time_limit, row.ac);
    EXPECT_DOUBLE_EQ(p.time_limit_to_tle, row.tle);
    EXPECT_DOUBLE_EQ(p.time_resolution, row.resolution);
    EXPECT_EQ(p.time_limit.value_or(0), row.time_limit);
  }
}

TEST(ProblemYaml, ValidationAndItsFlagsAreKept) {
  ProblemSettings p;
  const Error e =
      read_text("validation: default\nvalidator_flags: case_sensitive  float_tolerance 1e-6\n", p);
  ASSERT_FALSE(e) << *e;
  EXPECT_FALSE(p.custom_validation);
  EXPECT_EQ(p.validator_flags, (std::vector<std::string>{"case_sensitive", "float_tolerance", "1e-6"}));
  ASSERT_FALSE(read_text("validation: custom\n", p));
  EXPECT_TRUE(p.custom_validation);
}

TEST(ProblemYaml, OnlyPassFailIsGradedAndBadValuesAreErrorsAtTheirPlace) {
  struct Row {
    const char* text;
    const char* error;  // a part of it
  };
  const Row table[] = {
      {"problem_format_version: 2023-07-draft\ntype: interactive\n", "a problem of type interactive:"},
      {"problem_format_version: 2025-09\ntype: [pass-fail, multi-pass]\n", "a problem of type multi-pass:"},
      {"problem_format_version: 2025-09\ntype: scoring\n", "a problem of type scoring:"},
      {"problem_format_version: 2025-09\ntype: submit-answer\n", "a problem of type submit-answer:"},
      {"type: scoring\n", "a problem of type scoring:"},
      {"validation: custom interactive\n", "a problem of type interactive:"},
      {"validation: custom score\n", "a problem of type scoring:"},
      {"validation: strict\n", ":1:13: validation must begin with default or custom"},
      {"type: [pass-fail]\n", ":1:7: type must be a word"},  // a list is the newer versions'
      {"limits:\n  memory: -5\n", ":2:11: memory must be over 0"},
      {"limits:\n  memory: lots\n", ":2:11: memory must be a number"},
      {"limits:\n  output: 1.5\n", ":2:11: output must be a whole number of MiB"},
      {"problem_format_version: 2025-09\nlimits:\n  time_multipliers: 3\n",
       ":3:21: time_multipliers must be a map"},
      {"problem_format_version: 2025-09\nlimits:\n  time_multipliers:\n    ac_to_time_limit: 0.5\n",
       ":4:23: ac_to_time_limit must be at least 1"},
      {"problem_format_version: 2025-09\nlimits:\n  time_limit: 0\n", ":3:15: time_limit must be over 0"},
      {"limits: [1, 2]\n", ":1:9: limits must be a map"},
      {"name: [unclosed\n", "problem.yaml:2:1: "},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.text);
    ProblemSettings p;
    const Error e = read_text(row.text, p);
    ASSERT_TRUE(e);
    EXPECT_NE(e->find(row.error), std::string::npos) << *e;
  }
}
