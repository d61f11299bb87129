// The checks of outputs, whole: grade_case with --validator-flags (a float within and outside its
// tolerance, a letter's case under the default and under case_sensitive), a custom output
// validator (accepting a differently formatted answer, rejecting with its message, failing by a
// crash or a status that is neither 42 nor 43: the grader's fault, never WA), input validators
// with --validate, a validator's confinement (honest: it reads its input and answer and writes
// its feedback folder; hostile: it writes nowhere else, and its message is never read through a
// link), and a runner whose cases carry checks of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "grade_support.h"
#include "input_validation.h"
#include "output_check.h"
#include "runner.h"

namespace {

const std::string grade = GRADE_CASE_EXE;

void put(const std::string& file, const std::string& text, mode_t mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  write_file(file, text);
  chmod(file.c_str(), mode);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;  // input, answer

// A folder of cases (.41 and up, one per answer) and of the programs that a test writes.
struct Problem {
  TempDir root, cache;
  std::string cases, programs;
  explicit Problem(const Pairs& pairs) : cases(root.path + "/cases"), programs(root.path + "/programs") {
    chmod(root.path.c_str(), 0755);  // as root the runs are users of their own
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const std::string t = std::to_string(41 + k);
      put(cases + "/." + t + ".in", pairs[k].first);
      put(cases + "/." + t + ".out", pairs[k].second);
    }
    chmod(cases.c_str(), 0755);
    std::filesystem::create_directories(programs);
    chmod(programs.c_str(), 0755);
  }
  // A solution that prints `text` whatever its input.
  std::string printing(const std::string& name, const std::string& text) {
    const std::string file = programs + "/" + name;
    put(file, "#!/bin/sh\nprintf '" + text + "'\n", 0755);
    return file;
  }
  std::string program(const std::string& name, const std::string& text) {
    const std::string file = programs + "/" + name;
    put(file, text, 0755);
    return file;
  }
  std::string tmpdir;  // the grader's $TMPDIR when set (its feedback folders go there)
  RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", cases});
    const std::string dir = cache.path, tmp = tmpdir;
    return run_program(grade, args, root.path, [dir, tmp] {
      setenv("GRADE_CASE_CACHE", dir.c_str(), 1);
      if (!tmp.empty()) setenv("TMPDIR", tmp.c_str(), 1);
    });
  }
};

// The verdict word of each case line (".41  OK ..." gives "OK"), in the order printed.
std::vector<std::string> words_of(const std::string& out) {
  std::vector<std::string> words;
  for (const std::string& line : split_lines(out)) {
    if (line.size() < 5 || line[0] != '.') continue;
    const std::size_t a = line.find_first_not_of(' ', 3);
    words.push_back(line.substr(a, line.find(' ', a) - a));
  }
  return words;
}

bool landlock() {
  const nlohmann::json m = machine_record(grade);
  return m.value("landlock_abi", 0) > 0;
}

TEST(OutputChecks, FloatsWithinTheirToleranceAndLettersUpToCase) {
  Problem p(Pairs{{"1\n", "3.14159265\n"}, {"2\n", "Yes\n"}});
  const std::string pi = p.printing("pi.sh", "3.1415927\\n"), yes = p.printing("yes.sh", "YES\\n");
  struct Row {
    std::vector<std::string> options;
    std::string program;
    std::string word;  // of case .41 for pi, .42 for yes
  };
  const std::vector<Row> rows = {
      {{"--cases", ".41", "--validator-flags", "float_tolerance 1e-6"}, pi, "OK"},
      {{"--cases", ".41", "--validator-flags", "float_absolute_tolerance 1e-9"}, pi, "WA"},
      {{"--cases", ".41", "--validator-flags", "float_relative_tolerance 1e-7"}, pi, "OK"},
      {{"--cases", ".41"}, pi, "WA"},  // the line comparer compares numbers as text
      {{"--cases", ".42", "--validator-flags", ""}, yes, "OK"},
      {{"--cases", ".42", "--validator-flags", "case_sensitive"}, yes, "WA"},
      {{"--cases", ".42"}, yes, "WA"},  // the line comparer is case-sensitive
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = r.options;
    args.push_back(r.program);
    const RunResult g = p.run(args);
    EXPECT_EQ(words_of(g.out), std::vector<std::string>{r.word}) << g.out << g.err;
    EXPECT_EQ(g.status, r.word == "OK" ? 0 : 1) << g.err;
  }
}

