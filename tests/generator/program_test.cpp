// The real executable, run in empty folders: the twenty files against the reference sums, their
// format, repeatability, the command line, the output folder, and failures (a directory in the
// way, a file size limit, ending signals, an address-space limit, a full and a read-only file
// system where this machine lets the test mount one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string exe = TEST_CASE5_EXE;

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (int t = 41; t <= 50; ++t) {
    names.push_back("." + std::to_string(t) + ".in");
    names.push_back("." + std::to_string(t) + ".out");
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Checks every file of `names` in dir against the reference sums.
void expect_reference(const std::string& dir, const std::vector<std::string>& names) {
  static const std::map<std::string, std::string> sums = load_sums(REFERENCE_SUMS);
  for (const auto& name : names)
    EXPECT_EQ(sha256_hex(read_file(dir + "/" + name)), sums.at(name)) << name;
}

bool is_number(const std::string& s, int lo, int hi, int& value) {
  if (s.empty() || s.size() > 6 || s[0] == '0') return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  value = std::stoi(s);
  return lo <= value && value <= hi;
}

// The input file's format, checked as a reader who trusts nothing. Values and bounds come from a
// source whose largest value is 32767, reduced without widening: none exceeds 32768.
void expect_input_format(const std::string& text) {
  const int size = 40000, words = 40000, queries = 5000;
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  ASSERT_EQ(text.find('\r'), std::string::npos);
  const std::vector<std::string> lines = split_lines(text);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 + words + queries));
  EXPECT_EQ(lines[0], "40000 40000 5000");
  const std::string& array = lines[1];
  EXPECT_EQ(static_cast<int>(std::count(array.begin(), array.end(), ' ')), size - 1);
  std::size_t start = 0;
  int value = 0, values = 0;
  for (;;) {
    const std::size_t end = std::min(array.find(' ', start), array.size());
    ASSERT_TRUE(is_number(array.substr(start, end - start), 1, 32768, value)) << "array value " << values + 1;
    ++values;
    if (end == array.size()) break;
    start = end + 1;
  }
  EXPECT_EQ(values, size);
  EXPECT_TRUE(value == 1 || value == 2) << "last value " << value;
  std::set<std::string> seen;
  for (int w = 1; w <= words; ++w) {
    const std::string& word = lines[static_cast<std::size_t>(w + 1)];
    ASSERT_TRUE(1 <= word.size() && word.size() <= 10) << "word " << w;
    for (const char c : word)
      ASSERT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << "word " << w;
    ASSERT_TRUE(seen.insert(word).second) << "word " << w << " repeats: " << word;
  }
  for (int i = 1; i <= queries; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(words + 1 + i)];
    const std::size_t sp = line.find(' ');
    int l = 0, r = 0;
    ASSERT_NE(sp, std::string::npos) << "query " << i;
    ASSERT_TRUE(is_number(line.substr(0, sp), 1, 32768, l)) << "query " << i;
    ASSERT_TRUE(is_number(line.substr(sp + 1), 1, 32768, r)) << "query " << i;
    ASSERT_LE(l, r) << "query " << i;
  }
}

// One run shared by the tests that only read its files.
class FullRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    result_ = new RunResult(run_program(exe, {}, dir_->path));
  }
  static void TearDownTestSuite() {
    delete result_;
    delete dir_;
  }
  static TempDir* dir_;
  static RunResult* result_;
};
TempDir* FullRun::dir_ = nullptr;
RunResult* FullRun::result_ = nullptr;

}  // namespace

TEST_F(FullRun, WritesExactlyTheTwentyReferenceFilesSilently) {
  EXPECT_EQ(result_->status, 0);
  EXPECT_EQ(result_->out, "");
  EXPECT_EQ(result_->err, "");
  EXPECT_EQ(list_dir(dir_->path), case_names());
  expect_reference(dir_->path, case_names());
}

