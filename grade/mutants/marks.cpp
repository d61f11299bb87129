// A marks file is read line by line, strictly: every line is a comment, blank, or one whole mark,
// and anything else is an error at its line and byte column, so a typo never turns into a mark
// that quietly matches nothing. Matching compares the mark with the mutant as the report prints
// it, which is what the setter copied.
#include "marks.h"

#include <cassert>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "printable.h"

namespace mutation {

namespace {

constexpr std::string_view arrow = "→";
constexpr std::size_t npos = std::string::npos;

bool blank(char c) {
  return c == ' ' || c == '\t';
}

std::string trimmed(std::string_view s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == npos) return "";
  return std::string(s.substr(a, s.find_last_not_of(" \t") - a + 1));
}

// The length of the valid UTF-8 sequence at s[k], or 0 (overlong forms, surrogates and code
// points past U+10FFFF are not valid).
std::size_t utf8_length(std::string_view s, std::size_t k) {
  const auto c = static_cast<unsigned char>(s[k]);
  if (c < 0x80) return 1;
  const std::size_t n = c >= 0xc2 && c <= 0xdf   ? 2
                        : c >= 0xe0 && c <= 0xef ? 3
                        : c >= 0xf0 && c <= 0xf4 ? 4
                                                 : 0;
  if (n == 0 || k + n > s.size()) return 0;
  const auto c1 = static_cast<unsigned char>(s[k + 1]);
  bool ok = (c1 & 0xc0) == 0x80;
  if (c == 0xe0) ok = ok && c1 >= 0xa0;
  if (c == 0xed) ok = ok && c1 < 0xa0;
  if (c == 0xf0) ok = ok && c1 >= 0x90;
  if (c == 0xf4) ok = ok && c1 < 0x90;
  for (std::size_t j = 2; j < n; ++j)
    ok = ok && (static_cast<unsigned char>(s[k + j]) & 0xc0) == 0x80;
  return ok ? n : 0;
}

// Why the byte at k of a line is not text, or "" when the whole line is: a control byte (a tab
// aside) or a byte of no valid UTF-8 sequence.
std::string first_fault(std::string_view line, std::size_t& k) {
  for (k = 0; k < line.size();) {
    const auto c = static_cast<unsigned char>(line[k]);
    if (c == '\r') return "a carriage return (the lines of a marks file end in LF alone)";
    if ((c < 0x20 && c != '\t') || c == 0x7f) return "a control byte " + escaped(line.substr(k, 1));
    const std::size_t n = utf8_length(line, k);
    if (n == 0) return "a byte that is not UTF-8, " + escaped(line.substr(k, 1));
    k += n;
  }
  return "";
}

// A whole number from 1 as the report prints it: digits, no sign, no leading zero, at most nine.
bool whole(std::string_view s, int& value) {
  if (s.empty() || s.size() > 9 || s[0] == '0' || s.find_first_not_of("0123456789") != npos) return false;
  value = std::stoi(std::string(s));
  return true;
}

// The arrow of a change (the text after the place): the first →, else the first -> with white
// space or the line's end on both sides; npos when there is none. len is its length in bytes.
std::size_t find_arrow(std::string_view change, std::size_t& len) {
  if (const std::size_t k = change.find(arrow); k != npos) {
    len = arrow.size();
    return k;
  }
  len = 2;
  for (std::size_t k = change.find("->"); k != npos; k = change.find("->", k + 1))
    if ((k == 0 || blank(change[k - 1])) && (k + 2 == change.size() || blank(change[k + 2]))) return k;
  return npos;
}

// Reads one line that is neither blank nor a comment into k; an error's column is set in col
// (from 0) and its reason returned.
std::string read_mark(std::string_view line, Mark& k, std::size_t& col) {
  const std::size_t first = line.find_first_not_of(" \t");
  const std::size_t place_end = std::min(line.find_first_of(" \t", first), line.size());
  const std::string_view place = line.substr(first, place_end - first);
  const std::size_t c2 = place.rfind(':');
  const std::size_t c1 = c2 == npos || c2 == 0 ? npos : place.rfind(':', c2 - 1);
  col = first;
  if (c2 == npos) return "expected FILE:LINE:COL at the start of a mark";
  col = place_end;
  if (c1 == npos) return "no column after the line (FILE:LINE:COL)";
  col = first;
  if (c1 == 0) return "no file name before the line (FILE:LINE:COL)";
  k.file = std::string(place.substr(0, c1));
  const std::string_view line_text = place.substr(c1 + 1, c2 - c1 - 1), col_text = place.substr(c2 + 1);
  col = first + c1 + 1;
  if (!whole(line_text, k.line)) return "bad line '" + std::string(line_text) + "' (a whole number from 1)";
  col = first + c2 + 1;
  if (!whole(col_text, k.col))
    return "bad column '" + std::string(col_text) + "' (a whole number from 1, in bytes)";
  const std::string_view change = line.substr(place_end);
  std::size_t len = 0;
  const std::size_t at = find_arrow(change, len);
  col = place_end;
  if (at == npos) return "no arrow (→ or ->) between the text before and the text after";
  k.before = one_line(std::string(change.substr(0, at)));
  col = place_end + at;
  if (k.before.empty()) return "nothing before the arrow (the mutant's text before)";
  std::string_view tail = change.substr(at + len);
  std::size_t hash = npos;
  for (std::size_t j = tail.find('#'); j != npos && hash == npos; j = tail.find('#', j + 1))
    if (j == 0 || blank(tail[j - 1])) hash = j;
  if (hash != npos) {
    k.reason = trimmed(tail.substr(hash + 1));
    tail = tail.substr(0, hash);
  }
  k.after = one_line(std::string(tail));
  col = place_end + at + len;
  if (k.after.empty()) return "nothing after the arrow (the mutant's text after)";
  return "";
}

}  // namespace

