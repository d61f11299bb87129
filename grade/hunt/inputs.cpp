// The generator of a hunt: a splitmix64 sequence per (seed, index), drawn from only by the
// integer arithmetic below (no distribution of the standard library, whose outputs differ between
// implementations), so the same seed gives the same bytes everywhere. Each strategy is a row of
// the table: its name, why it finds faults, and the function that fills a case.
#include "inputs.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace hunt {

namespace {

constexpr int HIGH_ID = 32768;   // ids above it pass a 16-bit signed int
constexpr int FEW_QUERIES = 40;  // the usual number of queries of the strategies that fix them

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// splitmix64: a 64-bit state stepped by a constant, each output the state mixed.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    return mix(state_);
  }

  // Uniform in 0..k-1, k >= 1: the outputs below 2^64 mod k are rejected, so every value has the
  // same number of outputs that give it.
  std::uint64_t below(std::uint64_t k) {
    assert(k >= 1);
    const std::uint64_t reject = (0 - k) % k;
    std::uint64_t x = next();
    while (x < reject)
      x = next();
    return x % k;
  }

  // Uniform in lo..hi, lo <= hi.
  int between(int lo, int hi) {
    assert(lo <= hi);
    return lo + static_cast<int>(below(static_cast<std::uint64_t>(hi - lo) + 1));
  }

  // True num times in den.
  bool chance(int num, int den) {
    return below(static_cast<std::uint64_t>(den)) < static_cast<std::uint64_t>(num);
  }

 private:
  std::uint64_t state_;
};

template <class T>
void shuffle_from(Rng& r, std::vector<T>& v, std::size_t first) {
  for (std::size_t i = v.size(); i > first + 1; --i)
    std::swap(v[i - 1], v[first + static_cast<std::size_t>(r.below(i - first))]);
}

// Positions: half of them up to 8, most of the rest up to 60 or 1500, one in twenty up to the cap.
int draw_length(Rng& r, const HuntBounds& b) {
  const int roll = r.between(1, 20);
  const int hi = roll <= 10 ? 8 : roll <= 16 ? 60 : roll <= 19 ? 1500 : b.n;
  return r.between(1, std::min(hi, b.n));
}

// Queries: mostly few, now and then up to the cap; lo is 0 or 1, and b.q at least 1.
int draw_query_count(Rng& r, int lo, const HuntBounds& b) {
  const int roll = r.between(1, 20);
  const int hi = roll <= 10 ? 8 : roll <= 16 ? FEW_QUERIES : roll <= 19 ? 800 : b.q;
  return r.between(lo, std::max(lo, std::min(hi, b.q)));
}

enum class Texts { mixed, full_length, case_twins, descending };

// The letters of each word drawn in that style: all b.letters, or 1 to b.letters.
int draw_letters(Rng& r, Texts style, const HuntBounds& b) {
  return style == Texts::full_length ? b.letters : r.between(1, b.letters);
}

// The most words that style can draw distinct within b: words of exactly b.letters letters are
// 52^letters, fewer than those of up to b.letters.
int word_room(Texts style, const HuntBounds& b) {
  if (style != Texts::full_length || b.letters > 2) return b.m;
  return std::min(b.m, b.letters == 1 ? 52 : 52 * 52);
}

// Words: mostly fewer than positions, so that counts pass 1; one time in four a few more, words
// that never occur.
int draw_word_count(Rng& r, int n, int room) {
  const int hi = r.chance(1, 4) ? n + 5 : std::max(1, n / r.between(1, 8));
  return r.between(1, std::min(hi, room));
}

char letter(int k) {
  return static_cast<char>(k < 26 ? 'a' + k : 'A' + (k - 26));
}

std::string draw_word(Rng& r, int length) {
  std::string w;
  for (int i = 0; i < length; ++i)
    w += letter(r.between(0, 51));
  return w;
}

