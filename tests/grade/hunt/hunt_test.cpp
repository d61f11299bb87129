// The hunt's inputs and its shrinker: every drawn input read back by verify's strict reader with
// its answer file, the recount against the generator's own answering (the frequency tree) on the
// same cases, the bytes fixed by the seed, each strategy's own property, and shrunk cases that
// still kill, are valid and as small as the predicate allows, exhaustively on tiny cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "answers.h"
#include "case_state.h"
#include "check_case.h"
#include "inputs.h"
#include "out_file.h"
#include "shrink.h"
#include "support.h"

namespace {

using hunt::Input;

constexpr int SMALL_N = 2000;  // the cap of most tests' hunts, so that their recounts stay short

// The problem's bounds with n at most max_n.
hunt::HuntBounds up_to_n(int max_n) {
  hunt::HuntBounds b;
  b.n = max_n;
  return b;
}

std::size_t at(int i) {
  return static_cast<std::size_t>(i);
}

// Index `round` of the hunt drawn by strategy s.
int index_of(int strategy, int round) {
  return round * hunt::strategy_count() + strategy;
}

void expect_same_case(const Case& want, const Case& got, const std::string& where) {
  EXPECT_EQ(got.n, want.n) << where;
  EXPECT_EQ(got.m, want.m) << where;
  EXPECT_EQ(got.q, want.q) << where;
  EXPECT_EQ(got.a, want.a) << where;
  EXPECT_EQ(got.words, want.words) << where;
  EXPECT_EQ(got.queries, want.queries) << where;
  EXPECT_EQ(got.eol, want.eol) << where;
}

// c written as an input file and read back strictly (throws Problem when the reader refuses it).
Case read_back(const Case& c, const std::string& dir) {
  const std::string path = dir + "/hunt.in";
  write_file(path, hunt::input_text(c));
  return read_input(path, "hunt.in");
}

// The recount's answer to query i; its counts (all 0 between calls) kept for the next call, as m
// of them are set up each time they are made.
std::pair<int, std::vector<int>> answer(const Case& c, int i) {
  static std::vector<int> scratch;
  return recount(c, c.queries[at(i)].first, c.queries[at(i)].second, scratch);
}

int count_of(const Case& c, int id) {
  return static_cast<int>(std::count(c.a.begin() + 1, c.a.end(), id));
}

std::string where(std::uint64_t seed, int index, const char* strategy) {
  return "seed " + std::to_string(seed) + ", index " + std::to_string(index) + " (" + strategy + ")";
}

}  // namespace

TEST(HuntInputs, ReadBackStrictlyWithTheirAnswers) {
  TempDir dir;
  const std::string in = dir.path + "/hunt.in", out = dir.path + "/hunt.out";
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    for (int index = 0; index < 12 * hunt::strategy_count(); ++index) {
      const Input h = hunt::draw_input(seed, index, up_to_n(SMALL_N));
      const std::string at_input = where(seed, index, h.strategy);
      ASSERT_TRUE(hunt::valid_case(h.c)) << at_input;
      const std::string text = hunt::input_text(h.c);
      write_file(in, text);
      write_file(out, hunt::answer_text(h.c));
      const Problem p = verify_pair(in, "hunt.in", out, "hunt.out");
      ASSERT_EQ(p.status, 0) << at_input << ": " << p.text;
      const Case back = read_input(in, "hunt.in");
      expect_same_case(h.c, back, at_input);
      EXPECT_EQ(hunt::input_text(back), text) << at_input;
      EXPECT_LE(h.c.n, SMALL_N) << at_input;
    }
  }
}

TEST(HuntInputs, TheLargestReachTheLimitsAndReadBack) {
  // Within the problem's bounds and within the reader's capacities, the bounds' strategy fills
  // every size to the bound, and the high ids' one reaches past 32768; both are read back (their
  // recount, a few seconds, is left out).
  TempDir dir;
  for (const hunt::HuntBounds& b : {hunt::HuntBounds{}, hunt::reader_bounds()})
    for (int s = 0; s < hunt::strategy_count(); ++s) {
      const std::string name = hunt::strategy_name(s);
      if (name != "bounds" && name != "ids above 32768") continue;
      const Input h = hunt::draw_input(3, index_of(s, 1), b);
      if (name == "bounds") {
        EXPECT_EQ(h.c.n, b.n);
        EXPECT_EQ(h.c.m, b.m);
        EXPECT_EQ(h.c.q, b.q);
      }
      expect_same_case(h.c, read_back(h.c, dir.path), name);
    }
}

