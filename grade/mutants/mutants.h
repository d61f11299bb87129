// The mutants of one C or C++ source: every single-point change a developer's slip could make,
// from one table of operators (mutants.cpp, each row with an example). Pure: text in, mutants
// out. The source is read as tokens, so nothing inside a comment, a string or character literal,
// a preprocessor line or a template argument list is ever changed. The same text gives the same
// mutants, in the same order with the same ids, on every run. Cost: linear in the source's length
// for the tokens, plus a scan of each condition, statement and template argument list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mutation {

// The operators of the table, in the table's order (which orders mutants at one place).
enum class Op {
  relational,
  arithmetic,
  logical,
  compound,
  increment,
  literal,
  negate,
  bound,
  statement,
  swap
};
// "relational", "arithmetic", "logical", "compound", "increment", "literal", "negate", "bound",
// "statement", "swap".
const char* op_name(Op op);

// One row of the operator table, as documented and tested.
struct Row {
  Op op;
  const char* what;     // what it changes
  const char* example;  // "a < b  →  a <= b, a > b, a >= b, a == b, a != b"
};
const std::vector<Row>& table();

struct Mutant {
  int id = 0;              // 1, 2, ... in source order
  int line = 0, col = 0;   // of the first byte replaced, from 1 (col in bytes)
  std::size_t offset = 0;  // the bytes replaced: [offset, offset + before.size())
  Op op = Op::relational;
  std::string before, after;  // the source's text there, and what replaces it
};

// Every mutant of source, ordered by place, then by the table's order, then by replacement;
// ids follow that order.
std::vector<Mutant> mutants_of(const std::string& source);

// source with m applied. m must be one of mutants_of(source).
std::string applied(const std::string& source, const Mutant& m);

// Line `line` (from 1) of source, without its line end ("" past the end).
std::string source_line(const std::string& source, int line);

// text on one line: every run of white space (line ends included) one space.
std::string one_line(const std::string& text);

}  // namespace mutation
