// Why survivors live, in whole gradings of tests/grade/fixtures/mutants/counted_sum.c on two tiny cases,
// in both ways of running: the survivors of its count check (a line no case reaches) are not
// reached, those its loops hide are reached with the same answers, and the overruns that change
// no answer (one past the end of a table that malloc rounds up) are killed by the sanitizer
// build, counted apart, with what AddressSanitizer reported and the case as their evidence. Then what
// cannot be measured: a compiler that is not gcc's (no coverage), an original whose sanitizer
// build is not OK (no sanitizer class), each said once and never a class without evidence; a
// survivor whose sanitizer build fails with no sanitizer's report is no memory fault.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "grade_support.h"

namespace {

const std::string grade = GRADE_CASE_EXE;
const std::string fixture = MUTANTS_FIXTURE_DIR "/counted_sum.c";

struct Mode {
  const char* name;
  std::vector<std::string> options;
};
const Mode modes[] = {{"namespaces", {}}, {"process_groups", {"--no-namespace"}}};

struct Grading {
  TempDir cases, tmp, out;
  Grading() {
    chmod(out.path.c_str(), 0755);  // as root the builds' own users read sources there
    write_file(cases.path + "/.41.in", "3\n1 2 3\n");
    write_file(cases.path + "/.41.out", "6\n");
    write_file(cases.path + "/.42.in", "1\n5\n");
    write_file(cases.path + "/.42.out", "5\n");
  }
  RunResult run(const std::string& source, std::vector<std::string> more) const {
    std::vector<std::string> args = {"--mutants", source,         "--dir", cases.path, "-j",
                                     "6",         "--time-limit", "1",     "--report", out.path + "/r.json"};
    args.insert(args.end(), more.begin(), more.end());
    const std::string t = tmp.path;
    return run_program(grade, args, cases.path, [t] { setenv("TMPDIR", t.c_str(), 1); });
  }
  nlohmann::json report() const { return nlohmann::json::parse(read_file(out.path + "/r.json"))["mutants"]; }
};

// The record of the mutant on `line` that makes `before` into `after`.
const nlohmann::json& record(const nlohmann::json& m, int line, const std::string& before,
                             const std::string& after) {
  for (const auto& r : m["records"])
    if (r["line"] == line && r["before"] == before && r["after"] == after) return r;
  ADD_FAILURE() << "no mutant " << before << " -> " << after << " on line " << line;
  static const nlohmann::json none;
  return none;
}

class SurvivorClasses : public testing::TestWithParam<Mode> {};

TEST_P(SurvivorClasses, NotReachedMemoryFaultAndSameAnswers) {
  const Grading g;
  const RunResult r = g.run(fixture, GetParam().options);
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json m = g.report();
  const struct {
    const char* what;
    int line;
    std::string before, after;
    std::string status, cls, evidence;  // exactly: for a memory fault, the case and what ASan reported
  } rows[] = {
      {"the message of a count that is missing", 11, "fprintf(stderr, \"no count\\n\");", ";", "survived",
       "not_reached", "line 11 runs on no case"},
      {"the status of a count that is missing", 12, "3", "4", "survived", "not_reached",
       "line 12 runs on no case"},
      {"the count check made `<`", 10, "!=", "<", "survived", "same_answers", "line 10 runs on 2 of 2 cases"},
      {"the table not freed", 21, "free(v);", ";", "survived", "same_answers",
       "line 21 runs on 2 of 2 cases"},
      {"the zeroing one past the end", 15, "<", "<=", "killed", "memory_fault",
       ".41: ASan: a write of 4 bytes, 0 bytes past the end of a 12-byte heap block (heap-buffer-overflow), "
       "at "
       "counted_sum.c:16"},
      {"a table a few bytes long", 14, "*", "+", "killed", "memory_fault",
       ".41: ASan: a write of 4 bytes, 0 bytes past the end of a 7-byte heap block (heap-buffer-overflow), "
       "at "
       "counted_sum.c:16"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const nlohmann::json& x = record(m, row.line, row.before, row.after);
    EXPECT_EQ(x["status"], row.status);
    EXPECT_EQ(x["class"], row.cls);
    const std::string evidence = x["evidence"].is_string() ? x["evidence"].get<std::string>() : "";
    if (row.cls == "memory_fault") {
      EXPECT_EQ(evidence, row.evidence);  // the case, then the sanitizer's report said
      EXPECT_EQ(x["sanitizer_case"], ".41");
      // The plain build passed every case: the sanitizer build alone kills it.
      EXPECT_EQ(x["verdicts"], nlohmann::json({"OK", "OK"}));
    } else {
      EXPECT_EQ(evidence, row.evidence);
      EXPECT_EQ(x["sanitizer_case"], nullptr);
    }
  }
  // Every survivor has a class and evidence, every memory fault is a kill, and nothing else has one.
  std::size_t faults = 0, survivors = 0, killed = 0;
  for (const auto& x : m["records"]) {
    const bool survived = x["status"] == "survived", fault = x["class"] == "memory_fault";
    survivors += survived ? 1 : 0;
    faults += fault ? 1 : 0;
    killed += x["status"] == "killed" ? 1 : 0;
    if (fault) {
      EXPECT_EQ(x["status"], "killed") << x["id"];
    }
    EXPECT_EQ(survived || fault, x["class"].is_string()) << x["id"];
    EXPECT_EQ(survived || fault, x["evidence"].is_string()) << x["id"];
  }
  EXPECT_EQ(faults, 5u);
  EXPECT_EQ(m["score"]["by_sanitizer"], 5);
  EXPECT_EQ(m["score"]["killed"], killed);
  EXPECT_EQ(m["score"]["killed"], 28);
  EXPECT_EQ(m["score"]["scored"], 28 + survivors);
  EXPECT_EQ(m["coverage_note"], nullptr);
  EXPECT_EQ(m["sanitizer_note"], nullptr);
  EXPECT_GE(m["sanitizer_time_limit_seconds"].get<double>(), 1.0);  // never below the mutants' limit
  // The sanitizer's kills are the cases' kills: .41 kills them, .42 does not (its first).
  EXPECT_EQ(m["per_case"][0]["kills"], 28);
  EXPECT_EQ(m["minimal_set"], nlohmann::json({".41"}));

  EXPECT_NE(r.out.find("the 2 cases kill 28 of 46 mutants (60.8%), 5 of them by the sanitizer build; 0 "
                       "equivalent, 0 did not compile\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("counted_sum.c:11:5  fprintf(stderr, \"no count\\\\n\"); → ;  (not reached: line 11 "
                       "runs on no case)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("counted_sum.c:21:3  free(v); → ;  (reached, same answers: line 21 runs on 2 of 2 "
                       "cases)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("killed by the sanitizer build (5):\n"), std::string::npos) << r.out;
  const std::size_t fault = r.out.find("counted_sum.c:15:21  < → <=  (memory fault: .41: ASan: a ");
  ASSERT_NE(fault, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(heap-buffer-overflow), at counted_sum.c:16)", fault), std::string::npos) << r.out;
  EXPECT_TRUE(list_dir(g.tmp.path).empty()) << "the builds and the coverage folders are removed";
}

INSTANTIATE_TEST_SUITE_P(Ways, SurvivorClasses, testing::ValuesIn(modes),
                         [](const testing::TestParamInfo<Mode>& i) { return std::string(i.param.name); });

// The fixture with each text of `edits` (the first place it is) replaced, written to path.
void write_variant(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string text = read_file(fixture);
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  write_file(path, text);
}

// What cannot be measured is said once, and its survivors claim no class they have no evidence
// for: a compiler that is not gcc's gives no coverage (the sanitizer's kills stay); an original
// whose sanitizer build is not OK gives no memory faults (the coverage stays); a failed case with
// no sanitizer's report is no evidence of one (and with both measured, nothing is said).
TEST(SurvivorClassesUnmeasured, SaidOnceAndNoClassWithoutEvidence) {
  const Grading g;
  TempDir tools;
  chmod(tools.path.c_str(), 0755);  // as root the builds' own users run the wrapper
  const std::string wrapper = tools.path + "/mycc";
  write_file(wrapper, "#!/bin/sh\nexec gcc \"$@\"\n");
  chmod(wrapper.c_str(), 0755);
  // The fixture with its zeroing one past the end: its own sanitizer build is RE.
  const std::string overrun = g.out.path + "/overrun.c", apart = g.out.path + "/apart.c";
  write_variant(overrun, {{"i < n; i++)\n    v[i] = 0;", "i <= n; i++)\n    v[i] = 0;"}});
  // The fixture with a check that fails only where AddressSanitizer is linked in (its own
  // __asan_init, weak: null in a plain build): its mutants that fail there survive the plain
  // builds, and their sanitizer builds fail with no sanitizer's report (exit status 4).
  const std::string print = "  printf(\"%ld\\n\", sum);";
  write_variant(apart, {{print, "  if (sanitized != 0 && n > 100)\n    return 4;\n" + print},
                        {"int main(void) {",
                         "extern void sanitized(void) __asm__(\"__asan_init\") "
                         "__attribute__((weak));\n\nint main(void) {"}});
  const struct {
    const char* what;
    std::string source;
    std::vector<std::string> more;
    std::string coverage_note, sanitizer_note;  // their start; "" for none
    int by_sanitizer;                           // -1: no sanitizer build
  } rows[] = {
      {"not gcc",
       fixture,
       {"--compile", "c=" + wrapper + " -O2"},
       "the compiler " + wrapper + " is not gcc's",
       "",
       5},
      {"an original the sanitizer stops",
       overrun,
       {},
       "",
       "the original's sanitizer build is RE on .41: ==",
       -1},
      {"survivors their sanitizer builds fail without a report", apart, {}, "", "", 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const RunResult r = g.run(row.source, row.more);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json m = g.report();
    auto starts = [](const nlohmann::json& note, const std::string& start) {
      return start.empty() ? note.is_null()
                           : note.is_string() && note.get<std::string>().rfind(start, 0) == 0;
    };
    EXPECT_TRUE(starts(m["coverage_note"], row.coverage_note)) << m["coverage_note"];
    EXPECT_TRUE(starts(m["sanitizer_note"], row.sanitizer_note)) << m["sanitizer_note"];
    if (!row.sanitizer_note.empty()) {
      EXPECT_NE(
          m["sanitizer_note"].get<std::string>().find("==ERROR: AddressSanitizer: heap-buffer-overflow"),
          std::string::npos);
    }
    if (row.by_sanitizer < 0)
      EXPECT_EQ(m["score"]["by_sanitizer"], nullptr);
    else
      EXPECT_EQ(m["score"]["by_sanitizer"], row.by_sanitizer);
    for (const auto& [said, noted] : {std::pair{"coverage not measured: ", !row.coverage_note.empty()},
                                      std::pair{"no sanitizer build: ", !row.sanitizer_note.empty()}}) {
      const std::size_t at = r.out.find(said);
      EXPECT_EQ(at != std::string::npos, noted) << said << r.out;
      EXPECT_TRUE(at == std::string::npos || r.out.find(said, at + 1) == std::string::npos)
          << "said once: " << r.out;
    }
    std::size_t survivors = 0;
    for (const auto& x : m["records"]) {
      if (x["status"] != "survived") continue;
      ++survivors;
      if (!row.coverage_note.empty()) {
        EXPECT_EQ(x["class"], "same_answers") << x["id"];
        EXPECT_EQ(x["evidence"], "coverage not measured") << x["id"];
      } else {
        EXPECT_NE(x["class"], "memory_fault") << x["id"];
      }
    }
    EXPECT_GT(survivors, 0u) << r.out;
  }
}

}  // namespace
