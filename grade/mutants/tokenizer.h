// The tokens of a C or C++ source, as the mutants see it. Cost: linear in the source's length,
// plus a scan of each template argument list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mutation {

enum class Kind { name, number, punct, literal };

struct Token {
  Kind kind;
  std::size_t offset, length;
  int line, col;
  std::string text;
  bool in_template = false;  // inside a template argument list, its brackets included
};

inline bool is(const Token& t, const char* text) {
  return t.text == text;
}

// The tokens of source, in order, with their places. Unterminated comments and literals end
// with the text. Template argument lists are not marked yet (mark_templates).
std::vector<Token> tokens_of(const std::string& source);

// Marks every template argument list of toks, brackets included.
void mark_templates(std::vector<Token>& toks);

// Whether name is a keyword of C or C++ (so no operand).
bool is_keyword(const std::string& name);

}  // namespace mutation
