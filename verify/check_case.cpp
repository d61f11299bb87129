// The input is held whole (it is small: at most a few MB), the answer file is streamed. The
// recount shares nothing with the generator's method: no tree, no query order, one counting
// pass over each window and one that collects the words reaching the maximum and clears.
#include "check_case.h"

#include <algorithm>
#include <unordered_map>

namespace {

void expect_not_empty(Reader& r) {
  if (r.at_eof()) throw Problem{1, r.name + ": empty file"};
}

}  // namespace

Case read_input(const std::string& path, const std::string& name) {
  Reader r(path, name);
  expect_not_empty(r);
  Case c;
  c.n = r.read_int(1, LIMIT_N, "n");
  r.read_space("n");
  c.m = r.read_int(1, LIMIT_M, "m");
  r.read_space("m");
  c.q = r.read_int(0, LIMIT_Q, "q");
  r.read_eol();

  // Storage grows with what is read, not with the sizes the first line claims, so a short
  // file never costs more than a few times its size.
  c.a.assign(1, 0);
  for (int i = 1; i <= c.n; ++i) {
    c.a.push_back(r.read_int(1, c.m, "a word id"));
    if (i == c.n) break;
    if (r.peek() != ' ')
      r.fail("expected ' ' and value " + std::to_string(i + 1) + " of n = " + std::to_string(c.n) +
             ", found " + r.next_desc());
    r.read_space("a value");
  }
  if (r.peek() == ' ') {
    r.read_space("the last value");
    if (!r.at_eol() && !r.at_eof()) r.fail("more than n = " + std::to_string(c.n) + " values on the line");
    --r.col;
    r.fail("trailing space at the end of the line");
  }
  r.read_eol();

  std::unordered_map<std::string, int> seen;
  c.words.assign(1, "");
  for (int w = 1; w <= c.m; ++w) {
    if (r.at_eof())
      r.fail("expected word " + std::to_string(w) + " of m = " + std::to_string(c.m) + ", found end of file");
    std::string word = r.read_word();
    const auto [it, added] = seen.emplace(word, w);
    if (!added)
      r.fail("word '" + word + "' repeats word " + std::to_string(it->second) + " (line " +
                 std::to_string(it->second + 2) + ")",
             false);
    c.words.push_back(std::move(word));
    r.read_eol();
  }

  c.queries.assign(1, {0, 0});
  for (int i = 1; i <= c.q; ++i) {
    if (r.at_eof())
      r.fail("expected query " + std::to_string(i) + " of q = " + std::to_string(c.q) +
             ", found end of file");
    const int l = r.read_int(1, c.n, "a left bound");
    r.read_space("the left bound");
    const int rb = r.read_int(1, c.n, "a right bound");
    if (l > rb)
      r.fail("left bound " + std::to_string(l) + " is greater than right bound " + std::to_string(rb), false);
    c.queries.push_back({l, rb});
    r.read_eol();
  }
  if (!r.at_eof()) r.fail("extra line after the last query (q = " + std::to_string(c.q) + ")", false);
  c.eol = r.eol;
  return c;
}

std::pair<int, std::vector<int>> recount(const Case& c, int l, int r, std::vector<int>& count) {
  count.resize(static_cast<std::size_t>(c.m) + 1, 0);
  const int* a = c.a.data();
  int best = 0;
  for (int p = l; p <= r; ++p)
    best = std::max(best, ++count[static_cast<std::size_t>(a[p])]);
  // A word is taken at its first position in the window, where its count (not yet cleared)
  // still equals best; clearing it there keeps its later positions from taking it again.
  std::vector<int> tied;
  for (int p = l; p <= r; ++p) {
    int& k = count[static_cast<std::size_t>(a[p])];
    if (k == best) tied.push_back(a[p]);
    k = 0;
  }
  std::sort(tied.begin(), tied.end());
  return {best, tied};
}

void check_answers(const Case& c, const std::string& path, const std::string& name) {
  Reader r(path, name, c.eol);
  if (c.q > 0) expect_not_empty(r);
  std::vector<int> scratch;
  for (int i = 1; i <= c.q; ++i) {
    if (r.at_eof())
      r.fail("missing line: no answer to query " + std::to_string(i) + " (q = " + std::to_string(c.q) + ")",
             false);
    const auto [best, tied] = recount(c, c.queries[static_cast<std::size_t>(i)].first,
                                      c.queries[static_cast<std::size_t>(i)].second, scratch);
    const int count = r.read_count();
    if (count != best) r.fail("count " + std::to_string(count) + ", expected " + std::to_string(best), false);
    for (std::size_t j = 0; j < tied.size(); ++j) {
      const std::string& want = c.words[static_cast<std::size_t>(tied[j])];
      if (r.at_eol() || r.at_eof())
        r.fail("missing tied word '" + want + "': found " + std::to_string(j) + " of " +
                   std::to_string(tied.size()) + " words",
               false);
      r.read_space(j == 0 ? "the count" : "a word");
      const long long at = r.col;
      const std::string token = r.read_token(32);
      if (token == want) continue;
      r.col = at;
      bool later = false;
      for (std::size_t k = j + 1; k < tied.size(); ++k)
        later = later || c.words[static_cast<std::size_t>(tied[k])] == token;
      if (later) {
        // A later tied word in want's place: out of order when want comes after it on the line,
        // else want is missing. The rest of the line is read to tell (the line fails either way).
        bool comes = false;
        try {
          while (!comes && r.peek() == ' ') {
            r.read_space("a word");
            comes = r.read_token(32) == want;
          }
        } catch (...) {  // a malformed rest: the order is what can be said
          comes = true;
        }
        if (!comes) r.fail("missing tied word '" + want + "': '" + token + "' in its place", false);
        r.fail("tied words out of order: '" + token + "' before '" + want + "'", false);
      }
      r.fail("'" + token + "' does not reach the count here, expected '" + want + "'", false);
    }
    if (r.peek() == ' ') {
      r.read_space("the last word");
      if (r.at_eol() || r.at_eof()) r.fail("trailing space at the end of the line", false);
      const std::string token = r.read_token(32);
      r.fail("extra word '" + token + "': only " + std::to_string(tied.size()) +
                 (tied.size() == 1 ? " word reaches" : " words reach") + " count " + std::to_string(best),
             false);
    }
    r.read_eol();
  }
  if (!r.at_eof())
    r.fail("extra line after the answer to the last query (q = " + std::to_string(c.q) + ")", false);
}

Problem verify_pair(const std::string& in_path, const std::string& in_name, const std::string& out_path,
                    const std::string& out_name) {
  try {
    const Case c = read_input(in_path, in_name);
    check_answers(c, out_path, out_name);
  } catch (const Problem& p) {
    return p;
  }
  return {0, ""};
}
