// Tests of the package format's default output validator as the grader runs it: a table of pairs
// of texts under each flag, the flag words' parser, the float reading, and the streaming comparer
// against a model that splits both texts whole in memory, on small random pairs (fixed seed).
#include "token_compare.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "output_check.h"

namespace {

int memory_file(const std::string& text) {
  const int fd = memfd_create("text", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  return fd;
}

Comparison compare_texts(const std::string& output, const std::string& answers, const TokenRules& r,
                         std::size_t held = TOKEN_HELD) {
  const int a = memory_file(output), b = memory_file(answers);
  const Comparison d = compare_tokens(a, b, r, held);
  close(a);
  close(b);
  return d;
}

TokenRules rules_of(const std::string& words) {
  TokenRules r;
  if (const Error e = parse_validator_flags(split_words(words), r)) ADD_FAILURE() << *e;
  return r;
}

struct Pair {
  const char* flags;
  std::string output, answers;
  bool accepted;
};

TEST(DefaultValidator, AcceptsAndRejectsAsTheFormatSays) {
  const std::vector<Pair> table = {
      // Whitespace of any kind separates tokens, leading and trailing runs count for nothing.
      {"", "1 2\n", "1\n2", true},
      {"", "\n\n  1\t2\f\v\r\n", "1 2\n", true},
      {"", "", "\n \n", true},
      {"", "12", "1 2", false},
      {"", "1 2 3", "1 2", false},
      {"", "1", "1 2", false},
      // Letters up to ASCII case, unless case_sensitive; bytes past ASCII never fold.
      {"", "ABC def", "abc DEF", true},
      {"case_sensitive", "ABC", "abc", false},
      {"case_sensitive", "abc", "abc", true},
      {"", "\xc3\x89", "\xc3\xa9", false},
      // space_change_sensitive: every run of whitespace the answer's, leading and trailing too.
      {"space_change_sensitive", "1 2\n", "1 2\n", true},
      {"space_change_sensitive", "1  2\n", "1 2\n", false},
      {"space_change_sensitive", "1 2", "1 2\n", false},
      {"space_change_sensitive", "1 2\n\n", "1 2\n", false},
      {"space_change_sensitive", " 1 2\n", "1 2\n", false},
      {"space_change_sensitive", "1\t2\n", "1 2\n", false},
      {"space_change_sensitive", "1 2\r\n", "1 2\n", false},
      {"space_change_sensitive", "A b\n", "a B\n", true},
      // Without a tolerance, numbers are strings.
      {"", "1.0", "1", false},
      {"", "1e0", "1", false},
      // With one, an answer float takes an output float within either tolerance.
      {"float_tolerance 1e-6", "1.0000005", "1", true},
      {"float_tolerance 1e-6", "1.000002", "1", false},
      {"float_tolerance 1e-6", "3.0", "3", true},
      {"float_absolute_tolerance 0.01", "1000.005", "1000", true},
      {"float_absolute_tolerance 0.001", "1000.5", "1000", false},
      {"float_relative_tolerance 0.001", "1000.5", "1000", true},
      {"float_relative_tolerance 0.001", "0.0001", "0", false},
      {"float_absolute_tolerance 0.001 float_relative_tolerance 0.1", "0.0005", "0", true},
      {"float_tolerance 0", "1.50", "1.5", true},
      {"float_tolerance 0", "0x1.8p0", "1.5", true},
      {"float_tolerance 1e-6", "-0", "0", true},
      // An answer float wants an output float; an output float against a word is a word.
      {"float_tolerance 1e-6", "abc", "1.5", false},
      {"float_tolerance 1e-6", "1.5", "abc", false},
      {"float_tolerance 1e-6", "1.5x", "1.5", false},
      // nan and inf are no floats: compared as strings (up to case unless case_sensitive).
      {"float_tolerance 1e-6", "NaN", "nan", true},
      {"float_tolerance 1e-6 case_sensitive", "NaN", "nan", false},
      {"float_tolerance 1e-6", "INF", "inf", true},
      {"float_tolerance 1e-6", "1e400", "inf", false},
      {"float_tolerance 1e-6", "1E400", "1e400", true},  // an answer over the range is a word
      {"float_tolerance 1e-6", "1e401", "1e400", false},
      {"float_tolerance 1e-6", "1", "1e", true},  // read as C's %lf reads it: 1
      {"float_tolerance 1e-6", "1e", "1", true},
      // The other words of a mixed line are still compared as words.
      {"float_tolerance 0.1 case_sensitive", "Yes 1.05", "Yes 1", true},
      {"float_tolerance 0.1 case_sensitive", "yes 1.05", "Yes 1", false},
  };
  for (const Pair& p : table) {
    const Comparison c = compare_texts(p.output, p.answers, rules_of(p.flags));
    EXPECT_FALSE(c.fault);
    EXPECT_EQ(!c.diff.has_value(), p.accepted)
        << "flags '" << p.flags << "', output '" << p.output << "', answers '" << p.answers << "'";
  }
}

TEST(DefaultValidator, NamesTheOutputsLineAndBothTokens) {
  const Comparison c = compare_texts("a\nb\nc d\n", "a b\nc e\n", TokenRules{});
  ASSERT_TRUE(c.diff);
  EXPECT_EQ(c.diff->line, 3);
  EXPECT_EQ(c.diff->read, "\"d\"");
  EXPECT_EQ(c.diff->expected, "\"e\"");

  const Comparison ended = compare_texts("1\n\n", "1 2\n", TokenRules{});
  ASSERT_TRUE(ended.diff);
  EXPECT_EQ(ended.diff->read, "end of output");
  EXPECT_EQ(ended.diff->expected, "\"2\"");

  const Comparison more = compare_texts("1\n2\n", "1\n", TokenRules{});
  ASSERT_TRUE(more.diff);
  EXPECT_EQ(more.diff->line, 2);
  EXPECT_EQ(more.diff->read, "\"2\"");
  EXPECT_EQ(more.diff->expected, "end of answers");

  TokenRules spaces;
  spaces.space_change_sensitive = true;
  const Comparison space = compare_texts("1\t2\n", "1 2\n", spaces);
  ASSERT_TRUE(space.diff);
  EXPECT_EQ(space.diff->read, "\"\\t\"");
  EXPECT_EQ(space.diff->expected, "\" \"");
}

// Tokens far longer than what is held at once: compared in parts, shown near where they differ.
TEST(DefaultValidator, ComparesLongTokensInParts) {
  const std::string long_token(3 * TOKEN_HELD + 17, 'x');
  EXPECT_FALSE(compare_texts(long_token + "\n", long_token, TokenRules{}).diff);
  EXPECT_TRUE(compare_texts(long_token + "x", long_token, TokenRules{}).diff);
  EXPECT_TRUE(compare_texts(long_token, long_token + "x", TokenRules{}).diff);
  std::string other = long_token;
  other[2 * TOKEN_HELD + 5] = 'y';
  const Comparison c = compare_texts(other, long_token, TokenRules{});
  ASSERT_TRUE(c.diff);
  EXPECT_EQ(c.diff->read.substr(0, 4), "\"...");
  EXPECT_NE(c.diff->read.find('y'), std::string::npos);
  // A float longer than what is held is a string, as an answer and as an output.
  const std::string zeros = "1." + std::string(TOKEN_HELD, '0');
  EXPECT_TRUE(compare_texts("1", zeros, rules_of("float_tolerance 0")).diff);
  EXPECT_TRUE(compare_texts(zeros, "1", rules_of("float_tolerance 0")).diff);
  EXPECT_FALSE(compare_texts(zeros, zeros, rules_of("float_tolerance 0")).diff);
}

TEST(DefaultValidator, ReadsFloatsAsScanfDoes) {
  struct Row {
    const char* text;
    bool is_float;
    double value;
  };
  const std::vector<Row> rows = {
      {"1", true, 1},          {"-2.5", true, -2.5}, {"+.5", true, 0.5},   {"1.", true, 1},
      {"1e3", true, 1000},     {"0x1p3", true, 8},   {"1e", true, 1},      {"1e+", true, 1},
      {"1e-400", true, 0},     {"00012", true, 12},  {"1e400", false, 0},  {"inf", false, 0},
      {"-Infinity", false, 0}, {"nan", false, 0},    {"nan(1)", false, 0}, {"1,5", false, 0},
      {"1.5x", false, 0},      {"..", false, 0},     {"-", false, 0},      {"0x", false, 0},
      {"", false, 0},          {" 1", false, 0},
  };
  for (const Row& r : rows) {
    double v = -7;
    EXPECT_EQ(read_float(r.text, v), r.is_float) << r.text;
    if (r.is_float) {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
  double v = 0;
  EXPECT_FALSE(read_float(std::string("1\0"
                                      "5",
                                      3),
                          v));  // a NUL inside: not the whole token
}

TEST(ValidatorFlags, ReadsTheFormatsWords) {
  TokenRules r;
  ASSERT_FALSE(parse_validator_flags({}, r));
  EXPECT_EQ(r, TokenRules{});
  ASSERT_FALSE(parse_validator_flags(split_words("  case_sensitive\tspace_change_sensitive\n"), r));
  EXPECT_TRUE(r.case_sensitive && r.space_change_sensitive && !r.floats());
  ASSERT_FALSE(parse_validator_flags(split_words("float_tolerance 1e-6"), r));
  EXPECT_EQ(r.absolute, 1e-6);
  EXPECT_EQ(r.relative, 1e-6);
  ASSERT_FALSE(
      parse_validator_flags(split_words("float_relative_tolerance 0.5 float_absolute_tolerance 2"), r));
  EXPECT_EQ(r.absolute, 2);
  EXPECT_EQ(r.relative, 0.5);
  ASSERT_FALSE(parse_validator_flags(split_words("float_absolute_tolerance 0"), r));
  EXPECT_TRUE(r.floats());
  EXPECT_LT(r.relative, 0);
}

TEST(ValidatorFlags, RefusesWhatTheFormatDoesNotHaveWithItsPlace) {
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"case_insensitive", "word 1, 'case_insensitive': not a flag"},
      {"case_sensitive Case_Sensitive", "word 2, 'Case_Sensitive': not a flag"},
      {"float_tolerance", "word 1, 'float_tolerance': needs a number"},
      {"float_tolerance abc", "word 1, 'float_tolerance': its value 'abc'"},
      {"float_tolerance -1", "its value '-1' is not a finite number"},
      {"float_tolerance inf", "its value 'inf'"},
      {"float_tolerance 1e-6x", "its value '1e-6x'"},
      {"float_relative_tolerance 1 float_relative_tolerance 2",
       "word 3, 'float_relative_tolerance': given twice"},
      {"float_tolerance 1 float_absolute_tolerance 2",
       "word 3, 'float_absolute_tolerance': float_tolerance cannot"},
      {"float_relative_tolerance 1 float_tolerance 2", "word 3, 'float_tolerance': float_tolerance cannot"},
  };
  for (const auto& [words, message] : bad) {
    TokenRules r;
    r.case_sensitive = true;
    const Error e = parse_validator_flags(split_words(words), r);
    ASSERT_TRUE(e) << words;
    EXPECT_NE(e->find(message), std::string::npos) << *e;
    EXPECT_TRUE(r.case_sensitive) << "left as it was: " << words;
  }
}

// The model: both texts split whole, then compared token by token (and run by run of whitespace).
struct Split {
  std::vector<std::string> spaces, tokens;  // spaces[k] before tokens[k]; one more run at the end
};

bool white(char c) {
  return std::string(" \t\n\v\f\r").find(c) != std::string::npos;
}

Split split(const std::string& t) {
  Split s;
  std::size_t k = 0;
  for (;;) {
    std::string run, token;
    while (k < t.size() && white(t[k]))
      run += t[k++];
    s.spaces.push_back(run);
    while (k < t.size() && !white(t[k]))
      token += t[k++];
    if (token.empty()) return s;
    s.tokens.push_back(token);
  }
}

bool model_token(const std::string& o, const std::string& a, const TokenRules& r, std::size_t held) {
  double x = 0, y = 0;
  if (r.floats() && a.size() <= held && read_float(a, x))
    return o.size() <= held && read_float(o, y) &&
           (std::fabs(x - y) <= r.absolute || std::fabs(x - y) <= r.relative * std::fabs(x));
  if (o.size() != a.size()) return false;
  for (std::size_t k = 0; k < o.size(); ++k) {
    char c = o[k], d = a[k];
    if (!r.case_sensitive) {
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      d = static_cast<char>(d >= 'A' && d <= 'Z' ? d + 32 : d);
    }
    if (c != d) return false;
  }
  return true;
}

bool model(const std::string& out, const std::string& ans, const TokenRules& r, std::size_t held) {
  const Split o = split(out), a = split(ans);
  if (o.tokens.size() != a.tokens.size()) return false;
  if (r.space_change_sensitive && o.spaces != a.spaces) return false;
  for (std::size_t k = 0; k < o.tokens.size(); ++k)
    if (!model_token(o.tokens[k], a.tokens[k], r, held)) return false;
  return true;
}

TEST(DefaultValidator, AgreesWithTheModelOnSmallRandomPairs) {
  std::mt19937 rng(44);
  const std::string alphabet = " \t\n\r\f\vaAbB01.5e-x";
  const auto pick = [&](const std::string& from) { return from[rng() % from.size()]; };
  const std::vector<std::string> flags = {"",
                                          "case_sensitive",
                                          "space_change_sensitive",
                                          "float_tolerance 0.1",
                                          "float_absolute_tolerance 0.5 case_sensitive",
                                          "float_relative_tolerance 0.2 space_change_sensitive"};
  int accepted = 0, rejected = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string ans;
    for (std::size_t n = rng() % 10; n-- > 0;)
      ans += pick(alphabet);
    std::string out = ans;  // the answer with a few changes, so that both outcomes come often
    for (std::size_t n = rng() % 3; n-- > 0 && !out.empty();) {
      const std::size_t at = rng() % out.size();
      switch (rng() % 3) {
        case 0:
          out[at] = pick(alphabet);
          break;
        case 1:
          out.insert(at, 1, pick(alphabet));
          break;
        default:
          out.erase(at, 1);
      }
    }
    const TokenRules r = rules_of(flags[rng() % flags.size()]);
    const std::size_t held = round % 4 == 0 ? 1 + rng() % 3 : TOKEN_HELD;
    const bool expected = model(out, ans, r, held);
    const Comparison c = compare_texts(out, ans, r, held);
    ASSERT_EQ(!c.diff.has_value(), expected)
        << "output '" << out << "', answers '" << ans << "', held " << held;
    (expected ? accepted : rejected) += 1;
  }
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(rejected, 1000);
}

}  // namespace
