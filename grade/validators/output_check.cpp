// The flag words are read left to right; a tolerance takes the next word as its value. The
// float reading is C's own scanf, whole token or nothing, as the default validator reads them.
#include "output_check.h"

#include <cmath>
#include <cstdio>

namespace {

// The whitespace is spelled out rather than taken from isspace, so it does not depend on the
// locale or on the sign of char.
bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool read_float(const std::string& text, double& value) {
  double v = 0;
  int used = -1;
  if (text.empty() || space(text[0])) return false;  // scanf would skip it
  // %n stores how many characters were consumed and does not count in scanf's result, hence the
  // comparison with 1. For "1.5x" used is 3 but the size is 4, so the token is refused.
  if (std::sscanf(text.c_str(), "%lf%n", &v, &used) != 1 || used < 0 ||
      static_cast<std::size_t>(used) != text.size())
    return false;
  // A number too large for a double, such as "1e999", arrives here as infinity. value is written
  // only after this test, so a refused text leaves it unchanged.
  if (std::isinf(v) || std::isnan(v)) return false;
  value = v;
  return true;
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  for (const char c : text) {
    if (!space(c)) {
      w += c;
    } else if (!w.empty()) {
      words.push_back(w);
      w.clear();
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

Error parse_validator_flags(const std::vector<std::string>& words, TokenRules& rules) {
  // Flags gather in a local copy, so rules stays as it was when a word is refused.
  TokenRules r;
  bool absolute = false, relative = false, both = false;  // which tolerances were given
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    const std::string at = "word " + std::to_string(k + 1) + ", '" + w + "': ";
    if (w == "case_sensitive") {
      r.case_sensitive = true;
      continue;
    }
    if (w == "space_change_sensitive") {
      r.space_change_sensitive = true;
      continue;
    }
    if (w != "float_tolerance" && w != "float_absolute_tolerance" && w != "float_relative_tolerance")
      return at +
             "not a flag of the default output validator (case_sensitive, space_change_sensitive, "
             "float_tolerance E, float_absolute_tolerance E, float_relative_tolerance E)";
    double e = 0;
    // Has to come before words[k + 1] is read.
    if (k + 1 == words.size()) return at + "needs a number after it";
    if (!read_float(words[k + 1], e) || e < 0)
      return at + "its value '" + words[k + 1] + "' is not a finite number at least 0";
    bool& given = w == "float_tolerance" ? both : w == "float_absolute_tolerance" ? absolute : relative;
    if (given) return at + "given twice";
    given = true;
    // Tested after each tolerance is marked, so the clash is caught whichever of the two comes
    // first.
    if (both && (absolute || relative))
      return at + "float_tolerance cannot go with float_absolute_tolerance or float_relative_tolerance";
    // float_tolerance 1e-6 passes both tests and sets both fields to 1e-6;
    // float_absolute_tolerance leaves relative at -1, meaning none.
    if (w != "float_relative_tolerance") r.absolute = e;
    if (w != "float_absolute_tolerance") r.relative = e;
    // Steps over the value, which would otherwise be refused as an unknown flag.
    ++k;
  }
  rules = r;
  return std::nullopt;
}
