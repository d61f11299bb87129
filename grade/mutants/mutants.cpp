// The operator table, over the tokens of tokenizer.h. Every operator works on tokens outside
// template argument lists, so `std::vector<int>` and `#include <cstdio>` are never changed.
#include "mutants.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "tokenizer.h"

namespace mutation {

namespace {

// The operator table. Each row is one kind of slip; the example shows one place and every
// mutant the row makes of it.
const std::vector<Row> rows = {
    {Op::relational, "a relational operator replaced by each of the five others",
     "a < b  →  a <= b, a > b, a >= b, a == b, a != b"},
    {Op::arithmetic, "a binary arithmetic operator replaced by each of the four others",
     "a + b  →  a - b, a * b, a / b, a % b"},
    {Op::logical, "a logical operator replaced by the other", "a && b  →  a || b"},
    {Op::compound,
     "a compound assignment replaced by each other of its group (+= -= *= /= %=; &= |= ^=; <<= >>=)",
     "s += x  →  s -= x, s *= x, s /= x, s %= x"},
    {Op::increment, "an increment made a decrement and back", "++i  →  --i"},
    {Op::literal, "an integer literal one more and one less (so 0 becomes 1 and 1 becomes 0)",
     "n = 10  →  n = 11, n = 9"},
    {Op::negate, "the condition of an if, while or for negated", "if (a < b)  →  if (!(a < b))"},
    {Op::bound, "the bound of a loop condition with one comparison moved by one (not a bare literal)",
     "for (i = 0; i < n; ++i)  →  i < n + 1, i < n - 1"},
    {Op::statement, "one expression statement deleted (not a declaration, not a return)",
     "total += x;  →  ;"},
    {Op::swap, "two plain names side by side swapped: two indices in a row, two neighbouring arguments",
     "a[i][j]  →  a[j][i];  f(x, y)  →  f(y, x)"},
};

// Whether t ends an operand, so that an operator after it is binary.
bool ends_operand(const Token& t) {
  if (t.kind == Kind::number || t.kind == Kind::literal) return true;
  if (t.kind == Kind::name) return !is_keyword(t.text) || t.text == "this";
  return is(t, ")") || is(t, "]") || is(t, "++") || is(t, "--");
}

bool in_group(const std::string& text, const std::vector<std::string>& group) {
  return std::find(group.begin(), group.end(), text) != group.end();
}

const std::vector<std::string> relational = {"<", "<=", ">", ">=", "==", "!="};
const std::vector<std::string> arithmetic = {"+", "-", "*", "/", "%"};
const std::vector<std::vector<std::string>> compound = {
    {"+=", "-=", "*=", "/=", "%="}, {"&=", "|=", "^="}, {"<<=", ">>="}};

// An integer literal's mutants: one more, one less (none below zero), in its own base and with
// its suffix. Nothing for a floating literal or one too large to change.
std::vector<std::string> literal_mutants(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != '\'') digits += c;
  int base = 10;
  std::string prefix;
  std::size_t at = 0;
  if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    prefix = digits.substr(0, 2);
    at = 2;
  } else if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
    base = 2;
    prefix = digits.substr(0, 2);
    at = 2;
  } else if (digits.size() > 1 && digits[0] == '0') {
    base = 8;
    prefix = "0";
    at = 1;
  }
  std::size_t end = at;
  const char* valid = base == 16  ? "0123456789abcdefABCDEF"
                      : base == 2 ? "01"
                      : base == 8 ? "01234567"
                                  : "0123456789";
  while (end < digits.size() && std::strchr(valid, digits[end]) != nullptr)
    ++end;
  const std::string suffix = digits.substr(end);
  if (end == at || suffix.find_first_not_of("uUlLzZ") != std::string::npos) return {};
  const std::string body = digits.substr(at, end - at);
  if (body.size() > 15) return {};
  const std::uint64_t v = std::strtoull(body.c_str(), nullptr, base);
  auto show = [&](std::uint64_t x) {
    std::string out;
    do {
      out.insert(out.begin(), "0123456789abcdef"[x % static_cast<std::uint64_t>(base)]);
      x /= static_cast<std::uint64_t>(base);
    } while (x > 0);
    if (base == 8 && out == "0") return std::string("0") + suffix;  // 01 - 1 is plain 0
    return prefix + out + suffix;
  };
  std::vector<std::string> out = {show(v + 1)};
  if (v > 0) out.push_back(show(v - 1));
  return out;
}

class Maker {
 public:
  Maker(const std::string& s, std::vector<Token> toks) : s_(s), t_(std::move(toks)) {}

