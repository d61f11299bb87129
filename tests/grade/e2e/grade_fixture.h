// The fixture of grade_case's whole-program tests: a real run's cases and tiny ones, what this machine
// gives the grader, the two ways of running, the verdict lines read back, the processes a solution leaves.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "grade_support.h"

namespace e2e {

inline const std::string grade = GRADE_CASE_EXE;
inline const std::string solution = SOLUTION_EXE;

// The processes whose arguments hold `folder`: every process of a test's solution has its folder
// of marks among them, confined or not. (A marked pid alone proves nothing once the solution has
// ended: with thousands of threads about, pids are soon reused.)
inline std::vector<int> of_folder(const std::string& folder) {
  std::vector<int> pids;
  for (const std::string& name : list_dir("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string args;  // read without throwing: the process may be gone
    const int fd = open(("/proc/" + name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[4096];
    for (ssize_t k; (k = read(fd, buf, sizeof buf)) > 0;)
      args.append(buf, static_cast<std::size_t>(k));
    close(fd);
    std::replace(args.begin(), args.end(), '\0', '\n');
    if (("\n" + args).find("\n" + folder + "\n") != std::string::npos) pids.push_back(std::stoi(name));
  }
  return pids;
}

// Waits up to a second for every process of the folder to end; returns those still running.
inline std::vector<int> left_running(const std::string& folder) {
  std::vector<int> left;
  for (int round = 0; round < 100; ++round) {
    left.clear();
    for (const int pid : of_folder(folder))
      if (process_running(pid)) left.push_back(pid);
    if (left.empty()) break;
    usleep(10000);
  }
  return left;
}

// Waits (up to a minute) until `count` processes have marked themselves in folder.
inline void wait_for_marks(const std::string& folder, std::size_t count) {
  for (int round = 0; round < 6000 && marked(folder).size() < count; ++round)
    usleep(10000);
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A verdict line: ".41  OK    0.21 s     5.1 MiB", then three spaces and a detail for a failure.
struct Verdict {
  int t = 0;
  std::string word, detail;
  double cpu = 0, mib = 0;
};

inline Verdict parse_verdict(const std::string& line) {
  Verdict v;
  char word[8] = {};
  int used = 0;
  if (std::sscanf(line.c_str(), ".%2d  %7s %lf s %lf MiB%n", &v.t, word, &v.cpu, &v.mib, &used) != 4)
    return {};
  const std::string figures = line.substr(0, static_cast<std::size_t>(used));
  char again[64];
  std::snprintf(again, sizeof again, ".%d  %-3s %6.2f s %7.1f MiB", v.t, word, v.cpu, v.mib);
  if (figures != again) return {};  // not the layout the report promises
  v.word = word;
  const std::string rest = line.substr(figures.size());
  if (!rest.empty() && rest.rfind("   ", 0) != 0) return {};
  v.detail = rest.empty() ? "" : rest.substr(3);
  return v;
}

// The ten verdict lines of a grading's output, in the order printed, each case once; then the
// summary line, which must start with `summary`.
inline std::vector<Verdict> verdicts(const std::string& out, const std::string& summary) {
  const std::vector<std::string> lines = split_lines(out);
  EXPECT_EQ(lines.size(), 11u) << out;
  std::vector<Verdict> v;
  std::vector<bool> seen(10, false);
  for (std::size_t k = 0; k < 10 && k < lines.size(); ++k) {
    v.push_back(parse_verdict(lines[k]));
    EXPECT_TRUE(41 <= v.back().t && v.back().t <= 50) << lines[k];
    if (41 <= v.back().t && v.back().t <= 50) seen[static_cast<std::size_t>(v.back().t - 41)] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 10);
  if (lines.size() == 11) {
    EXPECT_EQ(lines[10].rfind(summary, 0), 0u) << lines[10];
  }
  return v;
}

class Grade : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    cases_ = new TempDir;
    ASSERT_EQ(run_program(TEST_CASE5_EXE, {}, cases_->path).status, 0);
    tiny_ = new TempDir;
    make_tiny_cases(tiny_->path);
    chmod(tiny_->path.c_str(), 0755);  // readable by the unprivileged user of one test
    machine_ = new nlohmann::json(machine_record(grade));
    ASSERT_FALSE(machine_->empty()) << "grade_case --confinement failed";
    namespaces_ = (*machine_)["pid_namespace"].get<bool>();
    for (const auto& note : (*machine_)["notes"])
      std::printf("this machine: %s\n", note.get<std::string>().c_str());
  }
  static void TearDownTestSuite() {
    delete cases_;
    delete tiny_;
    delete machine_;
  }
  static nlohmann::json* machine_;  // the grader's record of what this machine gives it
  static TempDir* cases_;
  static TempDir* tiny_;
  static bool namespaces_;  // this machine gives grade_case a PID namespace per run
};

// The two ways of running: the options that choose them.
struct Mode {
  const char* name;
  std::vector<std::string> options;
};
inline const Mode modes[] = {{"namespaces", {}}, {"process groups", {"--no-namespace"}}};
inline void PrintTo(const Mode& m, std::ostream* os) {
  *os << m.name;
}

// With namespaces asked for where the machine has none, the grader says so and runs as without.
inline bool runs_as_groups(const Mode& m, bool namespaces) {
  return !m.options.empty() || !namespaces;
}

class GradeBothWays : public Grade, public testing::WithParamInterface<Mode> {
 protected:
  bool groups() const { return runs_as_groups(GetParam(), namespaces_); }
};

inline std::vector<std::string> with(std::vector<std::string> v, const std::vector<std::string>& more) {
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

// A gtest name from a row's description: letters and digits kept, every other run of bytes "_".
inline std::string test_name(const std::string& what) {
  std::string name;
  for (const char c : what)
    if (std::isalnum(static_cast<unsigned char>(c)) != 0)
      name += c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  while (!name.empty() && name.back() == '_')
    name.pop_back();
  return name;
}

// A row's gtest name in one of the two ways of running: "Namespaces_a_daemon".
inline std::string way_name(const Mode& m, const std::string& what) {
  return (m.options.empty() ? "Namespaces_" : "ProcessGroups_") + test_name(what);
}

}  // namespace e2e
