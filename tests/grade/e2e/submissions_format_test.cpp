// submissions.yaml read as the package format has it, on small folders of scripts: keys that name
// a folder with no rule, requirements under the test data's keys (sample, secret), the values of
// use_for_time_limit and the bounds they ask, the errors of what the format does not allow (each
// at its file:line:column), and one grading whose requirement under secret breaks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "expectations.h"
#include "grade_support.h"
#include "solution_folder.h"

namespace {

// A folder of solutions: a script for each of `solutions` ("accepted/a") and submissions.yaml.
class SubmissionsFormat : public testing::Test {
 protected:
  void SetUp() override { yaml = folder.path + "/submissions.yaml"; }

  // Reads a folder of only these solutions and this submissions.yaml into f.
  Error read(const std::string& text, const std::vector<std::string>& solutions) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
      std::filesystem::remove_all(entry.path());
    f = {};
    for (const std::string& s : solutions) {
      const std::string file = folder.path + "/" + s;
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      write_file(file, "#!/bin/sh\nexit 0\n");
      chmod(file.c_str(), 0755);
    }
    write_file(yaml, text);
    return read_solution_folder(folder.path, f);
  }

  // The solution of that name, or a failure.
  const Solution* find(const std::string& name) const {
    for (const Solution& s : f.solutions)
      if (s.name == name) return &s;
    ADD_FAILURE() << "no solution " << name;
    return nullptr;
  }

  TempDir folder;
  std::string yaml;
  SolutionFolder f;
};

std::vector<std::pair<int, Verdict>> all_ten(Verdict v) {
  std::vector<std::pair<int, Verdict>> out;
  for (int t = 41; t <= 50; ++t)
    out.emplace_back(t, v);
  return out;
}

// A key that matches a solution names its folder, whatever it gives: the format's own examples
// give only authors. Such a solution may get any verdict and bounds no time limit.
TEST_F(SubmissionsFormat, AKeyWithNoRuleNamesItsFolder) {
  const char* table[] = {
      "partially_accepted/*:\n  authors: Author <author@judge.example>\n",
      "partially_accepted/*:\n  authors: [One <one@x.example>, Two]\n",
      "partially_accepted/p:\n  authors:\n    - name: One\n      email: one@x.example\n",
      "partially_accepted/*:\n  model_solution: false\n",
      "partially_accepted:\n  use_for_time_limit: false\n",
      "partially_accepted:\n  language: cpp\n",
  };
  for (const char* text : table) {
    SCOPED_TRACE(text);
    const Error e = read(text, {"accepted/a", "partially_accepted/p"});
    ASSERT_FALSE(e) << *e;
    const Solution* p = find("partially_accepted/p");
    if (p == nullptr) continue;
    EXPECT_EQ(rule(p->expectation), "any verdict");
    EXPECT_EQ(p->expectation.bound(), Expectation::Bound::none);
    for (const Verdict v : all_verdicts())
      EXPECT_TRUE(check_expectation(p->expectation, all_ten(v)).held) << verdict_name(v);
    EXPECT_TRUE(f.notes.empty());
  }
  // A scoring problem's submissions.yaml as the format's example gives it: three folders, each
  // named by authors alone.
  const Error e = read(
      "accepted/*:\n  authors: Author <author@judge.example>\n"
      "partially_accepted/*:\n  authors: Author <author@judge.example>\n"
      "wrong_answer/*:\n  authors: Author <author@judge.example>\n",
      {"accepted/a", "partially_accepted/p", "wrong_answer/w"});
  ASSERT_FALSE(e) << *e;
  ASSERT_EQ(f.solutions.size(), 3u);
  EXPECT_EQ(rule(f.solutions[0].expectation), "OK on all");  // the default folders keep their rules
  EXPECT_EQ(rule(f.solutions[1].expectation), "some WA");
  // A folder no key names is still refused.
  const Error unnamed =
      read("partially_accepted/*:\n  authors: A\n", {"accepted/a", "partially_accepted/p", "other/o"});
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->rfind("unknown subfolder other/ of ", 0), 0u) << *unnamed;
}

