// grade_case's pure parts as tables: the checker's rules on pairs of texts (through descriptors
// of files in memory, as the grader reads its files) and the verdict policy on finished runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "case_files.h"
#include "compare.h"
#include "proc_tree.h"
#include "programs.h"
#include "session.h"
#include "submissions.h"
#include "support.h"
#include "verdict.h"

namespace {

// An open descriptor on a file in memory that holds text.
int memory_file(const std::string& text) {
  // The caller owns the descriptor and has to close it; the file's memory is released with the
  // last reference to it.
  const int fd = memfd_create("text", MFD_CLOEXEC);
  // A short write would make a test compare the wrong text, so it aborts the whole run. The write
  // also leaves the file offset at the end of the text, so whatever reads the descriptor has to
  // start from the beginning by itself.
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  return fd;
}

// Gives the texts to compare_files in its fixed order, output first and answers second; swapping
// them would swap "read" and "expected" in each difference.
Comparison compare_texts(const std::string& output, const std::string& answers) {
  const int a = memory_file(output), b = memory_file(answers);
  const Comparison d = compare_files(a, b);
  close(a);
  close(b);
  return d;
}

}  // namespace

// Lines are matched by number and their tokens by exact bytes. Blanks and tabs between tokens, a
// CR at a line's end and empty lines at the end of either text count for nothing, while an empty
// line in the middle is a line of its own and shifts the ones after it.
TEST(GradeCompare, TokensLineByLine) {
  struct Row {
    const char* what;
    std::string output, answers;
    std::string diff;  // "" when the output is right
  };
  const Row table[] = {
      {"the same", "3 a b\n1 c\n", "3 a b\n1 c\n", ""},
      {"runs of blanks and tabs", "  3\t a   b \n1\tc\n", "3 a b\n1 c\n", ""},
      {"CR LF", "3 a b\r\n1 c\r\n", "3 a b\n1 c\n", ""},
      {"trailing empty lines", "3 a b\n1 c\n\n \n\t\r\n", "3 a b\n1 c\n", ""},
      {"no final line feed", "3 a b\n1 c", "3 a b\n1 c\n", ""},
      {"a wrong token", "3 a b\n1 d\n", "3 a b\n1 c\n", "line 2: read \"1 d\", expected \"1 c\""},
      {"tokens joined", "3 ab\n1 c\n", "3 a b\n1 c\n", "line 1: read \"3 ab\", expected \"3 a b\""},
      {"a token too many", "3 a b c\n", "3 a b\n", "line 1: read \"3 a b c\", expected \"3 a b\""},
      {"letter case counts", "3 A b\n", "3 a b\n", "line 1: read \"3 A b\", expected \"3 a b\""},
      {"a line too few", "3 a b\n", "3 a b\n1 c\n", "line 2: read end of output, expected \"1 c\""},
      {"a line too many", "3 a b\n1 c\n5 x\n", "3 a b\n1 c\n",
       "line 3: read \"5 x\", expected end of answers"},
      {"an empty line inside", "3 a b\n\n1 c\n", "3 a b\n1 c\n", "line 2: read \"\", expected \"1 c\""},
      {"lines split", "3 a\nb\n", "3 a b\n", "line 1: read \"3 a\", expected \"3 a b\""},
      {"a lone CR inside a line", "3 a\rb\n", "3 a b\n", "line 1: read \"3 a\\rb\", expected \"3 a b\""},
      {"no output", "", "3 a b\n", "line 1: read end of output, expected \"3 a b\""},
      {"a long line is cut", std::string(100, 'x') + "\n", "1 y\n",
       "line 1: read \"" + std::string(60, 'x') + "...\", expected \"1 y\""},
      {"a difference late in a long line is shown", "9" + std::string(99, ' ') + "a b\n",
       "9" + std::string(99, ' ') + "a c\n",
       "line 1: read \"..." + std::string(18, ' ') + "a b\", expected \"..." + std::string(18, ' ') +
           "a c\""},
      {"a difference past the first buffer of a long line", std::string(70000, 'y') + "a\n",
       std::string(70000, 'y') + "b\n",
       "line 1: read \"..." + std::string(20, 'y') + "a\", expected \"..." + std::string(20, 'y') + "b\""},
      {"a token that is a prefix of the expected one", "12\n", "123\n",
       "line 1: read \"12\", expected \"123\""},
      {"a token that the expected one is a prefix of", "123\n", "12\n",
       "line 1: read \"123\", expected \"12\""},
      {"a missing last line is not a trailing empty line", "3 a b\n\n \t\n", "3 a b\n1 c\n",
       "line 2: read end of output, expected \"1 c\""},
      {"a token after many empty lines", "3 a b\n" + std::string(100000, '\n') + "5\n", "3 a b\n",
       "line 100002: read \"5\", expected end of answers"},
      {"blank lines against the end of the answers", "1 c\n\r\n \n\t\r\n\n", "1 c\n", ""},
      {"trailing empty answer lines", "1 c\n", "1 c\n\n\n", ""},
      {"a CR at the very end", "3 a b\r", "3 a b\n", ""},
      {"both empty", "", "", ""},
      {"bytes outside printable ASCII are escaped", std::string("1 a\0b\x1b[m\\\xff\n", 12), "1 ab\n",
       "line 1: read \"1 a\\x00b\\x1b[m\\\\\\xff\", expected \"1 ab\""},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    const Comparison d = compare_texts(row.output, row.answers);
    EXPECT_FALSE(d.fault);
    // An empty diff text in the row means acceptance, so this checks the outcome for accepted and
    // rejected rows alike.
    EXPECT_EQ(d.diff.has_value(), !row.diff.empty());
    // The check above does not stop the test when it fails, so the optional is tested again before
    // it is read.
    if (d.diff) {
      EXPECT_EQ(describe(*d.diff), row.diff);
    }
  }
}

