// The tokenizer of the mutants: identifiers, numbers and punctuators with their places; comments,
// preprocessor lines (with their continuations) and white space are dropped, string and
// character literals (raw strings included) become one opaque token. A pass then marks template
// argument lists: a '<' after a name known to take template arguments (the standard library's,
// the casts, those this source declares with `template`, any name after the keyword `template`)
// up to its matching '>'.
#include "tokenizer.h"

#include <cctype>
#include <cstring>
#include <set>

namespace mutation {

namespace {

// Order matters: the scan in run() takes the first entry that matches, so the three-character
// entries stand before the two-character ones. For "a <<= 2" the entry "<<=" is met before "<<"
// and "<=", and the text gives one punctuator instead of two. A new entry must come before any
// entry that is a prefix of it.
const char* const puncts[] = {"<<=", ">>=", "<=>", "->*", "...", "::", "->", "++", "--",
                              "<<",  ">>",  "<=",  ">=",  "==",  "!=", "&&", "||", "+=",
                              "-=",  "*=",  "/=",  "%=",  "&=",  "|=", "^=", ".*", "##"};

// The cast matters: std::isalnum is undefined for a negative value other than EOF, and a plain
// char holding a non-ASCII byte may be negative.
bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The tokens of source. Unterminated comments and literals end with the text.
class Tokenizer {
 public:
  // Only a reference to s is kept, so the string must outlive the tokenizer.
  explicit Tokenizer(const std::string& s) : s_(s) {}

