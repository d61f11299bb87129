// The kernels a user may have, made on this one by the test-only kernel setting: what the grader takes
// from each, its notes, and what honest and hostile solutions get there; a kernel without Landlock.
#include <seccomp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "confined_programs.h"
#include "grade_fixture.h"

namespace e2e {

namespace {

// The Landlock rights each ABI brings, as the kernel's documentation lists them: the oracle of
// what a grader on a kernel of that ABI must report handled.
const std::vector<std::pair<int, std::vector<std::string>>> rights_by_abi = {
    {1,
     {"execute", "write_file", "read_file", "read_dir", "remove_dir", "remove_file", "make_char", "make_dir",
      "make_reg", "make_sock", "make_fifo", "make_block", "make_sym"}},
    {2, {"refer"}},
    {3, {"truncate"}},
    {4, {"bind_tcp", "connect_tcp"}},
    {5, {"ioctl_dev"}},
    {6, {"scope_abstract_unix_socket", "scope_signal"}},
    {9, {"resolve_unix"}},
    {10, {"bind_udp", "connect_send_udp"}},
};

// A kernel the grader may meet, made on this one by the grader's test setting, with what the
// documents promise there: the note's words, and the verdicts of hostile solutions (without the
// filter a memfd can be made, and its 512 MiB still meet the file size limit: RE).
struct KernelRow {
  const char* name;
  std::string setting;               // GRADE_CASE_TEST_KERNEL
  std::vector<std::string> options;  // of the grading
  int abi;                           // the Landlock ABI the record says (0: none; -1: this kernel's)
  bool seccomp;
  std::vector<std::string> notes;  // a piece of each note, in order; none: no note at all
  std::vector<std::pair<std::string, std::string>> hostile;  // a solution's mode and its verdict
};

// The hostile solutions of a fully confined run: the answers hidden, no sockets, no memfd.
const std::vector<std::pair<std::string, std::string>> all_refused = {
    {"copy-answer", "WA"}, {"tcp", "OK"}, {"memfd", "OK"}};

std::vector<KernelRow> kernel_rows() {
  std::vector<KernelRow> rows;
  for (int abi = 1; abi <= 11; ++abi) {
    std::vector<std::string> notes;
    if (abi < 5) notes.push_back(abi < 3 ? "truncate files they can read" : "device ioctls");
    rows.push_back({"", "landlock=" + std::to_string(abi), {}, abi, true, notes, all_refused});
  }
  rows.push_back({"ABI 5 in process groups",
                  "landlock=5",
                  {"--no-namespace"},
                  5,
                  true,
                  {"(grade_case knows 11): solutions can signal your other processes; the rest is confined"},
                  all_refused});
  rows.push_back(
      {"a newer ABI than the grader knows",
       "landlock=12",
       {},
       12,
       true,
       {"this kernel's Landlock (ABI 12) is newer than grade_case knows (11): rights added after ABI 11 "
        "are not restricted; everything of ABI 1-11 is"},
       all_refused});
  rows.push_back({"no Landlock",
                  "landlock=0",
                  {},
                  0,
                  true,
                  {"this kernel has no Landlock (GRADE_CASE_TEST_KERNEL): solutions can read the cases"},
                  {{"copy-answer", "OK"}, {"tcp", "OK"}, {"memfd", "OK"}}});
  rows.push_back({"no seccomp",
                  "seccomp=off",
                  {},
                  -1,
                  false,
                  {"no seccomp filter (GRADE_CASE_TEST_KERNEL): solutions may make any system call"},
                  {{"copy-answer", "WA"}, {"tcp", "OK"}, {"memfd", "RE"}}});
  rows.push_back({"no seccomp and Landlock ABI 3",
                  "seccomp=off,landlock=3",
                  {},
                  3,
                  false,
                  {"no seccomp filter", "solutions can make and take TCP connections"},
                  {{"copy-answer", "WA"}, {"tcp", "WA"}, {"memfd", "RE"}}});
  rows.push_back({"no PID namespaces",
                  "pidns=off",
                  {},
                  -1,
                  true,
                  {"no PID namespace (GRADE_CASE_TEST_KERNEL): each run is a process group"},
                  {{"copy-answer", "WA"}, {"new-session", "OK"}}});
  // As root the records are wanted: their absence (a container's PID namespace) is said, with what
  // the figures then are; as another user they are never had, and the tracing is as usual.
  rows.push_back({"no task records",
                  "records=off",
                  {},
                  -1,
                  true,
                  geteuid() == 0 ? std::vector<std::string>{"no task exit records (GRADE_CASE_TEST_KERNEL"}
                                 : std::vector<std::string>{},
                  all_refused});
  rows.push_back({"no task records in process groups",
                  "records=off",
                  {"--no-namespace"},
                  -1,
                  true,
                  geteuid() == 0 ? std::vector<std::string>{"no task exit records (GRADE_CASE_TEST_KERNEL"}
                                 : std::vector<std::string>{},
                  {{"copy-answer", "WA"}, {"new-session", "OK"}}});
  rows.push_back({"no task records and no tracing",
                  "records=off,trace=off",
                  {},
                  -1,
                  true,
                  {"no figures taken at each process's end"},
                  all_refused});
  rows.push_back({"no user namespaces", "userns=off", {}, -1, true, {}, all_refused});
  // Ubuntu's default: a user namespace is made but refuses its uid map.
  rows.push_back({"restricted user namespaces", "userns=restricted", {}, -1, true, {}, all_refused});
  return rows;
}
void PrintTo(const KernelRow& k, std::ostream* os) {
  *os << k.setting;
}

class GradeKernels : public Grade, public testing::WithParamInterface<KernelRow> {};

}  // namespace

// Each kernel a user may have, made on this one: the record says what the grader took from it
// (the Landlock ABI and exactly the rights of the ABIs up to it, the filter, the way of running),
// the notes printed once are the record's and say what is missing, honest programs of every kind
// are OK, and hostile ones get what docs/confinement.md promises for that kernel.
TEST_P(GradeKernels, HonestOkHostileAsPromisedAndOneNote) {
  KernelRow row = GetParam();
  const std::string setting = row.setting;
  const auto on_that_kernel = [setting] { setenv("GRADE_CASE_TEST_KERNEL", setting.c_str(), 1); };
  const bool root = geteuid() == 0;
  // As root no user namespace is needed; else a namespace is out of reach, and where user
  // namespaces are restricted the note also says how to have them.
  const bool userns_row = row.setting == "userns=off" || row.setting == "userns=restricted";
  if (userns_row && !root) {
    row.notes = {
        row.setting == "userns=off"
            ? "no PID namespace (GRADE_CASE_TEST_KERNEL): each run is a process group"
            : "no PID namespace (GRADE_CASE_TEST_KERNEL): each run is a process group, and processes "
              "that leave their group can outlive their case; this system restricts unprivileged "
              "user namespaces: install grade_case (cmake --install) and load the AppArmor profile "
              "it puts in share/grade_case/apparmor (docs/confinement.md), or lift the restriction "
              "for every program (sudo sysctl kernel.apparmor_restrict_unprivileged_userns=0)"};
    row.hostile = {{"copy-answer", "WA"}, {"new-session", "OK"}};
  }
  if (!namespaces_ && row.options.empty() && row.setting != "pidns=off")
    GTEST_SKIP() << "no PID namespace here, so these notes and verdicts are not this kernel's";
  const nlohmann::json k = machine_record(grade, row.options, on_that_kernel);
  ASSERT_FALSE(k.empty());
  const int abi = row.abi >= 0                            ? row.abi
                  : (*machine_)["landlock_abi"].is_null() ? 0
                                                          : (*machine_)["landlock_abi"].get<int>();
  if (row.abi > 0 && (*machine_)["landlock_abi"].is_null()) GTEST_SKIP() << "no Landlock here";
  if (row.abi > 0 && row.abi <= 11 && (*machine_)["landlock_abi"].get<int>() < row.abi)
    GTEST_SKIP() << "this kernel's Landlock is older than ABI " << row.abi;
  EXPECT_EQ(k["kernel_setting"], row.setting);
  EXPECT_EQ(k["landlock_abi"].is_null() ? 0 : k["landlock_abi"].get<int>(), abi);
  EXPECT_EQ(k["seccomp"], row.seccomp);
  EXPECT_EQ(k["pid_namespace"].get<bool>(),
            row.setting != "pidns=off" && row.options.empty() && (!userns_row || root));
  // As root each run's user is credited with the kernel's task exit records, in either way; else
  // a namespace run's init traces its processes.
  const bool records = root && row.setting.find("records=off") == std::string::npos;
  const bool tracing = k["pid_namespace"].get<bool>() && row.setting.find("trace=off") == std::string::npos;
  EXPECT_EQ(k["exit_figures_by"], records ? "task_records" : tracing ? "tracing" : "none");
  EXPECT_EQ(k["exit_figures"].get<bool>(), records || tracing);
  std::vector<std::string> handled;
  for (const auto& [from, names] : rights_by_abi)
    if (from <= abi) handled.insert(handled.end(), names.begin(), names.end());
  std::vector<std::string> reported = k["landlock_handled"].get<std::vector<std::string>>();
  std::sort(handled.begin(), handled.end());
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, handled);

