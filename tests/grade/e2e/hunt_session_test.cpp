// The hunt for cases that kill survivors, run in-process under a real runner and sandbox, on the
// tests' own solution (a direct count per query) and three programs of it with a planted gap: one
// only a word id above 32768 shows, one only a query that ends at n shows, and a rewrite that
// gives the same answers. The first two are killed, each by an input that still shows its gap
// after shrinking, written as a verified case after the folder's own; the rewrite never is.
#include "hunt_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "case_names.h"
#include "check_case.h"
#include "confine.h"
#include "inputs.h"
#include "runner.h"
#include "support.h"

namespace {

const std::string solution = SOLUTION_EXE;

Program with_gap(const std::string& gap) {
  return Program{solution, {solution, "gap", gap}};
}

std::unique_ptr<Runner> prepared_runner() {
  auto runner = std::make_unique<Runner>(4);
  SandboxWish wish;
  wish.env = run_environment({});
  wish.readable = {solution};
  wish.run_users = geteuid() == 0;
  const Error e = runner->prepare(wish);
  EXPECT_EQ(e, std::nullopt) << *e;
  return e ? nullptr : std::move(runner);
}

// The case of a hunt's input, read back.
Case read_back(const std::string& text) {
  TempDir dir;
  write_file(dir.path + "/in", text);
  return read_input(dir.path + "/in", "in");
}

}  // namespace

TEST(Hunt, PlantedGapsAreKilledByShrunkVerifiedCasesAndARewriteIsNot) {
  const std::unique_ptr<Runner> runner = prepared_runner();
  ASSERT_NE(runner, nullptr);
  TempDir cases, into;
  write_file(cases.path + "/.41.in", "1 1 1\n1\nw\n1 1\n");  // the folder's own cases end at .57
  write_file(cases.path + "/.57.out", "1 w\n");
  HuntOptions h;
  h.on = true;
  h.seconds = 600;  // a bound no hunt of these gaps comes near: it ends when both are killed
  h.seed = 7;
  h.into = into.path;
  const Limits lim;
  const std::vector<Hunted> gaps = {{1, with_gap("big-id")}, {2, with_gap("end-n")}};
  const HuntOutcome hunted =
      hunt_survivors(*runner, lim, h, with_gap(""), gaps, cases.path, [](const std::string&) {});
  ASSERT_EQ(hunted.end.signal(), 0);
  ASSERT_EQ(hunted.end.error(), std::nullopt) << *hunted.end.error();
  const HuntRecord& r = hunted.found;
  EXPECT_TRUE(r.ran);
  EXPECT_FALSE(r.original_wrong) << r.original_verdict;
  EXPECT_EQ(r.untouched, std::vector<int>{});
  EXPECT_EQ(r.hunted, (std::vector<int>{1, 2}));
  ASSERT_FALSE(r.cases.empty());

  // Each kept input, shrunk, still shows the gap that it kills, and its answers are the recount's.
  std::vector<int> killed;
  for (const HuntCase& c : r.cases) {
    const Case k = read_back(c.input);
    EXPECT_EQ(c.answer, hunt::answer_text(k));
    EXPECT_EQ(c.n, k.n);
    for (const int id : c.kills) {
      killed.push_back(id);
      if (id == 1) {
        EXPECT_TRUE(std::any_of(k.a.begin() + 1, k.a.end(), [](int w) { return w > 32768; })) << c.input;
      }
      if (id == 2) {
        EXPECT_TRUE(std::any_of(k.queries.begin() + 1, k.queries.end(), [&k](const std::pair<int, int>& q) {
          return q.second == k.n && q.first < k.n;
        })) << c.input;
      }
    }
  }
  std::sort(killed.begin(), killed.end());
  killed.erase(std::unique(killed.begin(), killed.end()), killed.end());
  EXPECT_EQ(killed, (std::vector<int>{1, 2}));

  // The fewest are written after the folder's last case, and each pair verifies.
  ASSERT_FALSE(r.fewest.empty());
  EXPECT_EQ(r.into, into.path);
  std::vector<int> covered;
  int number = 58;
  for (const int k : r.fewest) {
    const HuntCase& c = r.cases[static_cast<std::size_t>(k)];
    EXPECT_EQ(c.written, number);
    const std::string in = cases::input(into.path, number), out = cases::answer(into.path, number);
    EXPECT_EQ(read_file(in), c.input);
    EXPECT_EQ(read_file(out), c.answer);
    EXPECT_EQ(verify_pair(in, in, out, out).text, "");
    covered.insert(covered.end(), c.kills.begin(), c.kills.end());
    ++number;
  }
  std::sort(covered.begin(), covered.end());
  covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
  EXPECT_EQ(covered, (std::vector<int>{1, 2}));  // the fewest kill every killed survivor

  // A rewrite with the same answers survives every input of a short hunt.
  HuntOptions brief = h;
  brief.seconds = 2;
  brief.into.clear();
  const HuntOutcome rewrite = hunt_survivors(*runner, lim, brief, with_gap(""), {{3, with_gap("same")}},
                                             cases.path, [](const std::string&) {});
  ASSERT_TRUE(rewrite.end.done()) << rewrite.end.error().value_or("a signal");
  const HuntRecord& same = rewrite.found;
  EXPECT_EQ(same.untouched, std::vector<int>{3});
  EXPECT_TRUE(same.cases.empty());
  EXPECT_GT(same.inputs, 0);
}
