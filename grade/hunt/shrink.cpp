// The shrinker holds the smallest case found so far and tries candidates built from it; the
// builders below each make a valid case from a valid one (positions kept in order, ids renumbered
// in order, texts kept distinct), so only the predicate decides what is kept. A chunk pass is the
// reduction step of delta debugging: one chunk of all but what must stay, then chunks of half that,
// of a quarter, down to single items, each removed where it stands; a removal kept is tried again
// at the same place.
#include "shrink.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "inputs.h"

namespace hunt {

namespace {

using std::size_t;

size_t at(int i) {
  return static_cast<size_t>(i);
}

// c without queries first..first + count - 1.
Case without_queries(const Case& c, int first, int count) {
  Case out = c;
  out.queries.erase(out.queries.begin() + first, out.queries.begin() + first + count);
  out.q -= count;
  return out;
}

// c without positions first..first + count - 1: each query keeps the positions of its window that
// remain, renumbered, and is dropped when none remains.
Case without_positions(const Case& c, int first, int count) {
  Case out = c;
  out.a.erase(out.a.begin() + first, out.a.begin() + first + count);
  out.n -= count;
  // kept[i]: positions among 1..i that remain, their new number for a kept i.
  std::vector<int> kept(at(c.n) + 1, 0);
  for (int i = 1; i <= c.n; ++i)
    kept[at(i)] = kept[at(i - 1)] + (i < first || i >= first + count ? 1 : 0);
  out.queries.assign(1, {0, 0});
  for (int i = 1; i <= c.q; ++i) {
    const auto [l, r] = c.queries[at(i)];
    const int nl = kept[at(l - 1)] + 1, nr = kept[at(r)];
    if (nl <= nr) out.queries.push_back({nl, nr});
  }
  out.q = static_cast<int>(out.queries.size()) - 1;
  return out;
}

// c without the words whose drop[w] is set, none of them used; the others keep their order.
Case without_words(const Case& c, const std::vector<char>& drop) {
  Case out = c;
  std::vector<int> renumbered(at(c.m) + 1, 0);
  out.words.assign(1, "");
  for (int w = 1; w <= c.m; ++w) {
    if (drop[at(w)]) continue;
    out.words.push_back(c.words[at(w)]);
    renumbered[at(w)] = static_cast<int>(out.words.size()) - 1;
  }
  out.m = static_cast<int>(out.words.size()) - 1;
  for (int i = 1; i <= out.n; ++i) {
    int& v = out.a[at(i)];
    assert(!drop[at(v)]);
    v = renumbered[at(v)];
  }
  return out;
}

// used[w]: whether id w occurs in a.
std::vector<char> used_ids(const Case& c) {
  std::vector<char> used(at(c.m) + 1, 0);
  for (int i = 1; i <= c.n; ++i)
    used[at(c.a[at(i)])] = 1;
  return used;
}

int largest_used(const std::vector<char>& used) {
  int w = static_cast<int>(used.size()) - 1;
  while (!used[at(w)])
    --w;
  return w;
}

// The k-th largest id used (k = 0 for the largest), 0 when fewer are used: its place among the
// used ids outlives their renumbering.
int kth_largest_used(const std::vector<char>& used, int k) {
  for (int w = static_cast<int>(used.size()) - 1; w >= 1; --w)
    if (used[at(w)] && k-- == 0) return w;
  return 0;
}

// The order the shrinker gives texts: shorter first, then by letters a..z, A..Z.
int letter_rank(char ch) {
  return ch >= 'a' ? ch - 'a' : ch - 'A' + 26;
}

bool shortlex_less(const std::string& x, const std::string& y) {
  if (x.size() != y.size()) return x.size() < y.size();
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != y[i]) return letter_rank(x[i]) < letter_rank(y[i]);
  return false;
}

// The text after t in that order ("Z" -> "aa", "aZ" -> "ba").
std::string next_text(std::string t) {
  for (size_t i = t.size(); i-- > 0;) {
    if (t[i] != 'Z') {
      t[i] = t[i] == 'z' ? 'A' : static_cast<char>(t[i] + 1);
      return t;
    }
    t[i] = 'a';
  }
  return "a" + t;
}

class Shrinker {
 public:
  Shrinker(const Case& c, const HuntBounds& bounds, const std::function<bool(const Case&)>& still_kills,
           int max_tries)
      : best_(c), bounds_(bounds), still_kills_(still_kills), tries_left_(max_tries) {}