TEST(GradeCompare, AnUnreadableFileIsTheGradersFailure) {
  const int answers = memory_file("1 c\n");
  const int dir = open("/", O_RDONLY | O_DIRECTORY);  // read() of a folder fails with EISDIR
  // The folder stands first as the output and then, below, second as the answers, because each
  // side has its own message.
  const Comparison d = compare_files(dir, answers);
  EXPECT_EQ(d.fault.value_or(""), "cannot read the output back: Is a directory");
  // A failed read must not also be reported as a difference, or the solution would be blamed for
  // it.
  EXPECT_FALSE(d.diff);
  const Comparison e = compare_files(answers, dir);
  EXPECT_EQ(e.fault.value_or(""), "cannot read the answer file: Is a directory");
  EXPECT_EQ(judge_output(e).verdict, Verdict::fail);
  close(dir);
  close(answers);
}

TEST(GradeVerdict, LimitsFirstThenTheEndThenTheOutput) {
  // The shifts give bytes: 64 MiB of memory and 8 MiB of output. The wall bound follows from the
  // CPU limit as 2 x 1 s + 1 s = 3 s.
  const Limits lim{1.0, 1.0, 64LL << 20, 8LL << 20};  // TLE past 1 s of CPU or 3 s of wall time
  // Builds the figures of a finished run. The code is an exit status when exited is true and a
  // signal number when it is false; stop tells whether the grader itself ended the run, and for
  // which limit.
  auto run = [](double cpu, double wall, long long peak, long long size, bool exited, int code,
                Stop stop = Stop::none) {
    Figures r;
    r.cpu = cpu;
    r.wall = wall;
    r.peak = peak;
    r.size = size;
    r.exited = exited;
    r.code = code;
    r.stop = stop;
    return r;
  };
  // Works on a copy, so a row can wrap any run in it.
  auto lost = [](Figures r) {
    r.init_lost = true;
    return r;
  };
  // 100 MiB is over both the memory and the output limit, so one value serves for either figure.
  const long long big = 100LL << 20;
  struct Row {
    const char* what;
    Figures r;
    std::string word, detail;  // "" word: the output decides
  };
  // Rows that break several limits at once fix the order: a lost init comes first, then time,
  // memory, output, and last the signal or exit status. A figure equal to its limit passes, and
  // one byte more of memory is an MLE. A stop by the grader counts even when the figures look
  // fine, as with 2.00 s of wall time under Stop::time. SIGXCPU alone does not make a TLE: at 0.2
  // s of CPU it is a crash like any other.
  const Row table[] = {
      {"over every limit and killed", run(1.5, 4, big, big, false, SIGKILL, Stop::time), "TLE",
       "CPU 1.50 s, wall 4.00 s, limit 1.00 s"},
      {"CPU time over, ended well", run(1.01, 1.1, 0, 0, true, 0), "TLE",
       "CPU 1.01 s, wall 1.10 s, limit 1.00 s"},
      {"wall time over twice the limit plus 1 s", run(0.1, 3.01, 0, 0, true, 0), "TLE",
       "CPU 0.10 s, wall 3.01 s, limit 1.00 s"},
      {"wall time just under", run(0.1, 2.99, 0, 0, true, 0), "", ""},
      {"the CPU backstop's signal", run(2.1, 2.2, 0, 0, false, SIGXCPU), "TLE",
       "CPU 2.10 s, wall 2.20 s, limit 1.00 s"},
      {"SIGXCPU raised under the limit", run(0.2, 0.3, 0, 0, false, SIGXCPU), "RE",
       "killed by signal 24 (CPU time limit exceeded)"},
      {"stopped for time under the limit (wall)", run(0.2, 2, 0, 0, false, SIGKILL, Stop::time), "TLE",
       "CPU 0.20 s, wall 2.00 s, limit 1.00 s"},
      {"memory and output over, killed", run(0.5, 1, big, big, false, SIGKILL, Stop::memory), "MLE",
       "over 64 MiB"},
      {"a peak over, ended well", run(0.5, 1, (64LL << 20) + 1, 0, true, 0), "MLE", "over 64 MiB"},
      {"output over, crashed", run(0.5, 1, 0, big, false, SIGSEGV), "OLE", "over 8 MiB"},
      {"stopped for output", run(0.5, 1, 0, 0, false, SIGKILL, Stop::output), "OLE", "over 8 MiB"},
      {"a crash", run(0.5, 1, 0, 0, false, SIGSEGV), "RE", "killed by signal 11 (Segmentation fault)"},
      {"killed by someone else", run(0.5, 1, 0, 0, false, SIGKILL), "RE", "killed by signal 9 (Killed)"},
      {"the file size signal is not the grader's limit", run(0.5, 1, 0, 0, false, SIGXFSZ), "RE",
       "killed by signal 25 (File size limit exceeded)"},
      {"a non-zero exit status", run(0.5, 1, 0, 0, true, 3), "RE", "exit status 3"},
      {"an init lost by the grader, over every limit", lost(run(1.5, 4, big, big, false, SIGKILL)), "FAIL",
       "the run's init ended without the solution's end (signal 9)"},
      {"at every limit exactly", run(1.0, 3.0, 64LL << 20, 8LL << 20, true, 0), "", ""},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    const Judgement v = judge_run(row.r, lim);
    // An empty word means that judge_run found nothing against the run and leaves the verdict to
    // the output.
    EXPECT_EQ(verdict_name(v.verdict), row.word);
    EXPECT_EQ(v.detail, row.detail);
  }
  // A Comparison left as constructed has neither fault nor difference, which is what an accepted
  // output looks like.
  Comparison same, wrong;
  wrong.diff = Difference{2, "\"1\"", "end of answers"};
  EXPECT_EQ(judge_output(same).verdict, Verdict::ok);
  EXPECT_EQ(judge_output(wrong).verdict, Verdict::wa);
  EXPECT_EQ(judge_output(wrong).detail, "line 2: read \"1\", expected end of answers");
}