// words[1..m], distinct: drawn again on a repeat. Needs m <= word_room(style, b), so that the
// draws end; near that room they end as a collector's do, in O(room log room) draws.
std::vector<std::string> draw_words(Rng& r, int m, Texts style, const HuntBounds& b) {
  assert(m <= word_room(style, b));
  std::vector<std::string> words(1);
  std::unordered_set<std::string> seen;
  while (static_cast<int>(words.size()) <= m) {
    const std::string w = draw_word(r, draw_letters(r, style, b));
    if (seen.count(w)) continue;
    if (style == Texts::case_twins && static_cast<int>(words.size()) < m) {
      std::string twin = w;
      twin[0] = static_cast<char>(twin[0] ^ 0x20);  // the other case of the same letter
      if (seen.count(twin)) continue;
      seen.insert(twin);
      words.push_back(std::move(twin));
    }
    seen.insert(w);
    words.push_back(w);
  }
  if (style == Texts::case_twins) shuffle_from(r, words, 1);
  if (style == Texts::descending) std::sort(words.begin() + 1, words.end(), std::greater<>());
  return words;
}

// Sizes c, n positions, m words and q queries, each array with its dummy element 0. Its callers
// draw the sizes one statement at a time: the order in which a call's arguments are evaluated is
// the compiler's, and the draws' order must not be.
// While an input's size alone is asked for (draw_size), size_case ends the drawing by throwing
// the sizes: every strategy sizes its case before it fills it, so the size costs the few draws
// before it, not the content.
struct SizeDrawn {
  long size;
};
thread_local bool size_only = false;

void size_case(Case& c, int n, int m, int q) {
  if (size_only) throw SizeDrawn{static_cast<long>(n) + m + q};
  c.n = n;
  c.m = m;
  c.q = q;
  c.a.assign(static_cast<std::size_t>(n) + 1, 0);
  c.queries.assign(static_cast<std::size_t>(q) + 1, {0, 0});
  c.eol = Eol::lf;
}

// Ids uniform in lo..hi at every position.
void fill_uniform(Rng& r, Case& c, int lo, int hi) {
  for (int i = 1; i <= c.n; ++i)
    c.a[static_cast<std::size_t>(i)] = r.between(lo, hi);
}

// Ids skewed toward the small ones: a few frequent words and a tail of rare ones.
void fill_skewed(Rng& r, Case& c) {
  for (int i = 1; i <= c.n; ++i)
    c.a[static_cast<std::size_t>(i)] = r.between(1, r.between(1, c.m));
}

std::pair<int, int> random_window(Rng& r, int n) {
  const int x = r.between(1, n), y = r.between(1, n);
  return {std::min(x, y), std::max(x, y)};
}

void random_queries(Rng& r, Case& c) {
  for (int i = 1; i <= c.q; ++i)
    c.queries[static_cast<std::size_t>(i)] = random_window(r, c.n);
}

// A general case: sizes drawn, words mixed, ids uniform or skewed, random windows.
void draw_plain(Rng& r, Case& c, const HuntBounds& b, int min_queries, Texts texts) {
  const int n = draw_length(r, b);
  const int m = draw_word_count(r, n, word_room(texts, b));
  size_case(c, n, m, draw_query_count(r, min_queries, b));
  c.words = draw_words(r, c.m, texts, b);
  if (r.chance(1, 2))
    fill_uniform(r, c, 1, c.m);
  else
    fill_skewed(r, c);
  random_queries(r, c);
}

void one_position(Rng& r, Case& c, const HuntBounds& b) {
  const int m = r.between(1, std::min(3, b.m));
  size_case(c, 1, m, r.between(0, 1));
  c.words = draw_words(r, c.m, Texts::mixed, b);
  c.a[1] = r.between(1, c.m);
  if (c.q == 1) c.queries[1] = {1, 1};
}

void tiny(Rng& r, Case& c, const HuntBounds& b) {
  const int n = r.between(1, std::min(4, b.n)), m = r.between(1, std::min(4, b.m));
  size_case(c, n, m, r.between(0, std::min(4, b.q)));
  c.words = draw_words(r, c.m, Texts::mixed, b);
  fill_uniform(r, c, 1, c.m);
  random_queries(r, c);
}

