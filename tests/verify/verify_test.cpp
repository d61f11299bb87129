// verify_case: the ten pairs of a real run pass, in LF and in CR LF; every rule of the format and
// of the answers as one edit of a small hand-made case with its exact message, and a few edits of
// a real case; unreadable files, the command line and its status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "check_case.h"
#include "support.h"

namespace {

using Lines = std::vector<std::string>;

std::string join(const Lines& lines, const std::string& eol = "\n") {
  std::string text;
  for (const auto& l : lines)
    text += l + eol;
  return text;
}

// Writes the pair into a fresh folder as .41.in and .41.out and checks it.
Problem check(const std::string& in, const std::string& out) {
  TempDir dir;
  write_file(dir.path + "/.41.in", in);
  write_file(dir.path + "/.41.out", out);
  return verify_pair(dir.path + "/.41.in", ".41.in", dir.path + "/.41.out", ".41.out");
}

class Verify : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new TempDir;
    ASSERT_EQ(run_program(TEST_CASE5_EXE, {}, run_->path).status, 0);
    in_ = new Lines(split_lines(read_file(run_->path + "/.41.in")));
    out_ = new Lines(split_lines(read_file(run_->path + "/.41.out")));
  }
  static void TearDownTestSuite() {
    delete in_;
    delete out_;
    delete run_;
  }
  static TempDir* run_;
  static Lines* in_;
  static Lines* out_;
};
TempDir* Verify::run_ = nullptr;
Lines* Verify::in_ = nullptr;
Lines* Verify::out_ = nullptr;

}  // namespace

TEST_F(Verify, TenPairsOfARealRunPass) {
  const RunResult r = run_program(VERIFY_CASE_EXE, {"--all", run_->path}, run_->path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            ".41: ok\n.42: ok\n.43: ok\n.44: ok\n.45: ok\n.46: ok\n.47: ok\n.48: ok\n.49: ok\n.50: ok\n");
  EXPECT_EQ(r.err, "");
  const RunResult one = run_program(VERIFY_CASE_EXE, {".47.in", ".47.out"}, run_->path);
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, "ok\n");
}

TEST_F(Verify, LineEndsCrLfAsWrittenOnWindows) {
  EXPECT_EQ(check(join(*in_, "\r\n"), join(*out_, "\r\n")).text, "");
  const std::string first = (*out_)[0];
  EXPECT_EQ(check(join(*in_, "\r\n"), join(*out_)).text,
            ".41.out:1:" + std::to_string(first.size() + 1) +
                ": LF line end, expected CR LF like the lines before");
  EXPECT_EQ(check(join(*in_), join(*out_, "\r\n")).text,
            ".41.out:1:" + std::to_string(first.size() + 1) +
                ": CR LF line end, expected LF like the lines before");
}

TEST_F(Verify, DamagedCopiesOfARealCaseFail) {
  // A few plain edits of the real files, end to end; the rules one by one are in the small case's
  // table below. Line 1 of .41.out is "4 JaTEVDc DQgeghkIJ azFR GmpwAblRwG MjoLNhvTzh SCXmxb aUs";
  // line 4 of .41.in holds the word z.
  struct Damage {
    const char* what;
    std::function<void(Lines& in, Lines& out)> edit;
    std::string message;
  };
  const Damage table[] = {
      {"wrong count", [](Lines&, Lines& o) { o[99].replace(0, 1, "99"); },
       ".41.out:100: count 99, expected 4"},
      {"missing tied word", [](Lines&, Lines& o) { o[0].resize(o[0].size() - 4); },
       ".41.out:1: missing tied word 'aUs': found 6 of 7 words"},
      {"a tied word left out of the middle",
       [](Lines&, Lines& o) { o[0].erase(o[0].find(" DQgeghkIJ"), 10); },
       ".41.out:1: missing tied word 'DQgeghkIJ': 'azFR' in its place"},
      {"two tied words swapped",
       [](Lines&, Lines& o) { o[0].replace(o[0].find("DQgeghkIJ azFR"), 14, "azFR DQgeghkIJ"); },
       ".41.out:1: tied words out of order: 'azFR' before 'DQgeghkIJ'"},
      {"a tied word repeated in another's place",
       [](Lines&, Lines& o) { o[0].replace(o[0].find("DQgeghkIJ"), 9, "azFR"); },
       ".41.out:1: missing tied word 'DQgeghkIJ': 'azFR' in its place"},
      {"extra tied word", [](Lines&, Lines& o) { o[0] += " ZyPPcVgJ"; },
       ".41.out:1: extra word 'ZyPPcVgJ': only 7 words reach count 4"},
      {"duplicate word", [](Lines& i, Lines&) { i[4] = "z"; }, ".41.in:5: word 'z' repeats word 2 (line 4)"},
      {"a value too many", [](Lines& i, Lines&) { i[1] += " 7"; },
       ".41.in:2:" + std::to_string((*in_)[1].size() + 2) + ": more than n = 40000 values on the line"},
      {"missing line", [](Lines&, Lines& o) { o.pop_back(); },
       ".41.out:5000: missing line: no answer to query 5000 (q = 5000)"},
      {"input cut short", [](Lines& i, Lines&) { i.resize(1000); },
       ".41.in:1001:1: expected word 999 of m = 40000, found end of file"},
  };
  for (const Damage& d : table) {
    SCOPED_TRACE(d.what);
    Lines in = *in_, out = *out_;
    d.edit(in, out);
    const Problem p = check(join(in), join(out));
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.text, d.message);
  }
}