  std::vector<Mutant> run() {
    for (std::size_t k = 0; k < t_.size(); ++k) {
      on_operator(k);
      if (t_[k].kind == Kind::number && !t_[k].in_template)
        for (const std::string& after : literal_mutants(t_[k].text))
          add(k, k, Op::literal, after);
      if (t_[k].kind == Kind::name && (is(t_[k], "if") || is(t_[k], "while") || is(t_[k], "for")))
        on_condition(k);
      on_swap(k);
    }
    statements();
    std::stable_sort(out_.begin(), out_.end(), [](const Mutant& a, const Mutant& b) {
      return a.offset != b.offset ? a.offset < b.offset : a.op < b.op;
    });
    for (std::size_t k = 0; k < out_.size(); ++k)
      out_[k].id = static_cast<int>(k) + 1;
    return std::move(out_);
  }

 private:
  // Replaces tokens first..last with `after`.
  void add(std::size_t first, std::size_t last, Op op, const std::string& after) {
    Mutant m;
    m.offset = t_[first].offset;
    m.line = t_[first].line;
    m.col = t_[first].col;
    m.op = op;
    m.before = s_.substr(m.offset, t_[last].offset + t_[last].length - m.offset);
    m.after = after;
    out_.push_back(std::move(m));
  }

  // The text of tokens first..last as in the source.
  std::string text(std::size_t first, std::size_t last) const {
    return s_.substr(t_[first].offset, t_[last].offset + t_[last].length - t_[first].offset);
  }

  void on_operator(std::size_t k) {
    const Token& t = t_[k];
    if (t.kind != Kind::punct || t.in_template) return;
    if (k > 0 && is(t_[k - 1], "operator")) return;  // the name of an overloaded operator
    const bool binary = k > 0 && ends_operand(t_[k - 1]);
    if (in_group(t.text, relational)) {
      for (const std::string& r : relational)
        if (r != t.text) add(k, k, Op::relational, r);
    } else if (in_group(t.text, arithmetic) && binary) {
      for (const std::string& r : arithmetic)
        if (r != t.text) add(k, k, Op::arithmetic, r);
    } else if (is(t, "&&") || is(t, "||")) {
      add(k, k, Op::logical, is(t, "&&") ? "||" : "&&");
    } else if (is(t, "++") || is(t, "--")) {
      add(k, k, Op::increment, is(t, "++") ? "--" : "++");
    } else {
      for (const auto& group : compound)
        if (in_group(t.text, group))
          for (const std::string& r : group)
            if (r != t.text) add(k, k, Op::compound, r);
    }
  }

  // Whether t is a plain name: a variable's, say; not a keyword (nor this, true, false, nullptr),
  // not in a template argument list.
  static bool plain(const Token& t) {
    return t.kind == Kind::name && !t.in_template && !is_keyword(t.text) && t.text != "this" &&
           t.text != "true" && t.text != "false" && t.text != "nullptr";
  }

  // Swaps the plain names at a and b (a before b), when they differ: their text and what lies
  // between them as it is.
  void swap_names(std::size_t a, std::size_t b) {
    if (t_[a].text == t_[b].text) return;
    const std::size_t gap = t_[a].offset + t_[a].length;
    add(a, b, Op::swap, t_[b].text + s_.substr(gap, t_[b].offset - gap) + t_[a].text);
  }

  // Two plain names side by side at k: `x[i][j]` (two subscripts of one plain name each, after an
  // operand), or two neighbouring arguments of one plain name each in a call `f(..., x, y, ...)`.
  void on_swap(std::size_t k) {
    auto at = [&](std::size_t j, const char* text) { return j < t_.size() && is(t_[j], text); };
    if (at(k, "[") && !t_[k].in_template && k > 0 && ends_operand(t_[k - 1]) && k + 5 < t_.size() &&
        plain(t_[k + 1]) && at(k + 2, "]") && at(k + 3, "[") && plain(t_[k + 4]) && at(k + 5, "]"))
      swap_names(k + 1, k + 4);
    if (!at(k, "(") || t_[k].in_template || k == 0 || !plain(t_[k - 1])) return;
    const std::size_t close = closing(k);
    if (close >= t_.size()) return;
    std::vector<std::size_t> comma = {k};  // the tokens before each argument: '(' or a ','
    int depth = 0;
    for (std::size_t j = k + 1; j < close; ++j) {
      if (is(t_[j], "(") || is(t_[j], "[") || is(t_[j], "{")) ++depth;
      if (is(t_[j], ")") || is(t_[j], "]") || is(t_[j], "}")) --depth;
      if (depth == 0 && is(t_[j], ",") && !t_[j].in_template) comma.push_back(j);
    }
    comma.push_back(close);
    for (std::size_t a = 0; a + 2 < comma.size(); ++a)
      if (comma[a] + 2 == comma[a + 1] && comma[a + 1] + 2 == comma[a + 2] && plain(t_[comma[a] + 1]) &&
          plain(t_[comma[a + 1] + 1]))
        swap_names(comma[a] + 1, comma[a + 1] + 1);
  }

