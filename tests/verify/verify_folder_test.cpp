// verify_case --all over a folder: every case .N found whatever N, in numeric order, a file
// without its partner reported, other names left alone; a missing, unreadable or empty folder
// said once on standard error; and the names a case file may have.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "case_folder.h"
#include "support.h"

namespace {

// A right pair and a wrong answer to it: one position, one word, one query.
const char good_in[] = "1 1 1\n1\na\n1 1\n";
const char good_out[] = "1 a\n";
const char bad_out[] = "2 a\n";

void write_pair(const std::string& dir, const std::string& number, const char* answer = good_out) {
  write_file(dir + "/." + number + ".in", good_in);
  write_file(dir + "/." + number + ".out", answer);
}

}  // namespace

TEST(VerifyFolder, EveryCaseInNumericOrder) {
  TempDir dir;
  for (const char* number : {"41", "50", "9", "100", "51", "051", "60"})
    write_pair(dir.path, number);
  write_pair(dir.path, "53", bad_out);
  write_file(dir.path + "/.52.in", good_in);    // its answer missing
  write_file(dir.path + "/.54.out", good_out);  // its input missing
  // Not the names of case files: left alone.
  for (const char* other : {".x.in", "a.in", ".5.txt", ".41.in.bak", ".in", "..in", ".4a.out", "41.in"})
    write_file(dir.path + "/" + other, "anything");
  const RunResult r = run_program(VERIFY_CASE_EXE, {"--all"}, dir.path);
  EXPECT_EQ(r.status, 2);  // the missing files; the wrong answer alone is 1
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            ".9: ok\n.41: ok\n.50: ok\n.051: ok\n.51: ok\n.52: no answer file .52.out\n"
            ".53: .53.out:1: count 2, expected 1\n.54: no input file .54.in\n.60: ok\n.100: ok\n");

  // Past .50, a wrong case is found and sets the status.
  TempDir past;
  write_pair(past.path, "41");
  write_pair(past.path, "51", bad_out);
  const RunResult wrong = run_program(VERIFY_CASE_EXE, {"--all", past.path}, dir.path);
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out, ".41: ok\n.51: " + past.path + "/.51.out:1: count 2, expected 1\n");
  write_pair(past.path, "51");
  EXPECT_EQ(run_program(VERIFY_CASE_EXE, {"--all", past.path}, dir.path).status, 0);
}

TEST(VerifyFolder, AFolderThatCannotBeListedIsSaidOnce) {
  TempDir dir;
  write_file(dir.path + "/file", "x");
  const std::string empty = dir.path + "/empty", locked = dir.path + "/locked";
  ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
  write_pair(locked, "41");
  struct Row {
    std::string folder;
    std::string err;
  };
  std::vector<Row> rows = {
      {dir.path + "/none", "verify_case: no such folder: " + dir.path + "/none\n"},
      {dir.path + "/none/deeper", "verify_case: no such folder: " + dir.path + "/none/deeper\n"},
      {dir.path + "/file", "verify_case: not a folder: " + dir.path + "/file\n"},
      {empty, "verify_case: no case in " + empty + " (no .N.in or .N.out file)\n"},
  };
  // Root reads a folder whatever its mode.
  if (geteuid() != 0)
    rows.push_back({locked, "verify_case: cannot read folder " + locked + ": Permission denied\n"});
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    const RunResult r = run_program(VERIFY_CASE_EXE, {"--all", row.folder}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, row.err);
  }
  chmod(locked.c_str(), 0700);
}

TEST(VerifyFolder, TheNamesOfCaseFiles) {
  struct Row {
    const char* name;
    const char* number;  // "" for a name that is no case file's
    bool input;
  };
  const Row rows[] = {
      {".41.in", "41", true},
      {".41.out", "41", false},
      {".051.in", "051", true},
      {".0.out", "0", false},
      {".123456789012345678901234567890.in", "123456789012345678901234567890", true},
      {".in", "", false},
      {"..in", "", false},
      {".4a.in", "", false},
      {"41.in", "", false},
      {".41.in.bak", "", false},
      {".41.ans", "", false},
      {".41", "", false},
      {".-1.in", "", false},
      {". 1.in", "", false},
      {".41.IN", "", false},
  };
  for (const Row& row : rows) {
    bool input = !row.input;
    EXPECT_EQ(case_number(row.name, &input), row.number) << row.name;
    if (*row.number != '\0') {
      EXPECT_EQ(input, row.input) << row.name;
    }
  }
}