namespace {

// A case small enough to read whole. Positions 1..8 hold Bb a Bb Cc a a Cc Bb.
const Lines small_in = {"8 4 5", "2 1 2 3 1 1 3 2", "a", "Bb", "Cc", "d", "1 8", "4 4", "2 6", "5 8", "3 4"};
const Lines small_out = {"3 a Bb", "1 Cc", "3 a", "2 a", "1 Bb Cc"};

}  // namespace

TEST(VerifySmallCase, EveryRuleOfTheFormatAndOfTheAnswers) {
  ASSERT_EQ(check(join(small_in), join(small_out)).text, "");
  // Each row replaces one line (1-based) of one file; line 0 adds a line at the end.
  enum File { IN, OUT };
  struct Row {
    File file;
    int line;
    const char* text;
    const char* message;  // "" when the edited pair is still right
  };
  const Row table[] = {
      // The first line.
      {IN, 1, "8 4 5 ", ".41.in:1:6: trailing space at the end of the line"},
      {IN, 1, "8  4 5", ".41.in:1:3: expected a single space, found a second ' '"},
      {IN, 1, " 8 4 5", ".41.in:1:1: expected n (an integer in 1..300099), found ' '"},
      {IN, 1, "08 4 5", ".41.in:1:1: expected n (an integer in 1..300099), found '08' with a leading zero"},
      {IN, 1, "+8 4 5", ".41.in:1:1: expected n (an integer in 1..300099), found '+'"},
      {IN, 1, "300100 4 5", ".41.in:1:1: expected n (an integer in 1..300099), found 300100"},
      {IN, 1, "8 40100 5", ".41.in:1:3: expected m (an integer in 1..40099), found 40100"},
      {IN, 1, "8 4 10100", ".41.in:1:5: expected q (an integer in 0..10099), found 10100"},
      {IN, 1, "8 4", ".41.in:1:4: expected ' ' after m, found line end"},
      {IN, 1, "8 4 5x", ".41.in:1:5: expected q (an integer in 0..10099), found '5' followed by 'x'"},
      {IN, 1, "8 4 4", ".41.in:11: extra line after the last query (q = 4)"},
      // The array.
      {IN, 2, "2 1 2 3 1 1 3 2 ", ".41.in:2:16: trailing space at the end of the line"},
      {IN, 2, "2 1 2 3 1 1 3", ".41.in:2:14: expected ' ' and value 8 of n = 8, found line end"},
      {IN, 2, "2 1 2 3 1 1 3 2 2", ".41.in:2:17: more than n = 8 values on the line"},
      {IN, 2, "2 1  2 3 1 1 3 2", ".41.in:2:5: expected a single space, found a second ' '"},
      {IN, 2, "2 1 2 5 1 1 3 2", ".41.in:2:7: expected a word id (an integer in 1..4), found 5"},
      {IN, 2, "2 0 2 3 1 1 3 2", ".41.in:2:3: expected a word id (an integer in 1..4), found 0"},
      {IN, 2, "2 01 2 3 1 1 3 2",
       ".41.in:2:3: expected a word id (an integer in 1..4), found '01' with a leading zero"},
      // The words.
      {IN, 6, "a", ".41.in:6: word 'a' repeats word 1 (line 3)"},
      {IN, 6, "A", ""},  // letter case makes words distinct
      {IN, 6, "Dddddddddd", ""},
      {IN, 6, "Ddddddddddd", ".41.in:6:1: expected a word of 1 to 10 letters, found one of more than 10"},
      {IN, 4, "B1", ".41.in:4:2: expected a word of letters only, found '1' in it"},
      {IN, 4, "B b", ".41.in:4:2: expected a word of letters only, found ' ' in it"},
      {IN, 5, "", ".41.in:5:1: expected a word (1 to 10 ASCII letters), found line end"},
      {IN, 4, "Bb\r", ".41.in:4:3: CR LF line end, expected LF like the lines before"},
      // The queries.
      {IN, 7, "1 8 ", ".41.in:7:4: trailing space at the end of the line"},
      {IN, 7, "1  8", ".41.in:7:3: expected a single space, found a second ' '"},
      {IN, 7, "0 8", ".41.in:7:1: expected a left bound (an integer in 1..8), found 0"},
      {IN, 7, "1 9", ".41.in:7:3: expected a right bound (an integer in 1..8), found 9"},
      {IN, 9, "7 6", ".41.in:9: left bound 7 is greater than right bound 6"},
      {IN, 9, "6 6", ".41.out:3: count 3, expected 1"},
      {IN, 9, "1", ".41.in:9:2: expected ' ' after the left bound, found line end"},
      {IN, 0, "junk", ".41.in:12: extra line after the last query (q = 5)"},
      {IN, 0, "", ".41.in:12: extra line after the last query (q = 5)"},
      // The answers.
      {OUT, 1, "4 a Bb", ".41.out:1: count 4, expected 3"},
      {OUT, 2, "2 Cc", ".41.out:2: count 2, expected 1"},
      {OUT, 2, "0 Cc", ".41.out:2: count 0, expected 1"},
      {OUT, 1, "03 a Bb",
       ".41.out:1:1: expected a count (an integer in 0..2147483647), found '03' with a leading zero"},
      {OUT, 1, "3  a Bb", ".41.out:1:3: expected a single space, found a second ' '"},
      {OUT, 1, "3 a  Bb", ".41.out:1:5: expected a single space, found a second ' '"},
      {OUT, 1, "3 a", ".41.out:1: missing tied word 'Bb': found 1 of 2 words"},
      {OUT, 1, "3", ".41.out:1: missing tied word 'a': found 0 of 2 words"},
      {OUT, 1, "3 Bb a", ".41.out:1: tied words out of order: 'Bb' before 'a'"},
      {OUT, 3, "3 a Bb", ".41.out:3: extra word 'Bb': only 1 word reaches count 3"},
      {OUT, 4, "2 Cc", ".41.out:4: 'Cc' does not reach the count here, expected 'a'"},
      {OUT, 4, "2 A", ".41.out:4: 'A' does not reach the count here, expected 'a'"},
      {OUT, 2, "1 Cc ", ".41.out:2: trailing space at the end of the line"},
      {OUT, 5, "1 Bb Cc\r", ".41.out:5:8: CR LF line end, expected LF like the lines before"},
      {OUT, 0, "1 a", ".41.out:6: extra line after the answer to the last query (q = 5)"},
      {OUT, 0, "", ".41.out:6: extra line after the answer to the last query (q = 5)"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(row.file == IN ? ".41.in" : ".41.out") + " line " + std::to_string(row.line) +
                 " = '" + row.text + "'");
    Lines in = small_in, out = small_out;
    Lines& lines = row.file == IN ? in : out;
    if (row.line == 0)
      lines.push_back(row.text);
    else
      lines[static_cast<std::size_t>(row.line - 1)] = row.text;
    const Problem p = check(join(in), join(out));
    EXPECT_EQ(p.status, row.message[0] == '\0' ? 0 : 1);
    EXPECT_EQ(p.text, row.message);
  }
}