// A case's one rule: a FAIL of the grader's first, then the figures (an RE with the first line of
// standard error), then the output's comparison; the same case judged under a smaller limit.
TEST(GradeVerdict, ACaseFromItsFiguresThenItsOutput) {
  // The two limits differ only in CPU time, so a changed verdict between them comes from time
  // alone. Under the smaller one, 0.5 s is over and 0.05 s is not.
  const Limits two{2.0, 1.0, 64LL << 20, 8LL << 20}, tenth{0.1, 1.0, 64LL << 20, 8LL << 20};
  // Wall time is set equal to CPU time, so it stays well below its own bound (2 x 0.1 s + 1 s =
  // 1.2 s under the smaller limit) and the CPU time decides. An empty output means that the
  // comparison has not been made.
  auto a_case = [](double cpu, bool exited, int code, std::optional<Judgement> output) {
    CaseResult c;
    c.figures.cpu = cpu;
    c.figures.wall = cpu;
    c.figures.exited = exited;
    c.figures.code = code;
    c.output = std::move(output);
    // Set for every row, though only the RE row may show it. The text holds a backslash and a t,
    // not a tab, and must come through unchanged.
    c.stderr_first = "oops\\t";
    return c;
  };
  const Judgement ok{Verdict::ok, ""}, wa{Verdict::wa, "line 1"}, fail{Verdict::fail, "cannot read"};
  struct Row {
    const char* what;
    CaseResult c;
    Verdict at_two, at_tenth;
    std::string detail_at_two;
  };
  // With the smaller limit, OK and RE at 0.5 s both turn into TLE, because time is judged before
  // the exit status and the output. The row with a FAIL stays a FAIL at the same 0.5 s, since a
  // fault of the grader says nothing about the solution. WA at 0.05 s is within both limits and
  // stays as it is.
  const Row table[] = {
      {"compared OK", a_case(0.5, true, 0, ok), Verdict::ok, Verdict::tle, ""},
      {"compared WA", a_case(0.05, true, 0, wa), Verdict::wa, Verdict::wa, "line 1"},
      {"not compared yet", a_case(0.05, true, 0, std::nullopt), Verdict::none, Verdict::none, ""},
      {"an RE", a_case(0.5, true, 3, std::nullopt), Verdict::re, Verdict::tle, "exit status 3: oops\\t"},
      {"an answer that cannot be read", a_case(0.5, true, 0, fail), Verdict::fail, Verdict::fail,
       "cannot read"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    const Judgement at_two = judge_case(row.c, two);
    EXPECT_EQ(at_two.verdict, row.at_two);
    EXPECT_EQ(at_two.detail, row.detail_at_two);
    EXPECT_EQ(judge_case(row.c, tenth).verdict, row.at_tenth);
  }
}

TEST(GradeDerivedLimit, TwiceTheSlowestRoundedUpToATenth) {
  struct Row {
    double slowest, limit;
  };
  // Worked through: 0.11 doubles to 0.22 and rounds up to 0.3, while 0.051 gives 0.102 and so 0.2.
  // A value that is already a whole tenth stays, as 0.2 gives 0.4. Zero still gets 0.1, so a
  // derived limit is not zero.
  const Row table[] = {
      {0.11, 0.3}, {0.15, 0.3},  // 0.30000000000000004 is still 0.3
      {0.05, 0.1}, {0.051, 0.2},     {0, 0.1}, {0.2, 0.4},
      {1.26, 2.6}, {0.1 + 0.2, 0.6},  // user plus system time, 0.30000000000000004: still 0.6, not 0.7
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.slowest);
    // Compares within a few units in the last place, since tenths have no exact binary form.
    EXPECT_DOUBLE_EQ(derived_limit(row.slowest), row.limit);
  }
}