  Case run() {
    while (tries_left_ > 0) {
      bool kept = false;
      kept = drop_queries() || kept;
      kept = drop_positions() || kept;
      kept = narrow_windows() || kept;
      kept = drop_words() || kept;
      kept = lower_ids() || kept;
      kept = shorten_words() || kept;
      if (!kept) break;
    }
    assert(within(best_, bounds_));
    return std::move(best_);
  }

 private:
  // Whether the candidate still kills, and then it is the best; false once the tries are spent.
  bool attempt(Case candidate) {
    if (tries_left_ == 0) return false;
    assert(within(candidate, bounds_));
    --tries_left_;
    if (!still_kills_(candidate)) return false;
    best_ = std::move(candidate);
    ++kept_;
    return true;
  }

  // The chunk pass over a list of length(best_) items, of which `keep` must remain, with chunks
  // of `size` items first; without(best_, first, count) removes items first..first + count - 1
  // (1-based).
  template <class Length, class Without>
  bool drop_chunks(Length length, int keep, int size, Without without) {
    bool kept = false;
    for (size = std::min(size, length(best_) - keep); size >= 1 && tries_left_ > 0;
         size = std::min(size / 2, length(best_) - keep)) {
      for (int first = 1; first <= length(best_) && tries_left_ > 0;) {
        const int count = std::min(size, length(best_) - first + 1);
        if (length(best_) - count >= keep && attempt(without(best_, first, count)))
          kept = true;
        else
          first += size;
      }
    }
    return kept;
  }

  bool drop_queries() {
    return drop_chunks([](const Case& c) { return c.q; }, 0, best_.q, without_queries);
  }

  bool drop_positions() {
    return drop_chunks([](const Case& c) { return c.n; }, 1, best_.n - 1, without_positions);
  }

  // Each query's window cut to its left half or its right half, else by one position at either
  // end, as long as it still kills.
  bool narrow_windows() {
    bool kept = false;
    for (int i = 1; i <= best_.q && tries_left_ > 0; ++i) {
      for (bool cut = true; cut && tries_left_ > 0;) {
        const auto [l, r] = best_.queries[at(i)];
        if (l == r) break;
        const int mid = l + (r - l) / 2;
        std::vector<std::pair<int, int>> windows;
        for (const std::pair<int, int>& w :
             {std::pair<int, int>{l, mid}, {mid + 1, r}, {l + 1, r}, {l, r - 1}})
          if (std::find(windows.begin(), windows.end(), w) == windows.end()) windows.push_back(w);
        cut = false;
        for (const auto& w : windows) {
          Case candidate = best_;
          candidate.queries[at(i)] = w;
          if ((cut = attempt(std::move(candidate)))) break;
        }
        kept = kept || cut;
      }
    }
    return kept;
  }

  // The words past the largest id used (ids unchanged); then every unused word (the ids
  // renumbered in order); else, below each used id from the largest down, the unused words just
  // below it, as many at once as still kill, halving their number at each refusal: an id lowered
  // as far as the case allows.
  bool drop_words() {
    const int words_before = best_.m;
    std::vector<char> used = used_ids(best_);
    const int top = largest_used(used);
    if (top < best_.m) {
      std::vector<char> drop(used.size(), 0);
      std::fill(drop.begin() + top + 1, drop.end(), 1);
      attempt(without_words(best_, drop));
    }
    used = used_ids(best_);
    const auto unused = std::count(used.begin() + 1, used.end(), 0);
    if (unused == 0) return best_.m < words_before;
    std::vector<char> drop(used.size());
    for (size_t w = 1; w < used.size(); ++w)
      drop[w] = !used[w];
    if (attempt(without_words(best_, drop))) return true;
    const long long refused_all = kept_;  // dropping every unused word refused, in this case

    for (int k = 0; tries_left_ > 0; ++k) {  // below the k-th largest used id
      for (int step = best_.m; step >= 1 && tries_left_ > 0;) {
        used = used_ids(best_);
        const int v = kth_largest_used(used, k);
        if (v == 0) return best_.m < words_before;
        drop.assign(used.size(), 0);
        int gap = 0;
        for (; gap < step && v - gap > 1 && !used[at(v - gap - 1)]; ++gap)
          drop[at(v - gap - 1)] = 1;
        if (gap == 0) break;
        step = gap;
        const bool all = gap == std::count(used.begin() + 1, used.end(), 0) && kept_ == refused_all;
        if (all || !attempt(without_words(best_, drop))) step /= 2;
      }
    }
    return best_.m < words_before;
  }