TEST(VerifySmallCase, LineEndsAndWholeFiles) {
  const std::string in = join(small_in), out = join(small_out);
  struct Row {
    const char* what;
    std::string in, out;
    const char* message;
  };
  std::string lone_cr_in = in, lone_cr_out = out;
  lone_cr_in[in.find('\n')] = '\r';
  lone_cr_out[out.find('\n')] = '\r';
  const Row table[] = {
      {"CR LF throughout", join(small_in, "\r\n"), join(small_out, "\r\n"), ""},
      {"CR LF answers to an LF input", in, join(small_out, "\r\n"),
       ".41.out:1:7: CR LF line end, expected LF like the lines before"},
      {"LF answers to a CR LF input", join(small_in, "\r\n"), out,
       ".41.out:1:7: LF line end, expected CR LF like the lines before"},
      {"a lone CR in the input", lone_cr_in, out, ".41.in:1:7: carriage return not followed by a line feed"},
      {"a lone CR in the answers", in, lone_cr_out,
       ".41.out:1:8: carriage return not followed by a line feed"},
      {"no line end after the last query", in.substr(0, in.size() - 1), out,
       ".41.in:11:4: expected the line end, found end of file"},
      {"no line end after the last answer", in, out.substr(0, out.size() - 1),
       ".41.out:5:8: expected the line end, found end of file"},
      {"a missing answer", in, join(Lines(small_out.begin(), small_out.end() - 1)),
       ".41.out:5: missing line: no answer to query 5 (q = 5)"},
      {"input cut after a query", join(Lines(small_in.begin(), small_in.begin() + 8)), out,
       ".41.in:9:1: expected query 3 of q = 5, found end of file"},
      {"an empty input file", "", out, ".41.in: empty file"},
      {"an empty answer file", in, "", ".41.out: empty file"},
      {"no queries, no answers", "8 4 0\n2 1 2 3 1 1 3 2\na\nBb\nCc\nd\n", "", ""},
      {"a NUL byte", in, "3 a\0Bb\n", ".41.out:1: missing tied word 'Bb': found 1 of 2 words"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    const Problem p = check(row.in, row.out);
    EXPECT_EQ(p.status, row.message[0] == '\0' ? 0 : 1);
    EXPECT_EQ(p.text, row.message);
  }
}

TEST_F(Verify, RandomBytesHugeTokensAndUnreadableFiles) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string junk(static_cast<std::size_t>(rng() % 5000) + 1, '\0');
    for (char& c : junk)
      c = static_cast<char>(rng());
    junk[0] = static_cast<char>(0x80 | (rng() & 0x7F));  // not a digit: fails on the first byte
    const Problem as_input = check(junk, join(*out_));
    EXPECT_EQ(as_input.status, 1);
    EXPECT_EQ(as_input.text.rfind(".41.in:1:1: expected n (an integer in 1..300099), found byte 0x", 0), 0u)
        << as_input.text;
    const Problem as_answers = check(join(*in_), junk);
    EXPECT_EQ(as_answers.status, 1);
    EXPECT_EQ(as_answers.text.rfind(".41.out:1:1: expected a count", 0), 0u) << as_answers.text;
  }
  // A huge number is read as far as it goes, keeping only its first digits.
  const Problem huge = check(std::string(5000000, '9') + " 1 1\n", join(*out_));
  EXPECT_EQ(huge.text, ".41.in:1:1: expected n (an integer in 1..300099), found 9999999999...");
  // A huge answer line far longer than any expected one.
  Lines out = *out_;
  out[0] += " " + std::string(5000000, 'x');
  EXPECT_EQ(check(join(*in_), join(out)).text,
            ".41.out:1: extra word '" + std::string(32, 'x') + "': only 7 words reach count 4");
  TempDir dir;
  const Problem missing = verify_pair(dir.path + "/none.in", "none.in", dir.path + "/none.out", "none.out");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.text, "cannot read none.in: No such file or directory");
  const Problem folder = verify_pair(dir.path, "dir", dir.path, "dir");
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.text, "cannot read dir: Is a directory");
}