void no_queries(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 0, Texts::mixed);
  c.q = 0;
  c.queries.resize(1);
}

void ids_up_to_m(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 1, Texts::mixed);
  const int at = r.between(1, c.n);
  c.a[static_cast<std::size_t>(at)] = c.m;
  // One window holds it, so that its count is read too.
  c.queries[static_cast<std::size_t>(r.between(1, c.q))] = {r.between(1, at), r.between(at, c.n)};
}

void high_ids(Rng& r, Case& c, const HuntBounds& b) {
  const int n = draw_length(r, b);
  // m past 32768 when the bounds allow it, else m at the bound and the upper half of the ids
  // standing in for the high ones.
  const int m = b.m > HIGH_ID ? r.between(HIGH_ID + 1, b.m) : b.m;
  const int high = m > HIGH_ID ? HIGH_ID : m / 2;  // the ids above it are the high ones
  size_case(c, n, m, draw_query_count(r, 1, b));
  c.words = draw_words(r, c.m, Texts::mixed, b);
  // Three in four positions high, a few of them the same ids so that counts pass 1.
  const int pool = r.between(1, std::min(8, c.m - high));
  const int base = r.between(high + 1, c.m - pool + 1);
  for (int i = 1; i <= n; ++i) {
    const int roll = r.between(1, 4);
    c.a[static_cast<std::size_t>(i)] = roll == 1   ? r.between(1, c.m)
                                       : roll == 2 ? r.between(high + 1, c.m)
                                                   : base + r.between(0, pool - 1);
  }
  c.a[static_cast<std::size_t>(r.between(1, n))] = c.m;
  random_queries(r, c);
}

void end_at_n(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 1, Texts::mixed);
  for (int i = 1; i <= c.q; ++i)
    c.queries[static_cast<std::size_t>(i)] = {r.between(1, c.n), c.n};
}

void start_at_1(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 1, Texts::mixed);
  for (int i = 1; i <= c.q; ++i)
    c.queries[static_cast<std::size_t>(i)] = {1, r.between(1, c.n)};
}

void whole_range(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 1, Texts::mixed);
  c.q = std::min(c.q, FEW_QUERIES);  // every window the longest: keep the recount short
  c.queries.assign(static_cast<std::size_t>(c.q) + 1, {1, c.n});
  c.queries[0] = {0, 0};
}

void point_windows(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 1, Texts::mixed);
  for (int i = 1; i <= c.q; ++i) {
    const int l = r.between(1, c.n);
    c.queries[static_cast<std::size_t>(i)] = {l, std::min(c.n, l + r.between(0, 1))};
  }
}

void all_tied(Rng& r, Case& c, const HuntBounds& b) {
  const int size = draw_length(r, b);
  const int words = r.between(1, std::min({size, 12, b.m}));
  const int each = r.between(1, std::max(1, size / words));
  size_case(c, words * each, words, draw_query_count(r, 1, b));
  c.words = draw_words(r, words, Texts::mixed, b);
  for (int i = 1; i <= c.n; ++i)
    c.a[static_cast<std::size_t>(i)] = (i - 1) % words + 1;
  shuffle_from(r, c.a, 1);
  random_queries(r, c);
  c.queries[1] = {1, c.n};  // where every word is tied
}

void one_word(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 1, Texts::mixed);
  const int id = r.between(1, c.m);
  for (int i = 1; i <= c.n; ++i)
    c.a[static_cast<std::size_t>(i)] = id;
}

void long_words(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 1, Texts::full_length);
}

void few_words(Rng& r, Case& c, const HuntBounds& b) {
  const int n = draw_length(r, b);
  const int m = r.between(1, std::min(2, b.m));
  size_case(c, n, m, draw_query_count(r, 1, b));
  c.words = draw_words(r, c.m, Texts::mixed, b);
  fill_uniform(r, c, 1, c.m);
  random_queries(r, c);
}