TEST_F(FullRun, InputFilesAreWellFormed) {
  for (int t = 41; t <= 50; ++t) {
    SCOPED_TRACE(t);
    expect_input_format(read_file(dir_->path + "/." + std::to_string(t) + ".in"));
  }
}

TEST_F(FullRun, CasesDifferAndASecondRunRepeatsThemOverOldFiles) {
  std::set<std::string> inputs;
  for (int t = 41; t <= 50; ++t)
    inputs.insert(read_file(dir_->path + "/." + std::to_string(t) + ".in"));
  EXPECT_EQ(inputs.size(), 10u);
  TempDir again;
  write_file(again.path + "/.41.in", std::string(2000000, 'x'));  // longer than the real file
  write_file(again.path + "/.50.out", "stale\n");
  const RunResult r = run_program(exe, {}, again.path);
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(list_dir(again.path), case_names());
  for (const auto& name : case_names())
    EXPECT_TRUE(read_file(again.path + "/" + name) == read_file(dir_->path + "/" + name)) << name;
}

TEST(CommandLine, HelpVersionAndWrongArguments) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out_starts, err_starts;
  };
  const Row table[] = {
      {{"--help"}, 0, "Usage: test_case5 [-j N] [--] [DIR]\n", ""},
      {{"-h"}, 0, "Usage: test_case5 [-j N] [--] [DIR]\n", ""},
      {{"-j", "3", "--help"}, 0, "Usage: test_case5 [-j N] [--] [DIR]\n", ""},
      {{"--", "a", "b"}, 2, "", "test_case5: unexpected argument 'b'\n"},
      {{"--", ""}, 2, "", "test_case5: empty folder name ''\n"},
      {{"--version"}, 0, "test_case5 1.", ""},
      {{"--v"}, 0, "test_case5 1.", ""},  // any unambiguous beginning, as in the other programs
      {{"--hel"}, 0, "Usage: test_case5 [-j N] [--] [DIR]\n", ""},
      {{"-j", "2", "--ver"}, 0, "test_case5 1.", ""},
      {{"--versions"}, 2, "", "test_case5: unknown option '--versions'\n"},
      {{"--v=1"}, 2, "", "test_case5: unknown option '--v=1'\n"},
      {{"-x"}, 2, "", "test_case5: unknown option '-x'\nUsage: test_case5"},
      {{"--all"}, 2, "", "test_case5: unknown option '--all'\n"},
      {{"out", "more"}, 2, "", "test_case5: unexpected argument 'more'\n"},
      {{"--help", "more"}, 2, "", "test_case5: unexpected argument 'more'\n"},
      {{""}, 2, "", "test_case5: empty folder name ''\n"},
      // The number of threads: 1 to 10, in plain decimal, as the next argument or joined to -j.
      {{"-j", "0"}, 2, "", "test_case5: -j takes a number of threads from 1 to 10, not '0'\nUsage"},
      {{"-j0"}, 2, "", "test_case5: -j takes a number of threads from 1 to 10, not '0'\n"},
      {{"-j", "11"}, 2, "", "test_case5: -j takes a number of threads from 1 to 10, not '11'\n"},
      {{"-j", "99999999999"},
       2,
       "",
       "test_case5: -j takes a number of threads from 1 to 10, not '99999999999'\n"},
      {{"-j", "x"}, 2, "", "test_case5: -j takes a number of threads from 1 to 10, not 'x'\n"},
      {{"-j", "-1"}, 2, "", "test_case5: -j takes a number of threads from 1 to 10, not '-1'\n"},
      {{"-j", "2x"}, 2, "", "test_case5: -j takes a number of threads from 1 to 10, not '2x'\n"},
      {{"-j", ""}, 2, "", "test_case5: -j takes a number of threads from 1 to 10, not ''\n"},
      {{"-j"}, 2, "", "test_case5: missing number of threads after '-j'\n"},
      {{"-jx"}, 2, "", "test_case5: unknown option '-jx'\n"},
      {{"--", "-j", "2"}, 2, "", "test_case5: unexpected argument '2'\n"},
      {{"-j", "2", "a", "b"}, 2, "", "test_case5: unexpected argument 'b'\n"},
  };
  for (const Row& row : table) {
    std::string args;
    for (const auto& arg : row.args)
      args += " '" + arg + "'";
    SCOPED_TRACE(args);
    TempDir dir;
    const RunResult r = run_program(exe, row.args, dir.path);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out.substr(0, row.out_starts.size()), row.out_starts);
    EXPECT_EQ(r.err.substr(0, row.err_starts.size()), row.err_starts);
    EXPECT_EQ(row.out_starts.empty(), r.out.empty());
    EXPECT_EQ(row.err_starts.empty(), r.err.empty());
    EXPECT_TRUE(list_dir(dir.path).empty());
  }
}