  // The index of the token that closes the bracket at open, or t_.size().
  std::size_t closing(std::size_t open) const {
    int depth = 0;
    for (std::size_t j = open; j < t_.size(); ++j) {
      if (is(t_[j], "(") || is(t_[j], "[") || is(t_[j], "{")) ++depth;
      if (is(t_[j], ")") || is(t_[j], "]") || is(t_[j], "}"))
        if (--depth == 0) return j;
    }
    return t_.size();
  }

  // The condition of the if, while or for at k: negated, and for a loop its bound moved.
  void on_condition(std::size_t k) {
    std::size_t open = k + 1;
    if (open < t_.size() && is(t_[open], "constexpr")) ++open;
    if (open >= t_.size() || !is(t_[open], "(")) return;
    const std::size_t close = closing(open);
    if (close >= t_.size()) return;
    std::size_t first = open + 1, last = close - 1;
    if (is(t_[k], "for")) {  // between the two semicolons at the top; none in a range for
      std::vector<std::size_t> semis;
      int depth = 0;
      for (std::size_t j = open + 1; j < close; ++j) {
        if (is(t_[j], "(") || is(t_[j], "[") || is(t_[j], "{")) ++depth;
        if (is(t_[j], ")") || is(t_[j], "]") || is(t_[j], "}")) --depth;
        if (depth == 0 && is(t_[j], ";")) semis.push_back(j);
      }
      if (semis.size() != 2) return;
      first = semis[0] + 1;
      last = semis[1] - 1;
    }
    if (first > last || last >= close) return;  // empty
    const std::string cond = text(first, last);
    add(first, last, Op::negate, "!(" + cond + ")");
    if (!is(t_[k], "if")) bound(first, last);
  }

  // A loop condition `a OP b` with one relational operator at its top and nothing of lower
  // precedence there: b moved by one, unless b is a bare literal (that is the literal row's).
  void bound(std::size_t first, std::size_t last) {
    std::size_t at = 0;
    int ops = 0, depth = 0;
    for (std::size_t j = first; j <= last; ++j) {
      const Token& t = t_[j];
      if (is(t, "(") || is(t, "[") || is(t, "{")) ++depth;
      if (is(t, ")") || is(t, "]") || is(t, "}")) --depth;
      if (depth != 0 || t.kind != Kind::punct || t.in_template) continue;
      if (in_group(t.text, relational)) {
        ++ops;
        at = j;
      }
      for (const char* low : {"&&", "||", "?", ":", ",", "=", "&", "|", "^",
                              "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="})
        if (t.text == low) return;
    }
    if (ops != 1 || at == last) return;
    if (at + 1 == last && t_[last].kind == Kind::number) return;
    const std::string b = text(at + 1, last);
    const std::string operand = at + 1 == last ? b : "(" + b + ")";
    add(at + 1, last, Op::bound, operand + " + 1");
    add(at + 1, last, Op::bound, operand + " - 1");
  }

  // Whether the statement of tokens first..end (its ';') declares something: two names side by
  // side at its top before any operator or call (`int x`, `std::vector<int> v`, `T* p`).
  bool declaration(std::size_t first, std::size_t end) const {
    if (t_[first].kind == Kind::name && is_keyword(t_[first].text)) return true;
    for (std::size_t j = first; j + 1 < end; ++j) {
      const Token& a = t_[j];
      const Token& b = t_[j + 1];
      if (!a.in_template && a.kind == Kind::punct &&
          (is(a, "=") || is(a, "(") || is(a, "[") || is(a, ".") || is(a, "->") || is(a, "++") ||
           is(a, "--") || is(a, "{")))
        return false;
      if (b.kind != Kind::name || b.in_template) continue;
      if (a.kind == Kind::name && !a.in_template) return true;
      if (a.in_template && is(a, ">")) return true;
      if (a.in_template && is(a, ">>")) return true;
      if ((is(a, "*") || is(a, "&") || is(a, "&&")) && j > first &&
          ((t_[j - 1].kind == Kind::name && !t_[j - 1].in_template) || t_[j - 1].in_template))
        return true;
    }
    return false;
  }