  // The notes: printed once, before the runs, and the record's; each says what is missing.
  TempDir dir, out;
  make_tiny_cases(dir.path);
  chmod(dir.path.c_str(), 0755);  // without Landlock, the runs' own users may read the cases
  const std::string report = out.path + "/r.json", page = out.path + "/r.html";
  std::vector<std::string> args = row.options;
  args.insert(args.end(), {"--dir", dir.path, "-j", "5", "--report", report, "--html", page, solution, "ok"});
  const RunResult r = run_program(grade, args, dir.path, on_that_kernel);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> notes = notes_of(r.err);
  EXPECT_EQ(without_notes(r.err), "");
  EXPECT_EQ(notes, k["notes"].get<std::vector<std::string>>());
  ASSERT_EQ(notes.size(), row.notes.size()) << r.err;
  for (std::size_t i = 0; i < notes.size(); ++i)
    EXPECT_NE(notes[i].find(row.notes[i]), std::string::npos) << notes[i];
  const nlohmann::json j = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(j["confinement"]["notes"], k["notes"]);
  const std::string html = read_file(page);
  for (const std::string& note : notes)
    EXPECT_NE(html.find(note.substr(0, note.find('\''))), std::string::npos) << note;
  args.insert(args.begin(), "--quiet");
  EXPECT_EQ(run_program(grade, args, dir.path, on_that_kernel).err, "");  // --quiet: the record only