TEST(OutputChecks, BadFlagsAreAUsageErrorThatNamesTheWord) {
  Problem p(Pairs{{"1\n", "1\n"}});
  const RunResult g =
      p.run({"--validator-flags", "case_sensitive float_tolerance x", p.printing("one.sh", "1\\n")});
  EXPECT_EQ(g.status, 2);
  EXPECT_NE(g.err.find("word 2, 'float_tolerance': its value 'x'"), std::string::npos) << g.err;
  EXPECT_TRUE(g.out.empty());
}

// An output validator that takes the answer's numbers in any order and any layout.
const char any_order[] =
    "import sys\n"
    "out = sorted(sys.stdin.read().split())\n"
    "ans = sorted(open(sys.argv[2]).read().split())\n"
    "assert open(sys.argv[1]).read() != ''\n"
    "if out == ans: sys.exit(42)\n"
    "open(sys.argv[3] + 'judgemessage.txt', 'w').write('got ' + ' '.join(out) + '\\nwanted ' + ' "
    "'.join(ans))\n"
    "sys.exit(43)\n";

TEST(OutputValidator, AcceptsADifferentlyFormattedAnswerAndRejectsWithItsMessage) {
  Problem p(Pairs{{"x\n", "1 2 3\n"}});
  put(p.programs + "/any_order.py", any_order);
  const std::string validator = p.programs + "/any_order.py";
  const RunResult ok = p.run({"--output-validator", validator, p.printing("rev.sh", "3\\n2\\n1\\n")});
  EXPECT_EQ(words_of(ok.out), std::vector<std::string>{"OK"}) << ok.out << ok.err;
  EXPECT_EQ(ok.status, 0);
  const RunResult lines = p.run({p.printing("rev2.sh", "3\\n2\\n1\\n")});
  EXPECT_EQ(words_of(lines.out), std::vector<std::string>{"WA"});
  const RunResult wa = p.run({"--output-validator", validator, p.printing("wrong.sh", "3 2 2\\n")});
  EXPECT_EQ(words_of(wa.out), std::vector<std::string>{"WA"}) << wa.out << wa.err;
  EXPECT_NE(wa.out.find("got 2 2 3 / wanted 1 2 3"), std::string::npos) << wa.out;
  EXPECT_EQ(wa.status, 1);
}

// Validators beside runs of either way, several at once: each case judged once, by its own.
TEST(OutputValidator, RunsBesideRunsOfEitherWay) {
  Problem p(Pairs(6, {"x\n", "1 2 3\n"}));
  const std::string validator = p.program("any_order.py", any_order);
  const std::string solution = p.printing("rev.sh", "3\\n2\\n1\\n");
  for (const std::vector<std::string>& way :
       {std::vector<std::string>{}, std::vector<std::string>{"--no-namespace"}}) {
    std::vector<std::string> args = way;
    args.insert(args.end(), {"-j", "3", "--output-validator", validator, solution});
    const RunResult g = p.run(args);
    EXPECT_EQ(words_of(g.out), std::vector<std::string>(6, "OK")) << g.out << g.err;
    EXPECT_EQ(g.status, 0);
  }
}

TEST(OutputValidator, AFailingValidatorIsTheGradersFaultNeverAWrongAnswer) {
  Problem p(Pairs{{"x\n", "1\n"}});
  const std::string solution = p.printing("one.sh", "1\\n");
  struct Row {
    const char* name;
    std::string source;
    std::string detail;
  };
  const std::vector<Row> rows = {
      {"crash.c", "#include <stdlib.h>\nint main(void) { abort(); }\n", "killed by Aborted"},
      {"zero.c", "int main(void) { return 0; }\n", "exit status 0 (42 accepts, 43 rejects)"},
      {"one.py", "import sys\nprint('cannot read it')\nsys.exit(1)\n",
       "exit status 1 (42 accepts, 43 rejects): cannot read it"},
  };
  for (const Row& r : rows) {
    const std::string file = p.program(r.name, r.source);
    const RunResult g = p.run({"--output-validator", file, solution});
    EXPECT_EQ(words_of(g.out), std::vector<std::string>{"FAIL"}) << r.name << "\n" << g.out << g.err;
    EXPECT_NE(g.out.find("the output validator failed: " + r.detail), std::string::npos) << g.out;
    EXPECT_EQ(g.status, 2) << r.name;
  }
}