  // Every expression statement inside a block (a function's body, or a block within it).
  void statements() {
    struct Brace {
      bool block;
      int parens;
    };
    std::vector<Brace> braces;
    std::vector<bool> header;  // per open '(': it follows if, while, for or switch
    int parens = 0;
    bool start = false;  // the next token may begin a statement
    for (std::size_t k = 0; k < t_.size(); ++k) {
      const Token& t = t_[k];
      const bool here = start && !braces.empty() && braces.back().block && braces.back().parens == parens;
      start = false;
      if (here && t.kind != Kind::punct && t.kind != Kind::literal) statement_at(k);
      if (here && (is(t, "(") || is(t, "++") || is(t, "--") || is(t, "*") || is(t, "::"))) statement_at(k);
      if (is(t, "(")) {
        header.push_back(k > 0 && (is(t_[k - 1], "if") || is(t_[k - 1], "while") || is(t_[k - 1], "for") ||
                                   is(t_[k - 1], "switch") || is(t_[k - 1], "constexpr")));
        ++parens;
      } else if (is(t, ")")) {
        if (!header.empty()) {
          start = header.back();
          header.pop_back();
        }
        --parens;
      } else if (is(t, "{")) {
        const Token* p = k > 0 ? &t_[k - 1] : nullptr;
        const bool block =
            p != nullptr &&
            (is(*p, ")") || is(*p, ";") || is(*p, "{") || is(*p, "}") || is(*p, "else") || is(*p, "do") ||
             is(*p, "]") || is(*p, "const") || is(*p, "noexcept") || is(*p, "override") ||
             is(*p, "mutable") || is(*p, "try") || (is(*p, ":") && braces.size() > 0));
        braces.push_back({block, parens});
        start = true;
      } else if (is(t, "}")) {
        if (!braces.empty()) braces.pop_back();
        start = true;
      } else if (is(t, ";") || is(t, "else") || is(t, "do")) {
        start = true;
      } else if (is(t, ":") && k > 0 && (is(t_[k - 1], "default") || (k >= 2 && is(t_[k - 2], "case")))) {
        start = true;
      }
    }
  }

  // The statement that begins at first, if it is an expression statement.
  void statement_at(std::size_t first) {
    int depth = 0;
    std::size_t end = first;
    for (; end < t_.size(); ++end) {
      const Token& t = t_[end];
      if (is(t, "(") || is(t, "[")) ++depth;
      if (is(t, ")") || is(t, "]")) --depth;
      if (depth < 0) return;
      if (depth == 0 && (is(t, "{") || is(t, "}"))) return;  // a block, an initializer: not a plain one
      if (depth == 0 && is(t, ";")) break;
    }
    if (end >= t_.size() || end == first) return;
    if (t_[first].kind == Kind::name && k_label(first)) return;
    if (declaration(first, end)) return;
    add(first, end, Op::statement, ";");
  }

  bool k_label(std::size_t first) const {  // `name:` (a label)
    return first + 1 < t_.size() && is(t_[first + 1], ":");
  }

  const std::string& s_;
  std::vector<Token> t_;
  std::vector<Mutant> out_;
};

}  // namespace

const char* op_name(Op op) {
  switch (op) {
    case Op::relational:
      return "relational";
    case Op::arithmetic:
      return "arithmetic";
    case Op::logical:
      return "logical";
    case Op::compound:
      return "compound";
    case Op::increment:
      return "increment";
    case Op::literal:
      return "literal";
    case Op::negate:
      return "negate";
    case Op::bound:
      return "bound";
    case Op::statement:
      return "statement";
    case Op::swap:
      return "swap";
  }
  return "";
}

const std::vector<Row>& table() {
  return rows;
}

std::vector<Mutant> mutants_of(const std::string& source) {
  std::vector<Token> toks = tokens_of(source);
  mark_templates(toks);
  return Maker(source, std::move(toks)).run();
}

std::string applied(const std::string& source, const Mutant& m) {
  assert(m.offset + m.before.size() <= source.size() &&
         source.compare(m.offset, m.before.size(), m.before) == 0);
  return source.substr(0, m.offset) + m.after + source.substr(m.offset + m.before.size());
}

std::string source_line(const std::string& source, int line) {
  assert(line >= 1);
  std::size_t at = 0;
  for (int l = 1; l < line; ++l) {
    at = source.find('\n', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  std::size_t end = source.find('\n', at);
  if (end == std::string::npos) end = source.size();
  if (end > at && source[end - 1] == '\r') --end;
  return source.substr(at, end - at);
}

std::string one_line(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

}  // namespace mutation
