// Tests of the case files checked before anything runs.
#include "case_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "case_set.h"
#include "support.h"

// A case file that is a folder is refused before anything runs, input or answer alike.
TEST(GradeCaseFiles, AFolderInPlaceOfACaseFile) {
  for (const char* name : {".45.in", ".45.out"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    for (int t = 41; t <= 50; ++t) {
      write_file(dir.path + "/." + std::to_string(t) + ".in", "1\n");
      write_file(dir.path + "/." + std::to_string(t) + ".out", "1\n");
    }
    const std::string path = dir.path + "/" + name;
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(check_case_files(dir.path, {41, 42, 43, 44, 45, 46, 47, 48, 49, 50}).value_or(""),
              "cannot read " + path + ": not a regular file");
  }
}

// The cases of a folder are its pairs .N.in and .N.out, by number (so .9 before .41 and .100
// after .51); other names are not cases; half a pair is an error, as is a folder with none. A
// list of named cases takes only pairs that are there, each once, in order of number.
TEST(GradeCaseFiles, TheCasesOfAFolderAndTheCasesNamed) {
  TempDir dir;
  for (const int t : {41, 50, 9, 100, 51})
    for (const char* half : {".in", ".out"})
      write_file(dir.path + "/." + std::to_string(t) + half, "1\n");
  for (const char* other :
       {".041.in", ".041.out", ".x.in", "..in", ".7.ans", "41.in", ".42.in.bak", ".1234567890.in"})
    write_file(dir.path + "/" + other, "1\n");
  std::vector<int> found;
  ASSERT_EQ(find_cases(dir.path, found), std::nullopt);
  EXPECT_EQ(found, (std::vector<int>{9, 41, 50, 51, 100}));

  struct Row {
    const char* named;
    std::vector<int> cases;  // empty: the error
    const char* error;
  };
  const Row rows[] = {
      {".51,.9,.51", {9, 51}, ""},
      {".100", {100}, ""},
      {".42", {}, "--cases: '.42' at character 1: DIR/.42.in and DIR/.42.out are not both there"},
      {".41,51", {}, "--cases: '51' at character 5 is not a case (a case is named as .N, like .43)"},
      {".41,", {}, "--cases: '' at character 5 is not a case (a case is named as .N, like .43)"},
      {".041", {}, "--cases: '.041' at character 1 is not a case (a case is named as .N, like .43)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.named);
    std::vector<int> got;
    const Error e = named_cases(dir.path, row.named, got);
    std::string want = row.error;
    for (std::size_t at; (at = want.find("DIR")) != std::string::npos;)
      want.replace(at, 3, dir.path);
    EXPECT_EQ(e.value_or(""), want);
    if (row.cases.empty()) continue;
    EXPECT_EQ(got, row.cases);
  }

  // Half a pair, in the folder and when --cases names it (its own message, where it is named).
  std::vector<int> named;
  write_file(dir.path + "/.52.in", "1\n");
  EXPECT_EQ(find_cases(dir.path, found).value_or(""),
            "case .52 has no answer file: " + dir.path + "/.52.out is missing");
  EXPECT_EQ(named_cases(dir.path, ".41,.52", named).value_or(""),
            "--cases: '.52' at character 5: " + dir.path + "/.52.in and " + dir.path +
                "/.52.out are not both there");
  std::filesystem::remove(dir.path + "/.52.in");
  write_file(dir.path + "/.53.out", "1\n");
  EXPECT_EQ(find_cases(dir.path, found).value_or(""),
            "case .53 has no input file: " + dir.path + "/.53.in is missing");
  EXPECT_EQ(named_cases(dir.path, ".53", named).value_or(""), "--cases: '.53' at character 1: " + dir.path +
                                                                  "/.53.in and " + dir.path +
                                                                  "/.53.out are not both there");
  TempDir empty;
  EXPECT_EQ(
      find_cases(empty.path, found).value_or(""),
      "no cases in " + empty.path + " (.41.in and .41.out to .50.in and .50.out, or any .N.in and .N.out)");
}
