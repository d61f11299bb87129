// Readers of grade_case's HTML page for its tests, over the page as written or as a browser
// serializes its DOM (both quote attributes with " and escape text): its tags, their balance,
// the matrix's verdicts row by row, the text of an element by id. Cost O(length of the page).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace page {

struct Tag {
  bool closing = false;
  std::string name, attributes;
};

// The tags in order, the style sheet's text skipped. Attribute values hold no '>' on these pages.
inline std::vector<Tag> tags(const std::string& html) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto name_char = [&letter](char c) { return letter(c) || (c >= '0' && c <= '9'); };
  std::vector<Tag> out;
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    Tag t;
    std::size_t k = at + 1;
    if (k < html.size() && html[k] == '/') {
      t.closing = true;
      ++k;
    }
    if (k >= html.size() || !letter(html[k])) continue;
    const std::size_t name = k;
    while (k < html.size() && name_char(html[k]))
      ++k;
    const std::size_t end = html.find('>', k);
    if (end == std::string::npos) break;
    t.name = html.substr(name, k - name);
    t.attributes = html.substr(k, end - k);
    at = end;
    if (!t.closing && t.name == "style") {
      const std::size_t close = html.find("</style>", end);
      if (close == std::string::npos) break;
      at = close - 1;
    }
    out.push_back(t);
  }
  return out;
}

// How many times `needle` occurs in `text`.
inline std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

// "" when every element is closed in the order it was opened (void elements aside) and no '<'
// stands outside a tag, else what is wrong.
inline std::string unbalanced(const std::string& html) {
  const std::vector<Tag> all = tags(html);
  std::vector<std::string> open;
  for (const Tag& t : all) {
    if (t.name == "meta" || t.name == "br" || t.name == "wbr" || t.name == "img" || t.name == "link" ||
        t.name == "hr" || t.name == "input")
      continue;
    if (!t.closing) {
      open.push_back(t.name);
      continue;
    }
    if (open.empty() || open.back() != t.name)
      return "</" + t.name + "> closes " + (open.empty() ? std::string("nothing") : "<" + open.back() + ">");
    open.pop_back();
  }
  if (!open.empty()) return "<" + open.back() + "> is never closed";
  std::size_t lt = 0;
  for (const char c : html)
    lt += c == '<' ? 1 : 0;
  std::size_t in_style = 0;
  const std::size_t s = html.find("<style>"), e = html.find("</style>");
  if (s != std::string::npos && e != std::string::npos)
    for (std::size_t k = s + 7; k < e; ++k)
      in_style += html[k] == '<' ? 1 : 0;
  if (lt - in_style - count_of(html, "<!DOCTYPE html>") != all.size()) return "a '<' outside a tag";
  return "";
}

// The value of attribute `name` in a tag's attributes, or "".
inline std::string attribute(const std::string& attributes, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = attributes.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return attributes.substr(from, attributes.find('"', from) - from);
}

// The tags with only what makes the structure: their names, classes, ids and data- attributes
// (not styles, which carry the figures, nor the text between tags).
inline std::vector<std::string> structure(const std::string& html) {
  std::vector<std::string> out;
  for (const Tag& t : tags(html)) {
    std::string s = (t.closing ? "/" : "") + t.name;
    // Attributes are ` name="value"`, in order.
    for (std::size_t at = t.attributes.find(' '); at != std::string::npos;) {
      const std::size_t eq = t.attributes.find("=\"", at);
      if (eq == std::string::npos) break;
      const std::size_t end = t.attributes.find('"', eq + 2);
      if (end == std::string::npos) break;
      const std::string name = t.attributes.substr(at + 1, eq - at - 1);
      if (name == "class" || name == "id" || name.rfind("data-", 0) == 0)
        s += t.attributes.substr(at, end + 1 - at);
      at = t.attributes.find(' ', end);
    }
    out.push_back(s);
  }
  return out;
}

// The matrix: for each row, its cells' data-verdict values in order.
inline std::vector<std::vector<std::string>> verdict_rows(const std::string& html) {
  std::vector<std::vector<std::string>> rows;
  bool in_row = false;
  for (const Tag& t : tags(html)) {
    if (t.name == "tr") {
      in_row = !t.closing && attribute(t.attributes, "class").rfind("solution", 0) == 0;
      if (in_row) rows.emplace_back();
      continue;
    }
    if (in_row && !t.closing && t.name == "td" && attribute(t.attributes, "class").rfind("cell", 0) == 0)
      rows.back().push_back(attribute(t.attributes, "data-verdict"));
  }
  return rows;
}

// The markup inside the element whose id is `id` (to its first closing tag of the same name
// after which the nesting is even), or "" when there is none.
inline std::string element(const std::string& html, const std::string& id) {
  const std::size_t at = html.find(" id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const std::size_t start = html.rfind('<', at);
  const std::size_t name_end = html.find_first_of(" >", start);
  const std::string name = html.substr(start + 1, name_end - start - 1);
  int depth = 0;
  for (std::size_t k = start; k < html.size(); ++k) {
    if (html.compare(k, name.size() + 1, "<" + name) == 0 &&
        (html[k + name.size() + 1] == ' ' || html[k + name.size() + 1] == '>'))
      ++depth;
    if (html.compare(k, name.size() + 3, "</" + name + ">") == 0 && --depth == 0)
      return html.substr(start, k + name.size() + 3 - start);
  }
  return "";
}

}  // namespace page