// A case file that is a folder is refused before anything runs, input or answer alike.
TEST(GradeCaseFiles, AFolderInPlaceOfACaseFile) {
  for (const char* name : {".45.in", ".45.out"}) {
    SCOPED_TRACE(name);
    // A new folder for each name, so the first round's damage does not reach the second.
    TempDir dir;
    // The whole set from 41 to 50 is written in good order, so that the one replaced below is the
    // only thing to complain about.
    for (int t = 41; t <= 50; ++t) {
      write_file(dir.path + "/." + std::to_string(t) + ".in", "1\n");
      write_file(dir.path + "/." + std::to_string(t) + ".out", "1\n");
    }
    const std::string path = dir.path + "/" + name;
    // The regular file has to go first: create_directory does not replace one.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(check_case_files(dir.path).value_or(""), "cannot read " + path + ": not a regular file");
  }
}

TEST(GradePrograms, WhatCanBeStartedIsToldBeforeAnythingRuns) {
  TempDir dir;
  // A real program of the machine the test runs on, so the unchanged copy must be startable and
  // each damaged copy differs from it in a known way.
  const std::string elf = read_file("/bin/true");
  // rfind with position 0 asks whether the text starts with the magic bytes. The literal is in two
  // pieces because E is a hex digit and would be read as part of the \x escape.
  ASSERT_EQ(elf.rfind("\x7f"
                      "ELF",
                      0),
            0u);
  // Bytes 18 and 19 hold the machine number, low byte first. Swapping the two values makes the
  // binary foreign on either kind of host.
  std::string foreign = elf;
  foreign[18] = static_cast<char>(foreign[18] == 0x3e ? 0xb7 : 0x3e);  // x86-64 <-> AArch64
  foreign[19] = 0;
  std::string big_endian = elf;
  big_endian[5] = 2;  // EI_DATA: ELFDATA2MSB
  std::string no_headers = elf;
  // Both bytes of the count are cleared; with no program headers there is nothing to load, and the
  // file is reported as truncated.
  no_headers[56] = no_headers[57] = 0;  // e_phnum of a 64-bit header
  struct Row {
    // Also used as the file's name in the temporary folder, so names must differ and hold no
    // slash.
    const char* name;
    std::string text;
    std::string why;  // "" when it can be started
  };
  // The cuts fall in different parts of a 64-bit ELF file: 10 bytes end inside the 16-byte
  // identification, 20 just after the machine number, 40 inside the 64-byte header and 100 past
  // it. The two segment rows stop at "byte " because the number that follows depends on the binary
  // installed.
  const Row table[] = {
      {"binary", elf, ""},
      {"script", "#!/bin/sh\necho\n", ""},
      {"script with an argument", "#! /usr/bin/env sh\necho\n", ""},
      {"truncated", elf.substr(0, 100), "a truncated binary"},
      {"header only", elf.substr(0, 20), "a truncated binary"},
      {"identification cut short", elf.substr(0, 10), "a truncated binary"},
      {"header cut short", elf.substr(0, 40), "a truncated binary"},
      {"foreign", foreign, "a binary for another kind of machine"},
      {"the other byte order", big_endian, "a binary for another kind of machine"},
      {"no program headers", no_headers, "a truncated binary"},
      {"crlf", "#!/bin/sh\r\necho\r\n",
       "its #! line ends in CR LF (a CR would be part of the interpreter's name or argument)"},
      {"crlf after an argument", "#!/usr/bin/env sh\r\n",
       "its #! line ends in CR LF (a CR would be part of the interpreter's name or argument)"},
      {"no interpreter", "#!\n", "no interpreter after #!"},
      {"missing interpreter", "#!/nonexistent/sh\n",
       "its interpreter /nonexistent/sh is not an executable file"},
      {"text", "just notes\n", "not a program (neither a binary nor a script that starts with #!)"},
      // Cut where the program headers are whole but a segment is not: the kernel would map it
      // and the program crash when it touches what is missing.
      {"cut at 1,000 bytes", elf.substr(0, 1000), "a truncated binary (a segment ends at byte "},
      {"cut at 10,000 bytes", elf.substr(0, 10000), "a truncated binary (a segment ends at byte "},
      {"interpreter missing through env", "#!/usr/bin/env no-such-interpreter-here\n",
       "its interpreter no-such-interpreter-here (through /usr/bin/env) is not on PATH"},
      {"through env -S", "#!/usr/bin/env -S no-such-interpreter-here -x\n",
       "its interpreter no-such-interpreter-here (through /usr/bin/env) is not on PATH"},
      {"through env, found", "#!/usr/bin/env -S sh -e\n", ""},
      {"not executable", "#!/bin/sh\n", "not an executable file"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.path + "/" + row.name;
    write_file(path, row.text);
    // The row without the execute bit has a valid #! line, so only its mode can be the reason. The
    // name is made a std::string because comparing two char pointers would compare addresses.
    chmod(path.c_str(), std::string(row.name) == "not executable" ? 0644 : 0755);
    const Error why = why_not_startable(path);
    // Startable rows need a check of their own: the prefix check below, with an empty prefix,
    // would accept any reason at all.
    if (row.why.empty())
      EXPECT_EQ(why.value_or(""), "");
    else
      EXPECT_EQ(why.value_or("").substr(0, row.why.size()), row.why);
  }
}

// A children list longer than any buffer is read whole: 4000 children, 20 KB and more of pids.
TEST(GradeProcTree, AChildrenListIsReadWhole) {
  std::vector<pid_t> kids;
  for (int k = 0; k < 4000; ++k) {
    const pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
      // The child only has to exist until it is killed. Should pause return, _exit ends it without
      // running the test program's own exit handlers.
      pause();
      _exit(0);
    }
    kids.push_back(kid);
  }
  // The list is taken while all the children live, and checked only after they are killed and
  // reaped, so a mismatch leaves none behind.
  std::vector<pid_t> found = children_of(getpid());
  for (const pid_t kid : kids)
    kill(kid, SIGKILL);
  for (const pid_t kid : kids)
    waitpid(kid, nullptr, 0);
  // Pids can wrap round, so the order of the forks need not be ascending. The result of
  // children_of is compared as it comes: it has to be in ascending order and hold no other child
  // of the test process.
  std::sort(kids.begin(), kids.end());
  EXPECT_EQ(found, kids);
}