TEST(Threads, EveryNumberOfThreadsWritesTheReferenceFiles) {
  // The default is covered by FullRun; -j 1 is a run on one thread only; both forms of -j.
  const std::vector<std::vector<std::string>> table = {
      {"-j", "1"}, {"-j2"}, {"-j", "4", "--", "out"}, {"-j", "10"}};
  for (const auto& args : table) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    TempDir dir;
    const RunResult r = run_program(exe, args, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    const std::string folder = args.back() == "out" ? dir.path + "/out" : dir.path;
    EXPECT_EQ(list_dir(folder), case_names());
    expect_reference(folder, case_names());
  }
}

TEST(OutputFolder, FilesHaveTheUsualPermissions) {
  // As any program's new files: 0666 less the umask.
  for (const mode_t mask : {022, 077, 002}) {
    SCOPED_TRACE(mask);
    TempDir dir;
    ASSERT_EQ(run_program(exe, {}, dir.path, [mask] { umask(mask); }).status, 0);
    for (const auto& name : list_dir(dir.path)) {
      struct stat st {};
      ASSERT_EQ(stat((dir.path + "/" + name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name;
    }
  }
}

TEST(CommandLine, TwoDashesEndTheOptions) {
  for (const char* name : {"-x", "--help", "--"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const RunResult r = run_program(exe, {"--", name}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(list_dir(dir.path + "/" + name).size(), 20u);
  }
  TempDir dir;
  EXPECT_EQ(run_program(exe, {"--"}, dir.path).status, 0);  // no DIR: the working folder
  EXPECT_EQ(list_dir(dir.path).size(), 20u);
}

TEST(CommandLine, HelpToAFullStandardOutputFails) {
  for (const char* arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    TempDir dir;
    const RunResult r = run_program(exe, {arg}, dir.path, [] {
      const int full = open("/dev/full", O_WRONLY);
      if (full < 0 || dup2(full, 1) < 0) _exit(126);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "test_case5: cannot write standard output: No space left on device\n");
  }
}

TEST(OutputFolder, FilesGoIntoTheFolderMadeWithItsParents) {
  TempDir dir;
  const RunResult r = run_program(exe, {"out/a/b"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"out"});
  EXPECT_EQ(list_dir(dir.path + "/out/a/b"), case_names());
  expect_reference(dir.path + "/out/a/b", case_names());
  // An existing folder, named with a trailing slash, and an absolute path.
  const RunResult again = run_program(exe, {dir.path + "/out/a/b/"}, dir.path);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(list_dir(dir.path + "/out/a/b"), case_names());
}

TEST(OutputFolder, MessagesNameTheFileAsTheUserGaveIt) {
  TempDir dir;
  std::filesystem::create_directories(dir.path + "/out/.43.out");
  const RunResult r = run_program(exe, {"out"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "test_case5: cannot write out/.43.out: Is a directory\n");
  EXPECT_EQ(list_dir(dir.path + "/out").size(), 6u);  // cases 41, 42, .43.in and the folder
  write_file(dir.path + "/plain", "a file\n");
  const RunResult file = run_program(exe, {"plain/sub"}, dir.path);
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "test_case5: cannot create folder plain/sub: Not a directory\n");
  const RunResult itself = run_program(exe, {"plain"}, dir.path);  // DIR is a regular file
  EXPECT_EQ(itself.status, 1);
  EXPECT_EQ(itself.err, "test_case5: cannot create folder plain: Not a directory\n");
  EXPECT_EQ(read_file(dir.path + "/plain"), "a file\n");
}

TEST(WriteFailure, DirectoryInTheWayStopsTheRunAndKeepsEarlierFiles) {
  // With threads the later cases are drawn and often written before .43.out fails: they are not
  // renamed, as the files go into place in a one-thread run's order.
  for (const char* jobs : {"1", "4", "10"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    TempDir dir;
    std::filesystem::create_directory(dir.path + "/.43.out");
    const RunResult r = run_program(exe, {"-j", jobs}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "test_case5: cannot write .43.out: Is a directory\n");
    const std::vector<std::string> done = {".41.in", ".41.out", ".42.in", ".42.out", ".43.in"};
    std::vector<std::string> expected = done;
    expected.push_back(".43.out");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list_dir(dir.path), expected);  // no temporary file is left behind
    EXPECT_TRUE(std::filesystem::is_empty(dir.path + "/.43.out"));
    expect_reference(dir.path, done);
  }
}

TEST(WriteFailure, FileSizeLimitIsAnOrdinaryWriteFailure) {
  // SIGXFSZ at its default, as a shell leaves it: the program must not be killed by it. A limit
  // in the middle of .41.in, and one byte short of its end, which bites in the last flush.
  TempDir ref;
  ASSERT_EQ(run_program(exe, {}, ref.path).status, 0);
  const long long size_41 = static_cast<long long>(std::filesystem::file_size(ref.path + "/.41.in"));
  for (const long long limit : {300000LL, size_41 - 1}) {
    SCOPED_TRACE(limit);
    TempDir dir;
    const RunResult r = run_program(exe, {}, dir.path, [limit] {
      std::signal(SIGXFSZ, SIG_DFL);
      const rlimit l{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      setrlimit(RLIMIT_FSIZE, &l);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "test_case5: cannot write .41.in: File too large\n");
    EXPECT_TRUE(list_dir(dir.path).empty());
  }
}

namespace {

// Waits, polling the folder, until at least `done` case files are there under their names and at
// least `temps` temporary files are being written, then sends sig to pid; false when the run
// ended first.
bool signal_while_writing(const std::string& dir, std::size_t done, int pid, int sig, std::size_t temps = 1) {
  for (;;) {
    std::size_t finished = 0;
    std::size_t temporary = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().find(".tmp") != std::string::npos)
        ++temporary;
      else
        ++finished;
    }
    if (finished >= done && temporary >= temps) {
      kill(pid, sig);
      return true;
    }
    if (!process_running(pid)) return false;
    usleep(200);
  }
}

void expect_no_temporary_file(const std::string& dir) {
  for (const auto& name : list_dir(dir))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

}  // namespace

TEST(Interrupted, EveryEndingSignalRemovesTheTemporaryFile) {
  // Each signal at three moments the test sees: while the first file, the sixth and the twelfth
  // are being written. The program ends by the signal, no temporary file is left, and every file
  // under a case's name is the right one.
  for (const int sig :
       {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 1, SIGRTMAX}) {
    for (const std::size_t done : {0u, 5u, 11u}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " while file " + std::to_string(done + 1) + " is written");
      // One thread, so that the moment lasts a case's answering; a loaded machine may still keep
      // the test from looking in time, so the run is tried again until the moment is caught.
      bool sent = false;
      RunResult r;
      std::unique_ptr<TempDir> dir;
      for (int attempt = 0; attempt < 20 && !sent; ++attempt) {
        dir = std::make_unique<TempDir>();
        const std::string folder = dir->path;
        r = run_program(exe, {"-j", "1"}, folder, {},
                        [&](int pid) { sent = signal_while_writing(folder, done, pid, sig); });
      }
      ASSERT_TRUE(sent) << "the run ended before the moment came, 20 times";
      EXPECT_EQ(r.status, 128 + sig);
      EXPECT_EQ(r.out + r.err, "");
      expect_no_temporary_file(dir->path);
      expect_reference(dir->path, list_dir(dir->path));
    }
  }
}

TEST(Interrupted, EveryTemporaryFileOfEveryThreadIsRemoved) {
  // Ten threads: the inputs drawn ahead wait, complete, for the earlier answers before they are
  // renamed, while other files are written. A signal when two, three or five temporary files are
  // there at once removes all of them.
  for (const int sig : {SIGTERM, SIGINT, SIGPIPE}) {
    for (const std::size_t temps : {2u, 3u, 5u}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " with " + std::to_string(temps) + " temporary files");
      TempDir dir;
      bool sent = false;
      const std::string folder = dir.path;
      const RunResult r = run_program(exe, {"-j", "10"}, dir.path, {}, [&](int pid) {
        sent = signal_while_writing(folder, 0, pid, sig, temps);
      });
      ASSERT_TRUE(sent) << "the run ended before the moment came";
      EXPECT_EQ(r.status, 128 + sig);
      EXPECT_EQ(r.out + r.err, "");
      expect_no_temporary_file(dir.path);
      expect_reference(dir.path, list_dir(dir.path));
    }
  }
}

TEST(Interrupted, ASignalTheCallerIgnoresStaysIgnored) {
  TempDir dir;
  const std::string folder = dir.path;
  const RunResult r = run_program(
      exe, {}, dir.path, [] { signal(SIGHUP, SIG_IGN); },  // as nohup does
      [&](int pid) { signal_while_writing(folder, 3, pid, SIGHUP); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(list_dir(dir.path).size(), 20u);
  expect_reference(dir.path, list_dir(dir.path));
}

// In a container without an init the program is process 1 of its PID namespace, whose own
// signals the kernel drops: the handler's re-raise returns, and the program must still end.
TEST(Interrupted, AsProcessOneOfAPidNamespace) {
  TempDir dir;
  const std::string folder = dir.path;
  const RunResult r = run_program(
      exe, {}, dir.path,
      [] {  // a new PID namespace whose process 1 runs the program; this process passes on its status
        if (unshare(CLONE_NEWPID) != 0) _exit(125);
        const pid_t pid = fork();
        if (pid < 0) _exit(125);
        if (pid > 0) {
          int ws = 0;
          waitpid(pid, &ws, 0);
          _exit(WIFEXITED(ws) ? WEXITSTATUS(ws) : 124);
        }
      },
      [&](int proxy) {
        std::string kid;
        for (int round = 0; round < 5000 && kid.empty(); ++round) {
          std::ifstream children("/proc/" + std::to_string(proxy) + "/task/" + std::to_string(proxy) +
                                 "/children");
          children >> kid;
          if (kid.empty()) usleep(1000);
        }
        if (!kid.empty()) signal_while_writing(folder, 2, std::stoi(kid), SIGTERM);
      });
  if (r.status == 125) GTEST_SKIP() << "no PID namespace here: " << std::strerror(EPERM);
  EXPECT_EQ(r.status, 128 + SIGTERM);
  expect_no_temporary_file(dir.path);
  expect_reference(dir.path, list_dir(dir.path));
}

TEST(OutOfMemory, IsReportedAndLeavesNoTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#else
  // Raise the address-space limit step by step from where the program cannot even start (the
  // loader or the C++ run time fails) to where the run finishes. Every run that starts and cannot
  // finish must end with the message and status 1, leaving only complete case files; some of
  // them get past case 41 before memory runs out.
  bool started = false;
  std::size_t most_files = 0;
  for (long long kib = 8192; kib <= 65536; kib += started ? 256 : 512) {
    TempDir dir;
    const RunResult r = run_program(exe, {}, dir.path, [kib] {
      const rlimit l{static_cast<rlim_t>(kib) * 1024, static_cast<rlim_t>(kib) * 1024};
      setrlimit(RLIMIT_AS, &l);
    });
    if (!started && r.status != 0 && r.status != 1) continue;  // too little to start
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    if (r.status == 0) {
      ASSERT_TRUE(started) << "the run finished at the first limit where it started";
      EXPECT_GT(most_files, 0u) << "no run got past the first file";
      return;
    }
    started = true;
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "test_case5: out of memory\n");
    const std::vector<std::string> names = list_dir(dir.path);
    for (const auto& name : names)
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    expect_reference(dir.path, names);
    most_files = std::max(most_files, names.size());
  }
  FAIL() << "no limit let the run finish";
#endif
}

TEST(OutOfMemory, NeverAnAbortNearTheFloorNorForADeepFolder) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#else
  // Every limit in fine steps over the band where the program starts to run, then a folder 600
  // levels deep under a limit that the run itself fits in: an exit status and, for 1, the
  // message; never SIGABRT from an exception that could not be thrown.
  auto run_under = [](long long kib, const std::vector<std::string>& args, const std::string& dir) {
    return run_program(exe, args, dir, [kib] {
      const rlimit l{static_cast<rlim_t>(kib) * 1024, static_cast<rlim_t>(kib) * 1024};
      setrlimit(RLIMIT_AS, &l);
    });
  };
  long long floor = 8192;  // the first limit, in steps of 64 KiB, at which the program runs
  for (; floor < 16384; floor += 64) {
    TempDir dir;
    const int status = run_under(floor, {}, dir.path).status;
    if (status == 0 || status == 1) break;
  }
  int messages = 0;
  for (long long kib = floor - 64; kib <= floor + 1024; kib += 16) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    TempDir dir;
    const RunResult r = run_under(kib, {}, dir.path);
    EXPECT_NE(r.status, 128 + SIGABRT) << r.err;
    if (r.status == 1) {
      EXPECT_EQ(r.err, "test_case5: out of memory\n");
      ++messages;
    }
    expect_no_temporary_file(dir.path);
  }
  EXPECT_GT(messages, 0);
  std::string deep = "x";
  for (int level = 0; level < 600; ++level)
    deep += "/a";
  TempDir dir;
  const RunResult r = run_under(20000, {deep}, dir.path);
  EXPECT_TRUE(r.status == 0 || (r.status == 1 && r.err == "test_case5: out of memory\n"))
      << r.status << r.err;
  if (r.status == 0) {
    EXPECT_EQ(list_dir(dir.path + "/" + deep).size(), 20u);
  }
#endif
}

namespace {

// A small tmpfs over a temporary folder, for as long as the object lives; needs root.
struct TmpfsMount {
  TmpfsMount(const std::string& where, const char* options) : path(where) {
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
    if (!mounted) reason = std::strerror(errno);
  }
  ~TmpfsMount() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
  }
  std::string path, reason;
  bool mounted = false;
};

}  // namespace

TEST(WriteFailure, FullFileSystemKeepsFinishedCases) {
  TempDir dir;
  // Room for case 41 (about 0.9 MB) but not for case 42's input as well. One thread: with
  // more, the files of later cases take their room at the same time, and which of them the
  // file system refuses first is the scheduler's choice.
  TmpfsMount fs(dir.path, "size=1000k");
  if (!fs.mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.reason;
  const RunResult r = run_program(exe, {"-j", "1"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "test_case5: cannot write .42.in: No space left on device\n");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{".41.in", ".41.out"}));
  expect_reference(dir.path, {".41.in", ".41.out"});
}

TEST(WriteFailure, ReadOnlyFileSystem) {
  TempDir dir;
  TmpfsMount fs(dir.path, "size=1000k");
  if (!fs.mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.reason;
  ASSERT_EQ(mount("tmpfs", dir.path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1000k"), 0)
      << std::strerror(errno);
  const RunResult r = run_program(exe, {}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "test_case5: cannot write .41.in: Read-only file system\n");
  EXPECT_TRUE(list_dir(dir.path).empty());
}