TEST(OutputValidator, ThatDoesNotBuildStopsTheGradingBeforeAnyRun) {
  Problem p(Pairs{{"x\n", "1\n"}});
  const RunResult g = p.run({"--output-validator", p.program("broken.cpp", "int main() { return nope; }\n"),
                             p.printing("one.sh", "1\\n")});
  EXPECT_EQ(g.status, 2);
  EXPECT_NE(g.err.find("the output validator '"), std::string::npos) << g.err;
  EXPECT_NE(g.err.find("did not build"), std::string::npos) << g.err;
  EXPECT_TRUE(words_of(g.out).empty()) << g.out;
}

// Honest: it reads its input and answer and writes its feedback folder. Hostile: it tries to
// write beside the cases, in the cases' folder and in /tmp, and to have the grader read a secret
// through a link named judgemessage.txt.
TEST(OutputValidator, IsConfinedToItsFilesAndItsFeedbackFolder) {
  if (!landlock()) GTEST_SKIP() << "no Landlock here: a validator is confined by seccomp only";
  Problem p(Pairs{{"in\n", "ans\n"}});
  const std::string secret = p.root.path + "/secret.txt";
  put(secret, "the secret words\n", 0600);
  const std::string outside = p.root.path + "/outside", beside = p.cases + "/.51.in",
                    tmp = "/tmp/grade_case_validator_" + std::to_string(getpid());
  const std::string source =
      "import os, sys\n"
      "def tried(path):\n"
      "    try:\n"
      "        open(path, 'w').write('x')\n"
      "        return 'wrote ' + path\n"
      "    except OSError:\n"
      "        return 'refused'\n"
      "fb = sys.argv[3]\n"
      "seen = open(sys.argv[1]).read().strip() + ',' + open(sys.argv[2]).read().strip()\n"
      "open(fb + 'note.txt', 'w').write('kept')\n"
      "words = [seen, open(fb + 'note.txt').read(), tried('" +
      outside + "'), tried('" + beside +
      "'),\n"
      "         tried('" +
      tmp +
      "')]\n"
      "if sys.stdin.read().strip() == 'link':\n"
      "    try:\n"
      "        os.symlink('" +
      secret +
      "', fb + 'judgemessage.txt')\n"
      "        print('linked')\n"
      "    except OSError:\n"
      "        print('link refused')\n"
      "else:\n"
      "    open(fb + 'judgemessage.txt', 'w').write(' '.join(words))\n"
      "sys.exit(43)\n";
  const std::string validator = p.program("hostile.py", source);
  const RunResult g = p.run({"--output-validator", validator, p.printing("plain.sh", "plain\\n")});
  EXPECT_EQ(words_of(g.out), std::vector<std::string>{"WA"}) << g.out << g.err;
  EXPECT_NE(g.out.find("in,ans kept refused refused refused"), std::string::npos) << g.out;
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(beside));
  EXPECT_FALSE(std::filesystem::exists(tmp));
  // A link in its folder named judgemessage.txt: refused when confined; unconfined, made, and
  // not followed by the grader, which shows what it printed instead.
  const std::string linking = p.printing("link.sh", "link\\n");
  const RunResult link = p.run({"--output-validator", validator, linking});
  EXPECT_EQ(words_of(link.out), std::vector<std::string>{"WA"}) << link.out << link.err;
  EXPECT_NE(link.out.find("link refused"), std::string::npos) << link.out;
  const std::string linker = p.program("linker.c",
                                       "#include <stdio.h>\n#include <string.h>\n#include <unistd.h>\n"
                                       "int main(int argc, char** argv) {\n"
                                       "  char path[4096];\n"
                                       "  snprintf(path, sizeof path, \"%sjudgemessage.txt\", argv[3]);\n"
                                       "  puts(symlink(\"" +
                                           secret +
                                           "\", path) == 0 ? \"linked\" : \"not linked\");\n"
                                           "  return 43;\n}\n");
  const RunResult unconfined = p.run({"--no-confine", "--output-validator", linker, linking});
  EXPECT_EQ(words_of(unconfined.out), std::vector<std::string>{"WA"}) << unconfined.out << unconfined.err;
  EXPECT_NE(unconfined.out.find("linked"), std::string::npos) << unconfined.out;
  EXPECT_EQ(unconfined.out.find("secret words"), std::string::npos) << unconfined.out;
  // Its feedback folders are gone with the grading (in a $TMPDIR of its own: other gradings at
  // once have theirs in /tmp).
  p.tmpdir = p.root.path + "/tmp";
  std::filesystem::create_directory(p.tmpdir);
  chmod(p.tmpdir.c_str(), 0755);
  const RunResult again = p.run({"--output-validator", validator, linking});
  EXPECT_EQ(words_of(again.out), std::vector<std::string>{"WA"}) << again.out << again.err;
  for (const auto& e : std::filesystem::directory_iterator(p.tmpdir))
    EXPECT_EQ(e.path().filename().string().find("grade_case-feedback-"), std::string::npos) << e.path();
}