void case_twins(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 1, Texts::case_twins);
}

void descending_texts(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 1, Texts::descending);
  fill_uniform(r, c, 1, std::min(c.m, r.between(2, 5)));  // few words, so ties are common
}

void cycles(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 1, Texts::mixed);
  const int period = r.between(1, std::min(c.m, 5));
  for (int i = 1; i <= c.n; ++i)
    c.a[static_cast<std::size_t>(i)] = (i - 1) % period + 1;
  // Windows of whole periods, where every word of the period ties.
  for (int i = 1; i <= c.q; ++i) {
    const int l = r.between(1, c.n);
    const int periods = (c.n - l + 1) / period;
    c.queries[static_cast<std::size_t>(i)] =
        periods == 0 ? random_window(r, c.n) : std::pair<int, int>{l, l + r.between(1, periods) * period - 1};
  }
}

void random_mix(Rng& r, Case& c, const HuntBounds& b) {
  draw_plain(r, c, b, 0, r.chance(1, 4) ? Texts::full_length : Texts::mixed);
}

void bounds(Rng& r, Case& c, const HuntBounds& b) {
  size_case(c, b.n, b.m, b.q);
  c.words = draw_words(r, c.m, Texts::mixed, b);
  fill_uniform(r, c, 1, c.m);
  random_queries(r, c);
  // The windows at the edges, as many as there are queries.
  const std::pair<int, int> edges[] = {{1, c.n}, {1, 1}, {c.n, c.n}};
  for (int i = 1; i <= std::min(c.q, 3); ++i)
    c.queries[static_cast<std::size_t>(i)] = edges[i - 1];
}

struct Strategy {
  const char* name;
  const char* reason;
  void (*draw)(Rng&, Case&, const HuntBounds& b);
};

const Strategy STRATEGIES[] = {
    {"one position", "the smallest cases: n = 1 with no query or the one query (1, 1)", one_position},
    {"tiny", "every small shape: windows of one position, words never used, a few queries", tiny},
    {"no queries", "q = 0: an empty answer file, and no query to read", no_queries},
    {"ids up to m", "id m itself in a window: an array of m counts is one short", ids_up_to_m},
    {"ids above 32768", "ids past a 16-bit counter or index, and m near its limit", high_ids},
    {"end at n", "every window ends at n: a read past the last position, a sentinel at n + 1", end_at_n},
    {"start at 1", "every window starts at 1: a prefix taken at 0, a 0-based array", start_at_1},
    {"whole range", "every window is 1..n, the longest, the same query again and again", whole_range},
    {"point windows", "windows of one or two positions, where every word in them ties", point_windows},
    {"all tied", "every word the same count: the longest answer line, all ids in order", all_tied},
    {"one word", "one word everywhere: the count is the window's length, the other words unused", one_word},
    {"long words", "words of the full 10 letters: a buffer of 10 leaves no room for its end", long_words},
    {"few words", "m = 1 or 2: ties of two, a word that never occurs", few_words},
    {"case twins", "words that differ only in case, told apart only by an exact comparison", case_twins},
    {"descending texts", "words in descending text order: ties listed by id, not by text", descending_texts},
    {"cycles", "a periodic array and windows of whole periods: many words tied at once", cycles},
    {"random", "sizes, words and windows drawn with no plan", random_mix},
    {"bounds", "n, m and q at the bounds: the arrays' sizes, the time on the largest", bounds},
};

constexpr int COUNT = static_cast<int>(sizeof STRATEGIES / sizeof STRATEGIES[0]);

// Appends v in decimal.
void put(std::string& out, int v) {
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

}  // namespace

int strategy_count() {
  return COUNT;
}

const char* strategy_name(int strategy) {
  assert(0 <= strategy && strategy < COUNT);
  return STRATEGIES[strategy].name;
}