  // Each round of the loop drops one piece of text or pushes one token, and moves i_ on by at
  // least one character, which is why it ends. The result is moved out of tokens_, so call it once
  // per Tokenizer.
  std::vector<Token> run() {
    bool line_start = true;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\n') {
        step(1);
        line_start = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        step(1);
        continue;
      }
      if (c == '\\' && i_ + 1 < s_.size() && (s_[i_ + 1] == '\n' || s_[i_ + 1] == '\r')) {
        // Only the backslash is taken here; the CR or LF after it goes through the branches above
        // on the next rounds.
        step(1);
        continue;
      }
      // Comments are tested before punctuators, or the '/' would become a token of its own.
      if (starts("//")) {
        line_comment();
        continue;
      }
      if (starts("/*")) {
        block_comment();
        continue;
      }
      if (c == '#' && line_start) {
        directive();
        line_start = true;
        continue;
      }
      line_start = false;
      // The place is saved before the scan moves i_, line_ and col_, since a token is reported
      // where it begins, even if it ends on a later line.
      const std::size_t at = i_;
      const int line = line_, col = col_;
      // Digits also pass name_char, so this test has to come before the one for names. A '.'
      // starts a number only with a digit after it: ".5" is one number, while ".size" is a
      // punctuator and a name.
      if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
          (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])) != 0)) {
        number();
        push(Kind::number, at, line, col);
      } else if (name_char(c)) {
        while (i_ < s_.size() && name_char(s_[i_]))
          step(1);
        const std::string word = s_.substr(at, i_ - at);
        // An encoding prefix is known only once the word has been read and a quote follows
        // directly. The token still starts at `at`, so the prefix belongs to it: u8"a" is one
        // literal of length 5. Any other word before a quote is pushed as a name, and the quote
        // starts its own literal on the next round.
        if (i_ < s_.size() && s_[i_] == '"' &&
            (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR")) {
          raw_string();
          push(Kind::literal, at, line, col);
        } else if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'') &&
                   (word == "u8" || word == "u" || word == "U" || word == "L")) {
          quoted(s_[i_]);
          push(Kind::literal, at, line, col);
        } else {
          push(Kind::name, at, line, col);
        }
      } else if (c == '"' || c == '\'') {
        quoted(c);
        push(Kind::literal, at, line, col);
      } else {
        // A character that begins no entry of puncts, such as '(' or ';', becomes a punctuator of
        // length 1.
        std::size_t n = 1;
        for (const char* p : puncts)
          if (starts(p)) {
            n = std::char_traits<char>::length(p);
            break;
          }
        step(n);
        push(Kind::punct, at, line, col);
      }
    }
    return std::move(tokens_);
  }

 private:
  // compare cuts the range at the end of the text, so a match that would run past it is just
  // unequal. It would throw for i_ beyond the size, which step() rules out.
  bool starts(const char* p) const { return s_.compare(i_, std::char_traits<char>::length(p), p) == 0; }

  // The scanning methods move i_ only through here, which keeps line_ and col_ in agreement with
  // it: stepping 3 over "a\nb" from 1:1 ends at 2:2. Columns count bytes, a tab being one. It
  // stops at the end of the text, so callers may ask for more than is left, as they do after an
  // unterminated comment.
  void step(std::size_t n) {
    for (; n > 0 && i_ < s_.size(); --n, ++i_) {
      if (s_[i_] == '\n') {
        ++line_;
        col_ = 1;
      } else {
        ++col_;
      }
    }
  }

  // Call it after the scan, as the length is i_ - at, but with the line and column saved before
  // it.
  void push(Kind k, std::size_t at, int line, int col) {
    tokens_.push_back({k, at, i_ - at, line, col, s_.substr(at, i_ - at)});
  }

  void line_comment() {  // a backslash before the line end (LF or CR LF) continues it
    while (i_ < s_.size() && s_[i_] != '\n') {
      // For CR LF this takes the backslash and the CR, for LF the next line takes the backslash;
      // the last step(1) then takes the LF itself, so the loop does not see it and the comment
      // goes on. The newline that does end the comment is left for the caller.
      if (s_[i_] == '\\' && i_ + 2 < s_.size() && s_[i_ + 1] == '\r' && s_[i_ + 2] == '\n') step(2);
      if (s_[i_] == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') step(1);
      step(1);
    }
  }

  void block_comment() {
    step(2);
    while (i_ < s_.size() && !starts("*/"))
      step(1);
    step(2);
  }

  // To the end of the line, past continuations and comments; strings in it are skipped whole.
  void directive() {
    while (i_ < s_.size() && s_[i_] != '\n') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size() && (s_[i_ + 1] == '\n' || s_[i_ + 1] == '\r')) {
        // CR LF needs 3 steps: with 2 the LF would remain, and the loop would take it for the end
        // of the directive.
        step(s_[i_ + 1] == '\r' && i_ + 2 < s_.size() && s_[i_ + 2] == '\n' ? 3 : 2);
      } else if (starts("/*")) {
        // A block comment may hold newlines; they are consumed here, so the directive continues
        // after the comment on its last line.
        block_comment();
      } else if (starts("//")) {
        line_comment();
      } else if (s_[i_] == '"' || s_[i_] == '\'') {
        quoted(s_[i_]);
      } else {
        step(1);
      }
    }
  }

  // A literal quoted by q, from its opening quote; it ends at the line end if unterminated.
  void quoted(char q) {
    step(1);
    // A backslash is taken together with the character after it, so the escaped quote in "a\"b"
    // does not close the literal, and a backslash right before an LF carries the literal on to the
    // next line.
    while (i_ < s_.size() && s_[i_] != q && s_[i_] != '\n')
      step(s_[i_] == '\\' ? 2 : 1);
    step(1);
  }

  // R"delim( ... )delim", from its opening quote.
  void raw_string() {
    step(1);
    const std::size_t open = s_.find('(', i_);
    // Without a '(' the delimiter has no end, and the rest of the text is taken as the literal.
    if (open == std::string::npos) {
      step(s_.size() - i_);
      return;
    }
    // The delimiter is what stands between the quote and the '('. For R"x(a)"b)x" it is "x", so
    // the search is for )x" and the )" after the a does not end the literal. Backslashes have no
    // meaning here.
    const std::string close = ")" + s_.substr(i_, open - i_) + "\"";
    const std::size_t end = s_.find(close, open);
    // The end is an index into the text, so i_ is subtracted to get a step count. Going through
    // step() rather than setting i_ counts the newlines inside the literal.
    step((end == std::string::npos ? s_.size() : end + close.size()) - i_);
  }

  // A preprocessing number: digits, letters, '.', digit separators and signed exponents.
  void number() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      // A sign belongs to the number only right after an exponent letter: "1e-5" is one token,
      // "1-5" is three. The rule ignores the base, so "0xE+1" is one token too, as in the
      // language's own preprocessing numbers. The first character is a digit or '.', so the one
      // looked back at is part of this number.
      if ((c == '+' || c == '-') && i_ > 0 && std::strchr("eEpP", s_[i_ - 1]) != nullptr) {
        step(1);
      } else if (c == '\'' && i_ + 1 < s_.size() && name_char(s_[i_ + 1])) {
        step(2);
      } else if (name_char(c) || c == '.') {
        step(1);
      } else {
        break;
      }
    }
  }

  const std::string& s_;
  // Index of the next unread character; it never exceeds s_.size().
  std::size_t i_ = 0;
  int line_ = 1, col_ = 1;
  std::vector<Token> tokens_;
};

