// The hunt's inputs: every drawn input read back by verify's strict reader with its answer file,
// the recount against the generator's own answering (the frequency tree) on the same cases, the
// bytes fixed by the seed, and each strategy's own property.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "answers.h"
#include "case_state.h"
#include "check_case.h"
#include "inputs.h"
#include "out_file.h"
#include "support.h"

namespace {

using hunt::Input;

constexpr int SMALL_N = 2000;  // the cap of most tests' hunts, so that their recounts stay short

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

std::pair<int, std::vector<int>> answer(const Case& c, int i) {
  std::vector<int> scratch;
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
      const Input h = hunt::draw_input(seed, index, SMALL_N);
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
  // At the default cap, the bounds' strategy fills every size to its limit, and the high ids'
  // one reaches past 32768; both are read back (their recount, a few seconds, is left out).
  TempDir dir;
  for (int s = 0; s < hunt::strategy_count(); ++s) {
    const std::string name = hunt::strategy_name(s);
    if (name != "bounds" && name != "ids above 32768") continue;
    const Input h = hunt::draw_input(3, index_of(s, 1));
    if (name == "bounds") {
      EXPECT_EQ(h.c.n, LIMIT_N);
      EXPECT_EQ(h.c.m, LIMIT_M);
      EXPECT_EQ(h.c.q, LIMIT_Q);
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
  int files = 0;
  for (std::uint64_t seed = 11; seed <= 16; ++seed) {
    for (int index = 0; index < 8 * hunt::strategy_count(); ++index) {
      const Input h = hunt::draw_input(seed, index, 3000);
      const Case& c = h.c;
      const std::string at_input = where(seed, index, h.strategy);
      state->reset(c.n, c.m, c.q);
      std::copy(c.a.begin() + 1, c.a.end(), state->word_at + 1);
      std::copy(c.words.begin() + 1, c.words.end(), state->word_text + 1);
      for (int i = 1; i <= c.q; ++i)
        state->set_query(i, c.queries[at(i)].first, c.queries[at(i)].second);
      answer_queries(*state);
      for (int i = 1; i <= c.q; ++i) {
        const auto [best, tied] = answer(c, i);
        ASSERT_EQ(state->answer_count[i], best) << at_input << ", query " << i;
        ASSERT_EQ(state->answer_words[i], tied) << at_input << ", query " << i;
      }
      if (index >= 2 * hunt::strategy_count()) continue;
      ASSERT_TRUE(out_open(dir.path, "hunt.out"));
      write_answers(*state);
      ASSERT_TRUE(out_close());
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
    const std::string text = hunt::input_text(hunt::draw_input(7, index, 300).c);
    EXPECT_EQ(hunt::input_text(hunt::draw_input(7, index, 300).c), text) << index;
    hunt_of_7 += text;
  }
  EXPECT_EQ(sha256_hex(hunt_of_7), "87280b8d096d4b70c828d0db0981ca96a926af832212e771418aea4f67c9a129");

  const int rounds = 6 * hunt::strategy_count();
  int same_seeds = 0, same_indices = 0;
  for (int index = 0; index < rounds; ++index) {
    const std::string text = hunt::input_text(hunt::draw_input(21, index, SMALL_N).c);
    same_seeds += text == hunt::input_text(hunt::draw_input(22, index, SMALL_N).c);
    same_indices += text == hunt::input_text(hunt::draw_input(21, index + hunt::strategy_count(), SMALL_N).c);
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
      {"bounds", [](const Case& c) { return c.n == SMALL_N && c.m == LIMIT_M && c.q == LIMIT_Q; }},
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
        const Input h = hunt::draw_input(seed, index_of(s, round), SMALL_N);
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
      {"q = LIMIT_Q", false},
      {"m > n", false},
  };
  for (std::uint64_t seed = 1; seed <= 3; ++seed)
    for (int index = 0; index < 8 * hunt::strategy_count(); ++index) {
      const Case c = hunt::draw_input(seed, index, SMALL_N).c;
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
      seen["q = LIMIT_Q"] |= c.q == LIMIT_Q;
      seen["m > n"] |= c.m > c.n;
    }
  for (const auto& [edge, found] : seen)
    EXPECT_TRUE(found) << edge;
}