  // Every position of a word given id 1, the largest ids first; then each position given id 1
  // (but for a word at one position, which the first part has tried).
  bool lower_ids() {
    bool kept = false;
    std::vector<int> occurrences(at(best_.m) + 1, 0);
    for (int i = 1; i <= best_.n; ++i)
      ++occurrences[at(best_.a[at(i)])];
    for (int v = best_.m; v > 1 && tries_left_ > 0; --v) {
      if (occurrences[at(v)] == 0) continue;
      Case candidate = best_;
      for (int i = 1; i <= candidate.n; ++i)
        if (candidate.a[at(i)] == v) candidate.a[at(i)] = 1;
      if (attempt(std::move(candidate))) {
        kept = true;
        occurrences[1] += occurrences[at(v)];
        occurrences[at(v)] = 0;
      }
    }
    for (int i = 1; i <= best_.n && tries_left_ > 0; ++i) {
      const int v = best_.a[at(i)];
      if (v == 1 || occurrences[at(v)] == 1) continue;
      Case candidate = best_;
      candidate.a[at(i)] = 1;
      kept = attempt(std::move(candidate)) || kept;
    }
    return kept;
  }

  // The unused words first, all at once, in id order, renamed to the first texts in the
  // shrinker's order past as many as there are used words (left for those) that no used word has;
  // then each used word renamed to a shorter text no other word has. Every text before the cursor
  // is in use, so one cursor serves each part.
  bool shorten_words() {
    bool kept = false;
    const std::vector<char> used = used_ids(best_);
    std::unordered_set<std::string> texts;
    for (int w = 1; w <= best_.m; ++w)
      if (used[at(w)]) texts.insert(best_.words[at(w)]);
    std::string cursor = "a";
    for (std::size_t reserved = texts.size(); reserved > 0; --reserved)
      cursor = next_text(cursor);
    // A text past the bounds' letters leaves this part out whole: had some words been renamed
    // and the others not, a new text could meet an old one.
    Case candidate = best_;
    bool fits = true;
    for (int w = 1; w <= best_.m && fits; ++w) {
      if (used[at(w)]) continue;
      while (texts.count(cursor))
        cursor = next_text(cursor);
      fits = cursor.size() <= static_cast<size_t>(bounds_.letters);
      candidate.words[at(w)] = cursor;
      cursor = next_text(cursor);
    }
    if (fits && candidate.words != best_.words) kept = attempt(std::move(candidate));

    texts = std::unordered_set<std::string>(best_.words.begin() + 1, best_.words.end());
    cursor = "a";
    for (int w = 1; w <= best_.m && tries_left_ > 0; ++w) {
      if (!used[at(w)]) continue;
      while (texts.count(cursor))
        cursor = next_text(cursor);
      // The first free text, else the shortest free prefix of its own that still kills (which
      // keeps its first letter, and so most of how it compares with the others).
      const std::string old = best_.words[at(w)];
      std::vector<std::string> tries;
      if (shortlex_less(cursor, old)) tries.push_back(cursor);
      for (std::size_t length = 1; length < old.size(); ++length)
        if (!texts.count(old.substr(0, length)) && old.substr(0, length) != cursor)
          tries.push_back(old.substr(0, length));
      for (const std::string& text : tries) {
        Case renamed = best_;
        renamed.words[at(w)] = text;
        if (!attempt(std::move(renamed))) continue;
        kept = true;
        texts.erase(old);
        texts.insert(text);
        break;
      }
    }
    return kept;
  }

  Case best_;
  const HuntBounds bounds_;
  const std::function<bool(const Case&)>& still_kills_;
  int tries_left_;
  long long kept_ = 0;  // candidates kept so far
};

}  // namespace

Case shrink(const Case& c, const HuntBounds& bounds, const std::function<bool(const Case&)>& still_kills,
            int max_tries) {
  assert(valid_bounds(bounds) && within(c, bounds) && max_tries >= 0);
  return Shrinker(c, bounds, still_kills, max_tries).run();
}

}  // namespace hunt