// Names of the standard library (and casts) that take template arguments.
const std::set<std::string> std_templates = {"vector",
                                             "array",
                                             "map",
                                             "set",
                                             "multimap",
                                             "multiset",
                                             "unordered_map",
                                             "unordered_set",
                                             "unordered_multimap",
                                             "unordered_multiset",
                                             "pair",
                                             "tuple",
                                             "deque",
                                             "list",
                                             "forward_list",
                                             "queue",
                                             "priority_queue",
                                             "stack",
                                             "basic_string",
                                             "optional",
                                             "variant",
                                             "function",
                                             "unique_ptr",
                                             "shared_ptr",
                                             "weak_ptr",
                                             "bitset",
                                             "span",
                                             "numeric_limits",
                                             "less",
                                             "greater",
                                             "less_equal",
                                             "greater_equal",
                                             "equal_to",
                                             "hash",
                                             "plus",
                                             "minus",
                                             "allocator",
                                             "initializer_list",
                                             "static_cast",
                                             "dynamic_cast",
                                             "const_cast",
                                             "reinterpret_cast",
                                             "bit_cast",
                                             "make_pair",
                                             "make_tuple",
                                             "make_unique",
                                             "make_shared",
                                             "get",
                                             "declval",
                                             "is_same",
                                             "is_same_v",
                                             "enable_if",
                                             "enable_if_t",
                                             "conditional",
                                             "conditional_t",
                                             "integral_constant",
                                             "complex",
                                             "valarray",
                                             "atomic",
                                             "lock_guard",
                                             "unique_lock",
                                             "duration",
                                             "duration_cast",
                                             "time_point",
                                             "uniform_int_distribution",
                                             "uniform_real_distribution",
                                             "basic_istream",
                                             "basic_ostream",
                                             "tree",
                                             "gp_hash_table",
                                             "cc_hash_table",
                                             "remove_reference_t",
                                             "decay_t"};

// The named casts are both here and in std_templates, so they count as keywords and still open a
// template argument list. The words true, false, this and nullptr are not listed.
const std::set<std::string> keyword_set = {"alignas",
                                           "alignof",
                                           "asm",
                                           "auto",
                                           "bool",
                                           "break",
                                           "case",
                                           "catch",
                                           "char",
                                           "char8_t",
                                           "char16_t",
                                           "char32_t",
                                           "class",
                                           "co_await",
                                           "co_return",
                                           "co_yield",
                                           "concept",
                                           "const",
                                           "consteval",
                                           "constexpr",
                                           "constinit",
                                           "const_cast",
                                           "continue",
                                           "decltype",
                                           "default",
                                           "delete",
                                           "do",
                                           "double",
                                           "dynamic_cast",
                                           "else",
                                           "enum",
                                           "explicit",
                                           "export",
                                           "extern",
                                           "float",
                                           "for",
                                           "friend",
                                           "goto",
                                           "if",
                                           "inline",
                                           "int",
                                           "long",
                                           "mutable",
                                           "namespace",
                                           "new",
                                           "noexcept",
                                           "operator",
                                           "private",
                                           "protected",
                                           "public",
                                           "register",
                                           "reinterpret_cast",
                                           "requires",
                                           "restrict",
                                           "return",
                                           "short",
                                           "signed",
                                           "sizeof",
                                           "static",
                                           "static_assert",
                                           "static_cast",
                                           "struct",
                                           "switch",
                                           "template",
                                           "thread_local",
                                           "throw",
                                           "try",
                                           "typedef",
                                           "typeid",
                                           "typename",
                                           "union",
                                           "unsigned",
                                           "using",
                                           "virtual",
                                           "void",
                                           "volatile",
                                           "while",
                                           "_Bool",
                                           "_Static_assert",
                                           "_Alignas",
                                           "_Noreturn",
                                           "_Thread_local",
                                           "_Atomic"};

}  // namespace

// The tokenizer gives keywords Kind::name like any other word, so the kind alone does not tell an
// identifier from a keyword.
bool is_keyword(const std::string& name) {
  return keyword_set.count(name) != 0;
}