ReadMarks read_marks(const std::string& text) {
  ReadMarks out;
  std::map<std::tuple<std::string, int, int, std::string, std::string>, int> seen;  // a mark -> its line
  int n = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = std::string_view(text).substr(pos, end - pos);
    pos = end + 1;
    ++n;
    std::size_t col = 0;
    if (std::string why = first_fault(line, col); !why.empty()) {
      out.errors.push_back({n, static_cast<int>(col) + 1, why});
      continue;
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == npos || line[first] == '#') continue;
    Mark k;
    k.at = n;
    if (std::string why = read_mark(line, k, col); !why.empty()) {
      out.errors.push_back({n, static_cast<int>(col) + 1, why});
      continue;
    }
    const auto [it, fresh] = seen.emplace(std::make_tuple(k.file, k.line, k.col, k.before, k.after), n);
    if (!fresh) {
      out.errors.push_back(
          {n, static_cast<int>(first) + 1, "the same mark as line " + std::to_string(it->second)});
      continue;
    }
    out.marks.push_back(std::move(k));
  }
  return out;
}

std::string mark_text(const Mark& k) {
  assert(k.line >= 1 && k.col >= 1);
  return k.file + ":" + std::to_string(k.line) + ":" + std::to_string(k.col) + "  " + k.before + " → " +
         k.after;
}

Matching match_marks(const std::vector<Mark>& marks, const std::vector<Mutant>& mutants,
                     const std::string& source) {
  // Every mutant by its place and its texts as the report prints them.
  std::multimap<std::tuple<int, int, std::string, std::string>, int> by_place;
  std::set<int> ids;
  for (const Mutant& m : mutants) {
    by_place.emplace(std::make_tuple(m.line, m.col, escaped(one_line(m.before)), escaped(m.after)), m.id);
    ids.insert(m.id);
  }
  assert(ids.size() == mutants.size() && "the mutants' ids are distinct");
  const std::string name = escaped(source);
  const std::string base = escaped(source.substr(source.rfind('/') + 1));
  Matching out;
  for (const Mark& k : marks) {
    assert(k.line >= 1 && k.col >= 1 && !k.before.empty() && !k.after.empty());
    bool found = false;
    if (k.file == name || k.file == base) {
      const auto [first, last] = by_place.equal_range(std::make_tuple(k.line, k.col, k.before, k.after));
      for (auto it = first; it != last; ++it) {
        out.matched.push_back({it->second, k.at, k.reason});
        found = true;
      }
    }
    if (!found) out.unmatched.push_back({k.at, mark_text(k)});
  }
  return out;
}

}  // namespace mutation