// A process found in a walk is signalled only while it is still the one found: a pid whose start
// time differs (reused since the walk) is left alone.
// A program name may hold ')' and spaces: the fields after it are still read right.
TEST(GradeProcTree, ANameWithAParenthesisIsReadRight) {
  const pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    // Parent and child both set the group, so it is in place whichever of them runs first.
    setpgid(0, 0);
    // A reader that stops at the first ")" would take Z for the state and 1 for the parent. The
    // nine characters fit the kernel's limit of 15 for a name.
    prctl(PR_SET_NAME, "a) Z 1 (b");
    for (;;)
      pause();
  }
  setpgid(kid, kid);
  // Declared before the first ASSERT that follows the fork, because a failing ASSERT returns from
  // the test at once and only a destructor still runs then.
  struct Reaper {  // the child ends with the test, whichever check fails
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{kid};
  ProcStat s;
  bool renamed = false;
  // Waits up to about a second, 1,000 rounds of 1 ms. Without it the stat could be read while the
  // child still has the test program's name, and the test would prove nothing.
  for (int round = 0; round < 1000 && !renamed; ++round) {  // until the child has renamed itself
    renamed = read_file("/proc/" + std::to_string(kid) + "/comm") == "a) Z 1 (b\n";
    if (!renamed) usleep(1000);
  }
  ASSERT_TRUE(renamed);
  ASSERT_TRUE(read_stat(kid, s));
  EXPECT_EQ(s.state, 'S');
  // The child leads its own group, so the group's number is its pid. A shifted field would give
  // another value.
  EXPECT_EQ(s.group, kid);
  EXPECT_EQ(s.threads, 1);
}