// The first loop collects names over the whole source, the second marks, so a template declared
// late counts for uses before it. Names are compared by spelling alone, whatever their scope or
// qualification.
void mark_templates(std::vector<Token>& toks) {
  std::set<std::string> names = std_templates;
  // Names this source declares after `template <...>`: the next class, struct, union or using
  // name, or the name before the first '(' (a function template).
  for (std::size_t k = 0; k + 1 < toks.size(); ++k) {
    // A `template` with no '<' after it, as in an explicit instantiation or x.template f, declares
    // no new name here.
    if (!is(toks[k], "template") || !is(toks[k + 1], "<")) continue;
    int depth = 0;
    std::size_t j = k + 1;
    // Finds the '>' that closes the parameter list. For template <template <class> class C> the
    // depth runs 1, 2, 1, 0. A ">>" is one token but closes two lists, and may take the depth
    // below 0, hence the test for <= 0.
    for (; j < toks.size(); ++j) {
      if (is(toks[j], "<")) ++depth;
      if (is(toks[j], ">")) --depth;
      if (is(toks[j], ">>")) depth -= 2;
      if (depth <= 0) break;
    }
    // The ++j passes the closing bracket. If the list never closed, j is already the size and the
    // loop does not run.
    for (++j; j < toks.size() && !is(toks[j], ";") && !is(toks[j], "{"); ++j) {
      if ((is(toks[j], "class") || is(toks[j], "struct") || is(toks[j], "union") || is(toks[j], "using")) &&
          j + 1 < toks.size() && toks[j + 1].kind == Kind::name) {
        names.insert(toks[j + 1].text);
        break;
      }
      // For template <class T> T best(T a, T b) this adds "best". A '(' with no name before it, as
      // in operator<(, is passed over.
      if (is(toks[j], "(") && toks[j - 1].kind == Kind::name) {
        names.insert(toks[j - 1].text);
        break;
      }
    }
  }
  // Starts at 1 because the token before the '<' decides.
  for (std::size_t k = 1; k < toks.size(); ++k) {
    // A '<' already marked lies in a list handled earlier, such as the inner one of
    // vector<vector<int>>.
    if (!is(toks[k], "<") || toks[k].in_template) continue;
    const Token& before = toks[k - 1];
    // Three ways to open a list: after a known name, after `template` itself (a declaration's
    // parameter list), or after any name that follows `template`, as in x.template f<int>(). In "n
    // < m" with n unknown, the '<' stays an operator.
    const bool opens = (before.kind == Kind::name && names.count(before.text) > 0) ||
                       is(before, "template") ||
                       (k >= 2 && before.kind == Kind::name && is(toks[k - 2], "template"));
    if (!opens) continue;
    int depth = 0, parens = 0;
    std::size_t j = k;
    bool closed = false;
    for (; j < toks.size(); ++j) {
      const Token& t = toks[j];
      if (is(t, "(") || is(t, "[")) ++parens;
      if (is(t, ")") || is(t, "]")) {
        // A bracket closes that was not opened since the '<', so the '<' was a comparison inside
        // it: in "if (list < n)" the ')' takes parens to -1 and nothing is marked.
        if (--parens < 0) break;
      }
      // Tested before the parens check, so these tokens end the search inside brackets as well.
      if (is(t, ";") || is(t, "{") || is(t, "}")) break;
      // Angle brackets within () or [] are not counted: in array<int, (a > b)> the first '>' is
      // skipped and the last one closes the list.
      if (parens > 0) continue;
      if (is(t, "<")) ++depth;
      if (is(t, ">")) --depth;
      if (is(t, ">>")) depth -= 2;
      if (depth <= 0) {
        closed = true;
        break;
      }
    }
    // Without a matching '>' no token is changed.
    if (!closed) continue;
    // j is the closing token, so both brackets are marked along with what is between them, nested
    // lists included.
    for (std::size_t m = k; m <= j; ++m)
      toks[m].in_template = true;
  }
}

std::vector<Token> tokens_of(const std::string& source) {
  // The temporary Tokenizer refers to source only until the end of this statement, and the tokens
  // hold their own copies of the text, so the result does not depend on source.
  std::vector<Token> toks = Tokenizer(source).run();
  return toks;
}

}  // namespace mutation