TEST(HuntInputs, RecountAgreesWithTheGeneratorsAnswering) {
  // The generator's answering (a frequency tree walked in block order) on the very cases of the
  // hunt: its counts and tied ids against the recount's, and for a part of them its answer file
  // byte for byte against answer_text.
  const auto state = std::make_unique<CaseState>();
  TempDir dir;
  const auto out = std::make_unique<OutFile>();
  int files = 0;
  for (std::uint64_t seed = 11; seed <= 16; ++seed) {
    for (int index = 0; index < 8 * hunt::strategy_count(); ++index) {
      const Input h = hunt::draw_input(seed, index, up_to_n(3000));
      const Case& c = h.c;
      const std::string at_input = where(seed, index, h.strategy);
      state->reset(c.n, c.m, c.q);
      std::copy(c.a.begin() + 1, c.a.end(), state->word_at + 1);
      std::copy(c.words.begin() + 1, c.words.end(), state->word_text + 1);
      for (int i = 1; i <= c.q; ++i)
        state->set_query(i, c.queries[at(i)].first, c.queries[at(i)].second);
      answer_queries(*state, StopToken());
      for (int i = 1; i <= c.q; ++i) {
        const auto [best, tied] = answer(c, i);
        ASSERT_EQ(state->answer_count[i], best) << at_input << ", query " << i;
        ASSERT_EQ(state->answer_words[i], tied) << at_input << ", query " << i;
      }
      if (index >= hunt::strategy_count()) continue;
      ASSERT_TRUE(out->open(dir.path, "hunt.out"));
      write_answers(*state, *out);
      ASSERT_TRUE(out->close());
      ASSERT_EQ(read_file(dir.path + "/hunt.out"), hunt::answer_text(c)) << at_input;
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}

TEST(HuntInputs, TheSeedFixesTheBytes) {
  // The same seed and index give the same bytes; other seeds, or other indices, other bytes (all
  // but a few tiny ones). The digest ties the sequence to this code on every platform and standard
  // library: it changes only when a strategy is changed on purpose.
  std::string hunt_of_7;
  for (int index = 0; index < 3 * hunt::strategy_count(); ++index) {
    const std::string text = hunt::input_text(hunt::draw_input(7, index, up_to_n(300)).c);
    EXPECT_EQ(hunt::input_text(hunt::draw_input(7, index, up_to_n(300)).c), text) << index;
    hunt_of_7 += text;
  }
  EXPECT_EQ(sha256_hex(hunt_of_7), "d3a08b49ccc0ef2a0399c454c9e714e67820d102c62b7a2c3e3847dc146b01ef");

  const int rounds = 6 * hunt::strategy_count();
  int same_seeds = 0, same_indices = 0;
  for (int index = 0; index < rounds; ++index) {
    const std::string text = hunt::input_text(hunt::draw_input(21, index, up_to_n(SMALL_N)).c);
    same_seeds += text == hunt::input_text(hunt::draw_input(22, index, up_to_n(SMALL_N)).c);
    same_indices +=
        text == hunt::input_text(hunt::draw_input(21, index + hunt::strategy_count(), up_to_n(SMALL_N)).c);
  }
  EXPECT_LE(same_seeds, rounds / 20);
  EXPECT_LE(same_indices, rounds / 20);
}

TEST(HuntInputs, EachStrategyDrawsWhatItsNameSays) {
  struct Row {
    const char* strategy;
    std::function<bool(const Case&)> holds;
  };
  const auto any_query = [](const Case& c, auto pred) {
    return std::any_of(c.queries.begin() + 1, c.queries.end(), pred);
  };
  const auto every_query = [](const Case& c, auto pred) {
    return c.q >= 1 && std::all_of(c.queries.begin() + 1, c.queries.end(), pred);
  };
  const Row rows[] = {
      {"one position", [](const Case& c) { return c.n == 1 && c.q <= 1; }},
      {"tiny", [](const Case& c) { return c.n <= 4 && c.m <= 4 && c.q <= 4; }},
      {"no queries", [](const Case& c) { return c.q == 0; }},
      {"ids up to m",
       [&](const Case& c) {
         return any_query(c, [&](auto w) {
           return std::find(c.a.begin() + w.first, c.a.begin() + w.second + 1, c.m) !=
                  c.a.begin() + w.second + 1;
         });
       }},
      {"ids above 32768",
       [](const Case& c) { return c.m > 32768 && *std::max_element(c.a.begin(), c.a.end()) > 32768; }},
      {"end at n", [&](const Case& c) { return every_query(c, [&](auto w) { return w.second == c.n; }); }},
      {"start at 1", [&](const Case& c) { return every_query(c, [](auto w) { return w.first == 1; }); }},
      {"whole range",
       [&](const Case& c) {
         return every_query(c, [&](auto w) { return w == std::pair<int, int>{1, c.n}; });
       }},
      {"point windows",
       [&](const Case& c) { return every_query(c, [](auto w) { return w.second - w.first <= 1; }); }},
      {"all tied",
       [](const Case& c) {
         for (int w = 1; w <= c.m; ++w)
           if (count_of(c, w) != count_of(c, 1)) return false;
         return c.q >= 1 && answer(c, 1).second.size() == static_cast<std::size_t>(c.m);
       }},
      {"one word", [](const Case& c) { return count_of(c, c.a[1]) == c.n; }},
      {"long words",
       [](const Case& c) {
         return std::all_of(c.words.begin() + 1, c.words.end(),
                            [](const std::string& w) { return w.size() == 10; });
       }},
      {"few words", [](const Case& c) { return c.m <= 2; }},
      {"case twins",
       [](const Case& c) {
         std::map<std::string, int> folded;
         for (int w = 1; w <= c.m; ++w) {
           std::string t = c.words[at(w)];
           for (char& ch : t)
             ch = static_cast<char>(ch | 0x20);
           ++folded[t];
         }
         return c.m < 2 || std::any_of(folded.begin(), folded.end(), [](auto& f) { return f.second == 2; });
       }},
      {"descending texts",
       [](const Case& c) { return std::is_sorted(c.words.begin() + 1, c.words.end(), std::greater<>()); }},
      {"cycles",
       [](const Case& c) {
         const int period = *std::max_element(c.a.begin() + 1, c.a.end());
         for (int i = 1; i <= c.n; ++i)
           if (c.a[at(i)] != (i - 1) % period + 1) return false;
         return true;
       }},
      {"random", [](const Case&) { return true; }},
      {"bounds",
       [](const Case& c) { return c.n == SMALL_N && c.m == hunt::PROBLEM_M && c.q == hunt::PROBLEM_Q; }},
  };
  std::set<std::string> names;
  for (int s = 0; s < hunt::strategy_count(); ++s) {
    names.insert(hunt::strategy_name(s));
    EXPECT_NE(std::string(hunt::strategy_reason(s)), "") << hunt::strategy_name(s);
  }
  EXPECT_EQ(names.size(), std::size(rows)) << "a strategy without a row, or a name twice";
  for (const Row& row : rows)
    EXPECT_EQ(names.count(row.strategy), 1u) << row.strategy << " is no strategy";
  for (int s = 0; s < hunt::strategy_count(); ++s) {
    const Row* row = nullptr;
    for (const Row& r : rows)
      if (hunt::strategy_name(s) == std::string(r.strategy)) row = &r;
    ASSERT_NE(row, nullptr) << hunt::strategy_name(s);
    for (std::uint64_t seed = 1; seed <= 6; ++seed)
      for (int round = 0; round < 5; ++round) {
        const Input h = hunt::draw_input(seed, index_of(s, round), up_to_n(SMALL_N));
        EXPECT_EQ(std::string(h.strategy), row->strategy);
        EXPECT_TRUE(row->holds(h.c)) << where(seed, index_of(s, round), h.strategy);
      }
  }
}

TEST(HuntInputs, AHuntReachesEveryEdge) {
  // Over a few hundred inputs of small hunts, each edge of the format occurs at least once.
  std::map<std::string, bool> seen = {
      {"n = 1, q = 0", false},
      {"n = 1, q = 1", false},
      {"m = 1", false},
      {"m = 2", false},
      {"id m used", false},
      {"id above 32768", false},
      {"a 10-letter word", false},
      {"a 1-letter word", false},
      {"a query ending at n", false},
      {"a query from 1", false},
      {"the whole range", false},
      {"3 or more words tied", false},
      {"n = max_n", false},
      {"q = the bound", false},
      {"m > n", false},
  };
  for (std::uint64_t seed = 1; seed <= 3; ++seed)
    for (int index = 0; index < 8 * hunt::strategy_count(); ++index) {
      const Case c = hunt::draw_input(seed, index, up_to_n(SMALL_N)).c;
      seen["n = 1, q = 0"] |= c.n == 1 && c.q == 0;
      seen["n = 1, q = 1"] |= c.n == 1 && c.q == 1;
      seen["m = 1"] |= c.m == 1;
      seen["m = 2"] |= c.m == 2;
      seen["id m used"] |= count_of(c, c.m) > 0;
      seen["id above 32768"] |= *std::max_element(c.a.begin(), c.a.end()) > 32768;
      for (int w = 1; w <= c.m; ++w) {
        seen["a 10-letter word"] |= c.words[at(w)].size() == 10;
        seen["a 1-letter word"] |= c.words[at(w)].size() == 1;
      }
      for (int i = 1; i <= c.q; ++i) {
        const auto [l, r] = c.queries[at(i)];
        seen["a query ending at n"] |= r == c.n;
        seen["a query from 1"] |= l == 1;
        seen["the whole range"] |= l == 1 && r == c.n;
        if (c.q <= 200) seen["3 or more words tied"] |= answer(c, i).second.size() >= 3;
      }
      seen["n = max_n"] |= c.n == SMALL_N;
      seen["q = the bound"] |= c.q == hunt::PROBLEM_Q;
      seen["m > n"] |= c.m > c.n;
    }
  for (const auto& [edge, found] : seen)
    EXPECT_TRUE(found) << edge;
}

namespace {

// The answers of c as (count, tied ids) per query.
std::vector<std::pair<int, std::vector<int>>> answers_of(const Case& c) {
  std::vector<std::pair<int, std::vector<int>>> out;
  for (int i = 1; i <= c.q; ++i)
    out.push_back(answer(c, i));
  return out;
}

// A faulty answerer: ties listed in the order of their texts instead of their ids.
std::string answers_by_text(const Case& c) {
  std::string out;
  for (int i = 1; i <= c.q; ++i) {
    const auto [best, tied] = answer(c, i);
    std::vector<std::string> texts;
    for (const int w : tied)
      texts.push_back(c.words[at(w)]);
    std::sort(texts.begin(), texts.end());
    out += std::to_string(best);
    for (const std::string& t : texts)
      out += " " + t;
    out += "\n";
  }
  return out;
}

// A faulty answerer: counts kept in 16-bit signed cells indexed by id, so the ids above 32767 wrap
// onto others (as a short index would).
std::string answers_with_short_ids(const Case& c) {
  Case wrapped = c;
  for (int i = 1; i <= c.n; ++i) {
    const int v = static_cast<std::int16_t>(c.a[at(i)]);
    wrapped.a[at(i)] = v >= 1 ? v : 1;
  }
  std::string out;
  for (int i = 1; i <= c.q; ++i) {
    const auto [best, tied] = answer(wrapped, i);
    out += std::to_string(best);
    for (const int w : tied)
      out += " " + c.words[at(w)];
    out += "\n";
  }
  return out;
}

struct ShrinkRow {
  const char* what;
  std::function<bool(const Case&)> kills;
  // Bounds the shrunk case must reach: the sizes, and the sum of its windows' lengths. Each is the
  // least a case that kills can have, but for the n of a case a greedy cut cannot reach (below).
  int n, m, q, covered;
};

const std::vector<ShrinkRow>& shrink_rows() {
  static const std::vector<ShrinkRow> rows = {
      {"some word id above 32768",
       [](const Case& c) { return *std::max_element(c.a.begin(), c.a.end()) > 32768; }, 1, 32769, 0, 0},
      {"some query ends at n",
       [](const Case& c) {
         return std::any_of(c.queries.begin() + 1, c.queries.end(), [&](auto w) { return w.second == c.n; });
       },
       1, 1, 1, 1},
      {"some answer has 3 tied words",
       [](const Case& c) {
         for (const auto& a : answers_of(c))
           if (a.second.size() == 3) return true;
         return false;
       },
       3, 3, 1, 3},
      {"some answer counts 3 of a word, among other words",
       [](const Case& c) {
         for (int i = 1; i <= c.q; ++i) {
           const auto [l, r] = c.queries[at(i)];
           if (answer(c, i).first == 3 && r - l + 1 > 3) return true;
         }
         return false;
       },
       4, 2, 1, 4},
      {"some answer counts 3 and another ties 2 words",
       [](const Case& c) {
         bool three = false, tie = false;
         for (const auto& a : answers_of(c)) {
           three = three || a.first == 3;
           tie = tie || a.second.size() == 2;
         }
         return three && tie;
       },
       // From 2 1 2 2 2 with windows 1..2 and 3..5 no single cut leads to the 1 2 2 2 of 1..2 and 2..4;
       // from one window that holds both, the least is its 3 + 3 positions (no cut makes two windows).
       6, 2, 2, 6},
      {"ties listed by text", [](const Case& c) { return answers_by_text(c) != hunt::answer_text(c); }, 2, 2,
       1, 2},
      {"ids kept in 16 bits", [](const Case& c) { return answers_with_short_ids(c) != hunt::answer_text(c); },
       1, 32768, 1, 1},
      {"a used word of 10 letters",
       [](const Case& c) {
         for (int i = 1; i <= c.n; ++i)
           if (c.words[at(c.a[at(i)])].size() == 10) return true;
         return false;
       },
       1, 1, 0, 0},
  };
  return rows;
}

// The first input of seed's hunt, from index `from` on (and within a few rounds of every
// strategy), for which kills holds; none when the hunt has none there.
std::optional<Case> first_killing(std::uint64_t seed, int from,
                                  const std::function<bool(const Case&)>& kills) {
  for (int index = from; index < from + 20 * hunt::strategy_count(); ++index) {
    Input h = hunt::draw_input(seed, index, up_to_n(600));
    if (h.c.q <= 400 && kills(h.c)) return std::move(h.c);
  }
  return std::nullopt;
}

}  // namespace

TEST(HuntShrink, KillingCasesShrinkToTheSmallestThatKill) {
  TempDir dir;
  for (const ShrinkRow& row : shrink_rows())
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      const std::optional<Case> found = first_killing(seed, static_cast<int>(seed) * 5, row.kills);
      ASSERT_TRUE(found) << row.what << ", seed " << seed;
      const Case& start = *found;
      int calls = 0;
      const Case small = hunt::shrink(
          start, hunt::reader_bounds(),
          [&](const Case& c) {
            ++calls;
            EXPECT_TRUE(hunt::valid_case(c)) << row.what;
            return row.kills(c);
          },
          4000);
      const std::string at_row = std::string(row.what) + ", seed " + std::to_string(seed) +
                                 ", from n = " + std::to_string(start.n) +
                                 ", m = " + std::to_string(start.m) + ", q = " + std::to_string(start.q);
      EXPECT_LE(calls, 4000) << at_row;
      ASSERT_TRUE(hunt::valid_case(small)) << at_row;
      EXPECT_TRUE(row.kills(small)) << at_row;
      expect_same_case(small, read_back(small, dir.path), at_row);
      EXPECT_LE(small.n, row.n) << at_row << "\n" << hunt::input_text(small);
      EXPECT_LE(small.m, row.m) << at_row;
      EXPECT_LE(small.q, row.q) << at_row;
      int covered = 0;
      for (int i = 1; i <= small.q; ++i)
        covered += small.queries[at(i)].second - small.queries[at(i)].first + 1;
      EXPECT_LE(covered, row.covered) << at_row;
      // No word's text can be shorter (but for a predicate on the length): the used ones one letter
      // each, and all of them together the least length m distinct texts can have.
      if (std::string(row.what) == "a used word of 10 letters") continue;
      std::size_t total = 0, least = 0;
      for (int w = 1; w <= small.m; ++w) {
        total += small.words[at(w)].size();
        if (count_of(small, w) > 0) {
          EXPECT_EQ(small.words[at(w)].size(), 1u) << at_row << ", word " << w;
        }
      }
      for (int left = small.m, length = 1, of_length = 52; left > 0; ++length, of_length *= 52) {
        least += static_cast<std::size_t>(std::min(left, of_length) * length);
        left -= std::min(left, of_length);
      }
      EXPECT_EQ(total, least) << at_row;
    }
}

TEST(HuntShrink, StopsWithinItsTries) {
  // However few the tries, the predicate is called no more often, and what comes back still kills
  // (with no tries at all, the case itself).
  const ShrinkRow& row = shrink_rows()[2];
  const std::optional<Case> found = first_killing(4, 0, row.kills);
  ASSERT_TRUE(found);
  const Case& start = *found;
  for (const int tries : {0, 1, 2, 7, 30, 100}) {
    int calls = 0;
    const Case small = hunt::shrink(
        start, hunt::reader_bounds(),
        [&](const Case& c) {
          ++calls;
          return row.kills(c);
        },
        tries);
    EXPECT_LE(calls, tries);
    EXPECT_TRUE(row.kills(small)) << tries;
    EXPECT_LE(small.n + small.q + small.m, start.n + start.q + start.m) << tries;
    if (tries == 0) expect_same_case(start, small, "no tries");
  }
}

TEST(HuntShrink, EveryTinyCaseEndsOneMinimal) {
  // Every case of n <= 3 positions, m <= 3 words (one unused at most) and q <= 2 queries, shrunk
  // under three predicates: the result kills, is valid, and no single query, position or unused
  // word can be dropped from it (the chunk passes end at chunks of one), no window lose a position
  // at either end, and no id be set to 1.
  const std::function<bool(const Case&)> predicates[] = {
      [](const Case& c) {
        for (const auto& a : answers_of(c))
          if (a.first >= 2) return true;
        return false;
      },
      [](const Case& c) {
        for (const auto& a : answers_of(c))
          if (a.second.size() >= 2) return true;
        return false;
      },
      [](const Case& c) {
        const auto answers = answers_of(c);
        return answers.size() >= 2 && answers.front() != answers.back();
      },
  };
  const auto all_windows = [](int n) {
    std::vector<std::pair<int, int>> windows;
    for (int l = 1; l <= n; ++l)
      for (int r = l; r <= n; ++r)
        windows.push_back({l, r});
    return windows;
  };
  int shrunk = 0;
  for (int n = 1; n <= 3; ++n)
    for (int m = 1; m <= 3; ++m) {
      int arrays = 1;
      for (int i = 0; i < n; ++i)
        arrays *= m;
      const auto windows = all_windows(n);
      const int w = static_cast<int>(windows.size());
      for (int code = 0; code < arrays; ++code)
        for (int q = 0; q <= 2; ++q)
          for (int pick = 0; pick < (q == 0 ? 1 : q == 1 ? w : w * w); ++pick) {
            Case c;
            c.n = n;
            c.m = m;
            c.q = q;
            c.eol = Eol::lf;
            c.a = {0};
            for (int i = 0, k = code; i < n; ++i, k /= m)
              c.a.push_back(k % m + 1);
            c.words = {"", "b", "a", "Cc"};
            c.words.resize(at(m) + 1);
            c.queries = {{0, 0}};
            if (q >= 1) c.queries.push_back(windows[at(pick % w)]);
            if (q >= 2) c.queries.push_back(windows[at(pick / w)]);
            for (const auto& kills : predicates) {
              if (!kills(c)) continue;
              const Case s = hunt::shrink(c, hunt::reader_bounds(), kills, 1000);
              ++shrunk;
              const std::string at_case = hunt::input_text(c);
              ASSERT_TRUE(hunt::valid_case(s)) << at_case;
              ASSERT_TRUE(kills(s)) << at_case;
              for (int i = 1; i <= s.q; ++i) {
                Case fewer = s;
                fewer.queries.erase(fewer.queries.begin() + i);
                --fewer.q;
                EXPECT_FALSE(kills(fewer)) << at_case << "query " << i << " could go";
              }
              for (int p = 1; p <= s.n && s.n > 1; ++p) {
                Case fewer = s;
                fewer.a.erase(fewer.a.begin() + p);
                --fewer.n;
                fewer.queries = {{0, 0}};
                for (int i = 1; i <= s.q; ++i) {
                  auto [l, r] = s.queries[at(i)];
                  if (l > p) --l;
                  if (r >= p) --r;
                  if (l <= r) fewer.queries.push_back({l, r});
                }
                fewer.q = static_cast<int>(fewer.queries.size()) - 1;
                EXPECT_FALSE(kills(fewer)) << at_case << "position " << p << " could go";
              }
              for (int i = 1; i <= s.q; ++i) {
                const auto [l, r] = s.queries[at(i)];
                if (l == r) continue;
                for (const std::pair<int, int>& cut : {std::pair<int, int>{l + 1, r}, {l, r - 1}}) {
                  Case narrower = s;
                  narrower.queries[at(i)] = cut;
                  EXPECT_FALSE(kills(narrower)) << at_case << "query " << i << " could be narrower";
                }
              }
              for (int id = 1; id <= s.m; ++id)
                EXPECT_GT(count_of(s, id), 0) << at_case << "word " << id << " is unused";
              for (int p = 1; p <= s.n; ++p) {
                if (s.a[at(p)] == 1) continue;
                Case lower = s;
                lower.a[at(p)] = 1;
                EXPECT_FALSE(kills(lower)) << at_case << "position " << p << " could be id 1";
              }
            }
          }
    }
  EXPECT_GT(shrunk, 1000);
}