// The cases graded are all secret: what is asked under a key of the secret data holds over them
// all, as a rule of its own (beside a folder's, never in place of it); what is asked of the
// samples holds over none, and a note says so once, with where.
TEST_F(SubmissionsFormat, RequirementsUnderTheTestData) {
  struct Row {
    const char* solution;
    const char* text;
    const char* rule;
    bool held_on_ok;  // when every case is OK
    std::size_t notes;
  };
  const Row table[] = {
      {"accepted/a", "accepted/*:\n  secret:\n    permitted: [WA]\n", "OK on all; only WA", false, 0},
      {"accepted/a", "accepted/a:\n  secret/*:\n    required: [WA]\n", "OK on all; some WA", false, 0},
      {"accepted/a", "accepted/a:\n  secret/:\n    required: [WA]\n", "OK on all; some WA", false, 0},
      {"accepted/a", "\"*/*\":\n  \"{sample,secret}\":\n    permitted: [TLE]\n", "OK on all; only TLE", false,
       0},
      {"accepted/a", "accepted/*:\n  sample:\n    permitted: [WA]\n", "OK on all", true, 1},
      {"accepted/a", "accepted/*:\n  sample/1:\n    required: [WA]\n", "OK on all", true, 1},
      {"accepted/a",
       "accepted/*:\n  sample:\n    permitted: [WA]\naccepted/a:\n  sample:\n    required: [TLE]\n",
       "OK on all", true, 1},
      {"time_limit_exceeded/t", "time_limit_exceeded:\n  secret:\n    permitted: [AC, WA, TLE]\n",
       "some TLE; only OK, WA, TLE", false, 0},
      {"accepted/a", "accepted/a:\n  message: too slow\n", "OK on all", true, 1},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.text);
    const Error e = read(row.text, {row.solution});
    ASSERT_FALSE(e) << *e;
    const Solution* s = find(row.solution);
    if (s == nullptr) continue;
    EXPECT_EQ(rule(s->expectation), row.rule);
    EXPECT_EQ(check_expectation(s->expectation, all_ten(Verdict::ok)).held, row.held_on_ok);
    EXPECT_EQ(f.notes.size(), row.notes);
  }
  // The note names every sample key, at its line and column.
  ASSERT_FALSE(
      read("accepted/*:\n  sample:\n    permitted: [WA]\naccepted/a:\n  sample:\n    required: [TLE]\n",
           {"accepted/a"}));
  ASSERT_EQ(f.notes.size(), 1u);
  EXPECT_EQ(f.notes[0],
            yaml + ":2:3, " + yaml +
                ":5:3: no case graded here is a sample (the cases are all secret data), so what is "
                "asked of the samples is not checked");
}

// use_for_time_limit: true (as the rules have it), false (no bound), lower or upper (the bound,
// added as a rule unless the rules give it), the last matching key's holding; under sample it
// holds over no case.
TEST_F(SubmissionsFormat, UseForTimeLimit) {
  using B = Expectation::Bound;
  struct Row {
    const char* solution;
    const char* text;
    B bound;
    const char* rule;
  };
  const Row table[] = {
      {"brute_force/b", "brute_force/b:\n  use_for_time_limit: lower\n", B::lower, "some RE or TLE; no TLE"},
      {"rejected/r", "rejected/*:\n  use_for_time_limit: upper\n", B::upper, "some RE, TLE or WA; some TLE"},
      {"partially_accepted/p", "partially_accepted/p:\n  use_for_time_limit: upper\n", B::upper,
       "any verdict; some TLE"},
      {"accepted/a", "accepted/a:\n  use_for_time_limit: lower\n", B::lower, "OK on all"},
      {"time_limit_exceeded/t", "time_limit_exceeded:\n  use_for_time_limit: upper\n", B::upper, "some TLE"},
      {"brute_force/b", "brute_force/b:\n  use_for_time_limit: true\n", B::none, "some RE or TLE"},
      {"accepted/a", "accepted/a:\n  use_for_time_limit: false\n", B::none, "OK on all"},
      {"accepted/a", "accepted/a:\n  use_for_time_limit: false\naccepted/*:\n  use_for_time_limit: true\n",
       B::lower, "OK on all"},
      {"accepted/a", "accepted/a:\n  secret:\n    use_for_time_limit: false\n", B::none, "OK on all"},
      {"accepted/a", "accepted/a:\n  sample:\n    use_for_time_limit: false\n", B::lower, "OK on all"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.text);
    const Error e = read(row.text, {row.solution});
    ASSERT_FALSE(e) << *e;
    const Solution* s = find(row.solution);
    if (s == nullptr) continue;
    EXPECT_EQ(s->expectation.bound(), row.bound);
    EXPECT_EQ(rule(s->expectation), row.rule);
  }
  // The rule that upper adds is checked as any other.
  ASSERT_FALSE(read("rejected/*:\n  use_for_time_limit: upper\n", {"rejected/r"}));
  const SolutionOutcome o = check_expectation(f.solutions[0].expectation, all_ten(Verdict::wa));
  EXPECT_FALSE(o.held);
  EXPECT_EQ(o.text, "expected some TLE, got WA on all ten");
}