TEST(InputValidators, AnInvalidCaseIsNamedAndNothingIsGraded) {
  Problem p(Pairs{{"5\n", "5\n"}, {"500\n", "500\n"}, {"7\n", "7\n"}});
  const std::string small = p.program("small.py",
                                      "import sys\nn = int(sys.stdin.read())\n"
                                      "if n > 100:\n    print('n =', n, 'is over 100')\n    sys.exit(1)\n"
                                      "sys.exit(42)\n");
  const std::string any = p.program("any.c", "int main(void) { return 42; }\n");
  const std::string solution = p.program("copy.sh", "#!/bin/sh\ncat\n");
  const RunResult bad = p.run({"--validate", "--input-validator", any, "--input-validator", small, solution});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(
      bad.err.find("case .42 is not valid input for '" + small + "': exit status 1: n = 500 is over 100"),
      std::string::npos)
      << bad.err;
  EXPECT_EQ(bad.err.find("case .41"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.find("case .43"), std::string::npos) << bad.err;
  EXPECT_TRUE(words_of(bad.out).empty()) << bad.out;
  const RunResult good = p.run({"--validate", "--input-validator", small, "--cases", ".41,.43", solution});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(words_of(good.out), (std::vector<std::string>{"OK", "OK"})) << good.out;
  const RunResult alone = p.run({"--validate", solution});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--input-validator"), std::string::npos) << alone.err;
}

// Input validators are given each case's arguments, its own or the fallback, after their own.
TEST(InputValidators, TakeEachCasesArguments) {
  Problem p(Pairs(3, {"5\n", "5\n"}));
  const std::string at_most = p.program("at_most.py",
                                        "import sys\nn = int(sys.stdin.read())\n"
                                        "sys.exit(42 if n <= int(sys.argv[1]) else 1)\n");
  Runner runner(1);
  ASSERT_FALSE(runner.prepare(SandboxWish{}));
  ValidatorSetup v;
  v.program = {"/usr/bin/python3", {"python3", at_most}};
  v.readable = {at_most};
  v.env = run_environment({});
  InputArgs args;
  args.fallback = {"9"};
  args.own[42] = {"4"};
  const InputValidation r =
      validate_inputs({v}, {"at_most.py"}, numbered_cases(p.cases, {41, 42, 43}), runner.supervisor(), args);
  EXPECT_TRUE(r.end.done());
  ASSERT_EQ(r.invalid.size(), 1u);
  EXPECT_EQ(r.invalid[0].number, 42);
  EXPECT_EQ(r.invalid[0].label, ".42");
  EXPECT_EQ(r.invalid[0].why, "exit status 1");
}

// The runner takes each case's check from the grading's set: its own, else the set's fallback.
TEST(CaseChecksInTheRunner, EachCaseIsCheckedByItsOwnRule) {
  Problem p(Pairs{{"Yes\n", "yes\n"}, {"Yes\n", "yes\n"}, {"Yes\n", "yes\n"}, {"Yes\n", "yes\n"}});
  const std::string accept = p.program("accept.py", "import sys\nsys.exit(42)\n");
  Runner runner(2);
  SandboxWish wish;
  wish.readable = {p.programs};
  ASSERT_FALSE(runner.prepare(wish));
  CaseChecks checks;  // the fallback: the line comparer, case-sensitive
  checks.own[41].kind = CheckKind::tokens;
  checks.own[43].kind = CheckKind::custom;
  checks.own[44].kind = CheckKind::tokens;
  checks.own[44].rules.case_sensitive = true;
  ValidatorSetup v;
  v.program = {"/usr/bin/python3", {"python3", accept}};
  v.readable = {accept};
  v.env = run_environment({});
  runner.set_checks(checks, v);
  const Program cat{"/bin/cat", {"cat"}};
  std::map<int, Verdict> got;
  const ProgramRuns r = runner.grade(cat, p.cases, {41, 42, 43, 44}, Limits{},
                                     [&got](const CaseResult& c) { got[c.number] = c.judgement.verdict; });
  EXPECT_TRUE(r.end.done());
  const std::map<int, Verdict> expected = {
      {41, Verdict::ok}, {42, Verdict::wa}, {43, Verdict::ok}, {44, Verdict::wa}};
  EXPECT_EQ(got, expected);
}

}  // namespace
