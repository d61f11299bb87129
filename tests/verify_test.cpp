// verify_case: the ten pairs of a real run pass, in LF and in CR LF; a table of damaged copies
// of case 41 each fails with its exact message; unreadable files and the command line.
#include <gtest/gtest.h>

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
  // Writes the pair into a fresh folder as .41.in and .41.out and checks it.
  static Problem check(const std::string& in, const std::string& out) {
    TempDir dir;
    write_file(dir.path + "/.41.in", in);
    write_file(dir.path + "/.41.out", out);
    return verify_pair(dir.path + "/.41.in", ".41.in", dir.path + "/.41.out", ".41.out");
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

TEST_F(Verify, DamagedCopiesFailWithTheirMessage) {
  struct Damage {
    const char* what;
    std::function<void(Lines& in, Lines& out, std::string& in_text, std::string& out_text)> edit;
    std::string message;
  };
  const std::string array_end = std::to_string((*in_)[1].size() + 1);
  const std::string first_out_end = std::to_string((*out_)[0].size() + 1);
  // Line 1 of .41.out is "4 JaTEVDc DQgeghkIJ azFR GmpwAblRwG MjoLNhvTzh SCXmxb aUs"; lines 3..6
  // of .41.in hold the words ZyPPcVgJ, z, Glcl, XSoNLjsvBS; line 40003 the query "22106 31997".
  const Damage table[] = {
      {"wrong count", [](Lines&, Lines& o, std::string&, std::string&) { o[99].replace(0, 1, "99"); },
       ".41.out:100: count 99, expected 4"},
      {"missing tied word",
       [](Lines&, Lines& o, std::string&, std::string&) { o[0].resize(o[0].size() - 4); },
       ".41.out:1: missing tied word 'aUs': found 6 of 7 words"},
      {"extra tied word", [](Lines&, Lines& o, std::string&, std::string&) { o[0] += " ZyPPcVgJ"; },
       ".41.out:1: extra word 'ZyPPcVgJ': only 7 words reach count 4"},
      {"tied words out of order",
       [](Lines&, Lines& o, std::string&, std::string&) { o[0].replace(2, 17, "DQgeghkIJ JaTEVDc"); },
       ".41.out:1: tied words out of order: 'DQgeghkIJ' before 'JaTEVDc'"},
      {"a word that does not tie",
       [](Lines&, Lines& o, std::string&, std::string&) { o[0].replace(20, 4, "Glcl"); },
       ".41.out:1: 'Glcl' does not reach the count here, expected 'azFR'"},
      {"trailing space in the answers", [](Lines&, Lines& o, std::string&, std::string&) { o[0] += " "; },
       ".41.out:1: trailing space at the end of the line"},
      {"trailing space on the array line", [](Lines& i, Lines&, std::string&, std::string&) { i[1] += " "; },
       ".41.in:2:" + array_end + ": trailing space at the end of the line"},
      {"a value missing from the array",
       [](Lines& i, Lines&, std::string&, std::string&) { i[1].resize(i[1].rfind(' ')); },
       ".41.in:2:" + std::to_string((*in_)[1].rfind(' ') + 1) +
           ": expected ' ' and value 40000 of n = 40000, found line end"},
      {"a value too many", [](Lines& i, Lines&, std::string&, std::string&) { i[1] += " 7"; },
       ".41.in:2:" + std::to_string((*in_)[1].size() + 2) + ": more than n = 40000 values on the line"},
      {"a word id of 0", [](Lines& i, Lines&, std::string&, std::string&) { i[1].replace(0, 2, "0"); },
       ".41.in:2:1: expected a word id (an integer in 1..40000), found 0"},
      {"duplicate word", [](Lines& i, Lines&, std::string&, std::string&) { i[4] = "z"; },
       ".41.in:5: word 'z' repeats word 2 (line 4)"},
      {"word with a digit", [](Lines& i, Lines&, std::string&, std::string&) { i[2][4] = '1'; },
       ".41.in:3:5: expected a word of letters only, found '1' in it"},
      {"word of 11 letters", [](Lines& i, Lines&, std::string&, std::string&) { i[5] += "x"; },
       ".41.in:6:1: expected a word of 1 to 10 letters, found one of more than 10"},
      {"left bound above right bound",
       [](Lines& i, Lines&, std::string&, std::string&) { i[40002] = "31997 22106"; },
       ".41.in:40003: left bound 31997 is greater than right bound 22106"},
      {"bound beyond n", [](Lines& i, Lines&, std::string&, std::string&) { i[40002] = "22106 40001"; },
       ".41.in:40003:7: expected a right bound (an integer in 1..40000), found 40001"},
      {"number too long for an int",
       [](Lines& i, Lines&, std::string&, std::string&) { i[0] = "400000000000000000000 40000 5000"; },
       ".41.in:1:1: expected n (an integer in 1..300099), found 4000000000..."},
      {"missing line", [](Lines&, Lines& o, std::string&, std::string&) { o.pop_back(); },
       ".41.out:5000: missing line: no answer to query 5000 (q = 5000)"},
      {"extra line", [](Lines&, Lines& o, std::string&, std::string&) { o.push_back("1 z"); },
       ".41.out:5001: extra line after the answer to the last query (q = 5000)"},
      {"input cut short", [](Lines& i, Lines&, std::string&, std::string&) { i.resize(1000); },
       ".41.in:1001:1: expected word 999 of m = 40000, found end of file"},
      {"mixed line ends", [](Lines& i, Lines&, std::string&, std::string&) { i[2] += "\r"; },
       ".41.in:3:9: CR LF line end, expected LF like the lines before"},
      {"empty input file", [](Lines&, Lines&, std::string& it, std::string&) { it.clear(); },
       ".41.in: empty file"},
      {"empty answer file", [](Lines&, Lines&, std::string&, std::string& ot) { ot.clear(); },
       ".41.out: empty file"},
      {"no line end at the end", [](Lines&, Lines&, std::string&, std::string& ot) { ot.pop_back(); },
       ".41.out:5000:" + std::to_string(out_->back().size() + 1) +
           ": expected the line end, found end of file"},
  };
  for (const Damage& d : table) {
    SCOPED_TRACE(d.what);
    Lines in = *in_, out = *out_;
    std::string in_text, out_text;
    d.edit(in, out, in_text, out_text);
    if (in_text.empty() && d.message != ".41.in: empty file") in_text = join(in);
    if (out_text.empty() && d.message != ".41.out: empty file") out_text = join(out);
    if (d.message.find("found end of file") != std::string::npos && d.message.find(".41.out") == 0) {
      out_text = join(out);
      out_text.pop_back();
    }
    const Problem p = check(in_text, out_text);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.text, d.message);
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
      {{}, 2, "", "verify_case: expected IN and OUT\nUsage: verify_case IN OUT"},
      {{"a"}, 2, "", "verify_case: expected IN and OUT\n"},
      {{"a", "b", "c"}, 2, "", "verify_case: unexpected argument 'c'\n"},
      {{"--all", ".", "x"}, 2, "", "verify_case: unexpected argument 'x'\n"},
      {{"-v", "b"}, 2, "", "verify_case: unknown option '-v'\n"},
      {{"a.in", "a.out"}, 2, "cannot read a.in: No such file or directory\n", ""},
      {{"--help"}, 0, "Usage: verify_case IN OUT\n", ""},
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
  EXPECT_EQ(all.status, 2);  // the other nine pairs are missing
  EXPECT_EQ(all.out.substr(0, 69), ".41: .41.out:1: 'b' does not reach the count here, expected 'a'\n.42: ");
  EXPECT_NE(all.out.find(".42: cannot read .42.in: No such file or directory\n"), std::string::npos);
}