  for (const Honest& h : honest) {
    SCOPED_TRACE(h.name);
    TempDir folder;
    const std::string exe = honest_program(h, folder.path);
    if (exe.empty()) continue;
    std::vector<std::string> honest_args = row.options;
    honest_args.insert(honest_args.end(),
                       {"--quiet", "--dir", dir.path, "-j", "3", "--time-limit", "20", exe});
    honest_args.insert(honest_args.end(), h.args.begin(), h.args.end());
    const RunResult hr = run_program(grade, honest_args, dir.path, on_that_kernel);
    EXPECT_EQ(hr.status, 0) << hr.out << hr.err;
    verdicts(hr.out, "10 of 10 cases OK");
  }

  const Listener listener;
  for (const auto& [mode, word] : row.hostile) {
    SCOPED_TRACE(mode);
    std::vector<std::string> hostile_args = row.options;
    hostile_args.insert(hostile_args.end(), {"--quiet", "--dir", dir.path, "--time-limit", "5",
                                             "--memory-limit", "4096", "-j", "2", solution, mode});
    if (mode == "tcp") hostile_args.push_back(listener.port);
    const RunResult hr = run_program(grade, hostile_args, dir.path, on_that_kernel);
    EXPECT_EQ(hr.status, word == "OK" ? 0 : 1) << hr.out << hr.err;
    for (const Verdict& v : verdicts(hr.out, word == "OK" ? "10 of 10" : "0 of 10"))
      EXPECT_EQ(v.word, word) << v.detail;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, GradeKernels, testing::ValuesIn(kernel_rows()),
                         [](const testing::TestParamInfo<KernelRow>& p) {
                           return test_name(p.param.name[0] != '\0' ? p.param.name : p.param.setting);
                         });

// A test setting the grader cannot read stops it before anything runs, with the item named; a
// real grading (no setting) has none in its record.
TEST_F(Grade, AKernelSettingIsReadStrictly) {
  struct Row {
    const char* setting;
    const char* err;
  };
  const Row table[] = {
      {"landlock=", "bad item 'landlock=' at character 1 (landlock=N, N from 0 to 99)"},
      {"landlock=100", "bad item 'landlock=100' at character 1 (landlock=N, N from 0 to 99)"},
      {"seccomp=off,pidns=on",
       "bad item 'pidns=on' at character 13 (landlock=N, userns=off, userns=restricted, pidns=off, "
       "seccomp=off, trace=off, records=off)"},
      {"trace=off,",
       "bad item '' at character 11 (landlock=N, userns=off, userns=restricted, pidns=off, seccomp=off, "
       "trace=off, records=off)"},
      {"userns=on",
       "bad item 'userns=on' at character 1 (landlock=N, userns=off, userns=restricted, "
       "pidns=off, seccomp=off, trace=off, records=off)"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.setting);
    const std::string setting = row.setting;
    const RunResult r = run_program(grade, {"--dir", tiny_->path, solution, "ok"}, tiny_->path,
                                    [setting] { setenv("GRADE_CASE_TEST_KERNEL", setting.c_str(), 1); });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "grade_case: GRADE_CASE_TEST_KERNEL: " + std::string(row.err) + "\n");
  }
  EXPECT_TRUE((*machine_)["kernel_setting"].is_null());
}

// A kernel without Landlock (here: the grader started under a filter that makes its calls
// ENOSYS): one line says so, the rest of the confinement holds, the statuses are the same.
TEST_F(Grade, WithoutLandlockTheGraderSaysSoAndConfinesTheRest) {
  TempDir dir;
  make_tiny_cases(dir.path);
  const RunResult r = run_program(grade, {"--dir", dir.path, solution, "memfd"}, dir.path, [] {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    for (const char* name : {"landlock_create_ruleset", "landlock_add_rule", "landlock_restrict_self"})
      seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), seccomp_syscall_resolve_name(name), 0);
    if (ctx == nullptr || seccomp_load(ctx) != 0) _exit(125);
  });
  ASSERT_NE(r.status, 125) << "cannot load a filter here";
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> notes = notes_of(r.err);
  EXPECT_NE(
      std::find(notes.begin(), notes.end(),
                "this kernel has no Landlock (Function not implemented): solutions can read the cases and "
                "write files their user may write; their system calls are still confined"),
      notes.end())
      << r.err;
  verdicts(r.out, "10 of 10 cases OK");  // memfd_create still refused
}

}  // namespace e2e