TEST(GradeProcTree, OnlyTheProcessFoundIsSignalled) {
  const pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    pause();
    _exit(0);
  }
  ProcStat s;
  ASSERT_TRUE(read_stat(kid, s));
  // The right pid with a start time one off stands for a pid that was reused after the walk.
  kill_found({kid, s.start + 1});
  // Gives a signal sent by mistake time to end the child; without the pause, the check below could
  // pass too early.
  usleep(20000);
  // With WNOHANG, 0 means that the child exists and has not ended.
  EXPECT_EQ(waitpid(kid, nullptr, WNOHANG), 0);  // still running
  kill_found({kid, s.start});
  int ws = 0;
  // Blocks until the child ends and reaps it, so the status tells which signal ended it.
  ASSERT_EQ(waitpid(kid, &ws, 0), kid);
  EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGKILL);
}

TEST(GradeSubmissions, GlobsMatchAsTheFormatSays) {
  struct Row {
    const char* glob;
    const char* name;
    bool matches;
  };
  const Row table[] = {
      {"accepted/*", "accepted/direct", true},
      {"accepted/*", "wrong_answer/direct", false},
      {"*", "accepted/direct", false},
      {"*/*", "accepted/direct", true},
      {"*/slow*", "brute_force/slow_py", true},
      {"{accepted,rejected}/x", "rejected/x", true},
      {"{accepted,rejected}/x", "wrong_answer/x", false},
      {"a/{b,c{d,e}}", "a/ce", true},
      {"a/{b,c{d,e}}", "a/c", false},
      {"a/?.py", "a/x.py", true},
      {"a/?.py", "a/xy.py", false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(row.glob) + " " + row.name);
    EXPECT_EQ(glob_matches(row.glob, row.name), row.matches);
  }
}