const char* strategy_reason(int strategy) {
  assert(0 <= strategy && strategy < COUNT);
  return STRATEGIES[strategy].reason;
}

Input draw_input(std::uint64_t seed, int index, const HuntBounds& b) {
  assert(index >= 0 && valid_bounds(b));
  Rng r(mix(seed) ^ mix(0x51afd7ed558ccd00ULL + static_cast<std::uint64_t>(index)));
  const Strategy& s = STRATEGIES[index % COUNT];
  Input in{Case{}, s.name};
  s.draw(r, in.c, b);
  assert(within(in.c, b));
  return in;
}

long draw_size(std::uint64_t seed, int index, const HuntBounds& b) {
  assert(index >= 0 && valid_bounds(b));
  Rng r(mix(seed) ^ mix(0x51afd7ed558ccd00ULL + static_cast<std::uint64_t>(index)));
  Case c;
  size_only = true;
  try {
    STRATEGIES[index % COUNT].draw(r, c, b);
  } catch (const SizeDrawn& d) {
    size_only = false;
    return d.size;
  }
  size_only = false;
  assert(false && "a strategy that does not size its case");
  return 0;
}

bool valid_case(const Case& c) {
  if (c.n < 1 || c.n > LIMIT_N || c.m < 1 || c.m > LIMIT_M || c.q < 0 || c.q > LIMIT_Q) return false;
  if (c.a.size() != static_cast<std::size_t>(c.n) + 1 ||
      c.words.size() != static_cast<std::size_t>(c.m) + 1 ||
      c.queries.size() != static_cast<std::size_t>(c.q) + 1)
    return false;
  for (int i = 1; i <= c.n; ++i) {
    const int v = c.a[static_cast<std::size_t>(i)];
    if (v < 1 || v > c.m) return false;
  }
  std::unordered_set<std::string> seen;
  for (int w = 1; w <= c.m; ++w) {
    const std::string& t = c.words[static_cast<std::size_t>(w)];
    if (t.empty() || t.size() > static_cast<std::size_t>(WORD_LETTERS)) return false;
    for (const char ch : t)
      if (!(('a' <= ch && ch <= 'z') || ('A' <= ch && ch <= 'Z'))) return false;
    if (!seen.insert(t).second) return false;
  }
  for (int i = 1; i <= c.q; ++i) {
    const auto [l, r] = c.queries[static_cast<std::size_t>(i)];
    if (l < 1 || l > r || r > c.n) return false;
  }
  return true;
}

std::string input_text(const Case& c) {
  assert(valid_case(c));
  std::string out;
  out.reserve(static_cast<std::size_t>(c.n) * 7 + static_cast<std::size_t>(c.m) * 11 +
              static_cast<std::size_t>(c.q) * 14 + 32);
  put(out, c.n);
  out += ' ';
  put(out, c.m);
  out += ' ';
  put(out, c.q);
  out += '\n';
  for (int i = 1; i <= c.n; ++i) {
    if (i > 1) out += ' ';
    put(out, c.a[static_cast<std::size_t>(i)]);
  }
  out += '\n';
  for (int w = 1; w <= c.m; ++w) {
    out += c.words[static_cast<std::size_t>(w)];
    out += '\n';
  }
  for (int i = 1; i <= c.q; ++i) {
    put(out, c.queries[static_cast<std::size_t>(i)].first);
    out += ' ';
    put(out, c.queries[static_cast<std::size_t>(i)].second);
    out += '\n';
  }
  return out;
}

std::string answer_text(const Case& c) {
  assert(valid_case(c));
  std::string out;
  std::vector<int> scratch;
  for (int i = 1; i <= c.q; ++i) {
    const auto [l, r] = c.queries[static_cast<std::size_t>(i)];
    const auto [best, tied] = recount(c, l, r, scratch);
    put(out, best);
    for (const int w : tied) {
      out += ' ';
      out += c.words[static_cast<std::size_t>(w)];
    }
    out += '\n';
  }
  return out;
}

}  // namespace hunt