// What the format does not allow, or what has nothing here to hold over, is refused at its
// file:line:column.
TEST_F(SubmissionsFormat, ErrorsAtTheirPlace) {
  struct Row {
    const char* solution;
    const char* text;
    std::string err;  // after the file's path
  };
  const Row table[] = {
      {"accepted/a", "accepted/*:\n  permited: [AC]\n",
       ":2:3: unknown key 'permited' (language, entrypoint, authors, model_solution, permitted, required, "
       "score, message, use_for_time_limit, or a test group: sample, secret)"},
      {"accepted/a", "accepted/*:\n  data/secret:\n    permitted: [AC]\n",
       ":2:3: unknown key 'data/secret' ("},
      {"accepted/a", "accepted/*:\n  secret/.4?:\n    permitted: [AC]\n",
       ":2:3: 'secret/.4?' names part of the secret data; the cases graded here"},
      {"accepted/a", "accepted/*:\n  secret/group1:\n    permitted: [AC]\n",
       ":2:3: 'secret/group1' names part of the secret data"},
      {"accepted/a", "accepted/*:\n  secret:\n    language: cpp\n",
       ":3:5: 'language' is no key of a test group's requirement (permitted, required, score, message, "
       "use_for_time_limit)"},
      {"accepted/a", "accepted/*:\n  secret: [AC]\n", ":2:11: the requirement under 'secret' must be a map"},
      {"accepted/a", "accepted/*:\n  score: 100\n",
       ":2:3: score is for scoring problems, and this one is pass-fail"},
      {"accepted/a", "accepted/*:\n  use_for_time_limit: maybe\n",
       ":2:23: use_for_time_limit must be true, false, lower or upper"},
      {"accepted/a", "accepted/*:\n  secret:\n    use_for_time_limit: [lower]\n",
       ":3:25: use_for_time_limit must be true, false, lower or upper"},
      {"accepted/a", "accepted/*:\n  required: []\n", ":2:13: required must be a list of verdicts"},
      {"accepted/a", "accepted/*:\n  authors: []\n", ":2:12: authors must be a person"},
      {"accepted/a", "accepted/*:\n  model_solution: often\n", ":2:19: model_solution must be true or false"},
      {"accepted/a", "accepted/*:\n  message: [a]\n", ":2:12: message must be a string"},
      {"accepted/a", "accepted/a:\n  use_for_time_limit: upper\n",
       ":2:23: accepted/a: use_for_time_limit: upper, but its rules do not permit TLE (OK on all)"},
      {"time_limit_exceeded/t", "time_limit_exceeded/*:\n  use_for_time_limit: lower\n",
       ":2:23: time_limit_exceeded/t: use_for_time_limit: lower, but its rules require TLE (some TLE)"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.text);
    const Error e = read(row.text, {row.solution});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->substr(0, yaml.size() + row.err.size()), yaml + row.err);
  }
}

// A grading: a requirement under secret that the solution breaks is a broken expectation (exit
// 1); the one under sample is a note on standard error, printed once.
TEST_F(SubmissionsFormat, AGradingHoldsTheSecretRequirement) {
  const std::string solution = SOLUTION_EXE;
  TempDir cases;
  make_tiny_cases(cases.path);
  chmod(folder.path.c_str(), 0755);
  for (const char* name : {"accepted/ok", "partially_accepted/ok"}) {
    const std::string file = folder.path + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    write_file(file, "#!/bin/sh\nexec " + solution + " ok\n");
    chmod(file.c_str(), 0755);
  }
  write_file(yaml,
             "accepted/*:\n  secret:\n    permitted: [WA]\n  sample:\n    permitted: [AC]\n"
             "partially_accepted/*:\n  authors: A\n");
  const std::vector<std::string> args = {"--allow-read", solution,   "--solutions",  folder.path,
                                         "--dir",        cases.path, "--time-limit", "2"};
  const RunResult r = run_program(GRADE_CASE_EXE, args, cases.path);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("expected only WA, got OK on all ten"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("partially_accepted/ok"), std::string::npos) << r.out;
  EXPECT_EQ(without_notes(r.err), "");
  const std::vector<std::string> notes = notes_of(r.err);
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                          [](const std::string& n) { return n.find("is a sample") != std::string::npos; }),
            1)
      << r.err;
  write_file(yaml, "accepted/*:\n  sample:\n    permitted: [WA]\npartially_accepted/*:\n  authors: A\n");
  const RunResult ok = run_program(GRADE_CASE_EXE, args, cases.path);
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
}

}  // namespace