TEST(VerifyCommandLine, StatusesAndMessages) {
  TempDir dir;
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out, err_starts;
  };
  const Row table[] = {
      {{}, 2, "", "verify_case: expected IN and OUT\nUsage: verify_case [--] IN OUT"},
      {{"a"}, 2, "", "verify_case: expected IN and OUT\n"},
      {{"a", "b", "c"}, 2, "", "verify_case: unexpected argument 'c'\n"},
      {{"--all", ".", "x"}, 2, "", "verify_case: unexpected argument 'x'\n"},
      {{"-v", "b"}, 2, "", "verify_case: unknown option '-v'\n"},
      {{"a.in", "a.out"}, 2, "cannot read a.in: No such file or directory\n", ""},
      {{"--all", ""}, 2, "", "verify_case: empty folder name ''\n"},
      {{"--help"}, 0, "Usage: verify_case [--] IN OUT\n", ""},
      {{"-h"}, 0, "Usage: verify_case [--] IN OUT\n", ""},
      // Long options by any unambiguous beginning, as in the other two programs.
      {{"--he"}, 0, "Usage: verify_case [--] IN OUT\n", ""},
      {{"--vers"}, 0, "verify_case 1.", ""},
      {{"--al", ""}, 2, "", "verify_case: empty folder name ''\n"},
      {{"--x", "b"}, 2, "", "verify_case: unknown option '--x'\n"},
      {{"--", "-a.in", "-a.out"}, 2, "cannot read -a.in: No such file or directory\n", ""},
      {{"--", "--help"}, 2, "", "verify_case: expected IN and OUT\n"},
      {{"--all", "-x"}, 2, "", "verify_case: unknown option '-x'\n"},
      {{"--all", "--", "-d"}, 2, "", "verify_case: no such folder: -d\n"},
      {{"--version"}, 0, "verify_case 1.", ""},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const RunResult r = run_program(VERIFY_CASE_EXE, row.args, dir.path);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out.substr(0, row.out.size()), row.out);
    EXPECT_EQ(r.err.substr(0, row.err_starts.size()), row.err_starts);
    EXPECT_EQ(row.err_starts.empty(), r.err.empty());
  }
  write_file(dir.path + "/.41.in", "1 1 1\n1\na\n1 1\n");
  write_file(dir.path + "/.41.out", "1 b\n");
  const RunResult all = run_program(VERIFY_CASE_EXE, {"--all"}, dir.path);
  EXPECT_EQ(all.status, 1);  // the one case of the folder is wrong
  EXPECT_EQ(all.out, ".41: .41.out:1: 'b' does not reach the count here, expected 'a'\n");
  // Bytes of a damaged file outside printable ASCII are escaped: a verdict is one line.
  write_file(dir.path + "/.41.out", std::string("1 a\0b\x1b[m\r\n", 10));
  const RunResult damaged = run_program(VERIFY_CASE_EXE, {"--all"}, dir.path);
  const std::vector<std::string> lines = split_lines(damaged.out);
  ASSERT_EQ(lines.size(), 1u) << damaged.out;
  EXPECT_EQ(lines[0].rfind(".41: .41.out:1: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("\\x00"), std::string::npos) << lines[0];
  for (const std::string& line : lines)
    EXPECT_EQ(line.find_first_of(std::string("\0\x1b\r", 3)), std::string::npos) << line;
  // So is the verdict of a single pair.
  const RunResult pair = run_program(VERIFY_CASE_EXE, {".41.in", ".41.out"}, dir.path);
  EXPECT_EQ(pair.status, 1);
  EXPECT_EQ(pair.out.rfind(".41.out:1: ", 0), 0u) << pair.out;
  EXPECT_NE(pair.out.find("\\x00b\\x1b[m"), std::string::npos) << pair.out;
  EXPECT_EQ(split_lines(pair.out).size(), 1u) << pair.out;
}

TEST_F(Verify, AllReportsTheWorstPairNotTheLast) {
  // A wrong answer in .43 and an unreadable .47, the other pairs right: the status is that of
  // the worst pair; with only .43 wrong, it is 1 though .44 ... .50 pass after it.
  TempDir dir;
  for (const auto& name : list_dir(run_->path))
    write_file(dir.path + "/" + name, read_file(run_->path + "/" + name));
  Lines out = split_lines(read_file(dir.path + "/.43.out"));
  out[9].replace(0, out[9].find(' '), "77");
  write_file(dir.path + "/.43.out", join(out));
  const RunResult one = run_program(VERIFY_CASE_EXE, {"--all", dir.path}, dir.path);
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.out.find(".43: " + dir.path + "/.43.out:10: count 77, expected"), std::string::npos)
      << one.out;
  EXPECT_NE(one.out.find(".50: ok\n"), std::string::npos);
  std::filesystem::remove(dir.path + "/.47.in");
  const RunResult two = run_program(VERIFY_CASE_EXE, {"--all"}, dir.path);
  EXPECT_EQ(two.status, 2);
  EXPECT_NE(two.out.find(".47: no input file .47.in\n.48: ok\n"), std::string::npos) << two.out;
}

TEST_F(Verify, AVerdictThatCannotBeWrittenIsAnError) {
  // Standard output full or closed: the verdict "ok" never reaches anyone, so the status is 2.
  const std::vector<std::vector<std::string>> commands = {
      {".41.in", ".41.out"}, {"--all"}, {"--help"}, {"--version"}};
  const std::function<void()> redirects[] = {[] {
                                               const int full = open("/dev/full", O_WRONLY);
                                               if (full < 0 || dup2(full, 1) < 0) _exit(126);
                                             },
                                             [] { close(1); }};
  for (const auto& args : commands) {
    for (const auto& redirect : redirects) {
      SCOPED_TRACE(args[0]);
      const RunResult r = run_program(VERIFY_CASE_EXE, args, run_->path, redirect);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err.rfind("verify_case: cannot write standard output: ", 0), 0u) << r.err;
    }
  }
}
