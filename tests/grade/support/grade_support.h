// Helpers of grade_case's tests: tiny cases, the marks that solutions leave (a file per pid),
// what this machine gives the grader (its own record, never guessed from its standard error).
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support.h"

// The grader's record of how its runs would be confined here (grade_case --confinement, with
// `options`; `in_child` as run_program takes it): what this machine gives, as the grader found
// it. An empty object when the grader could not say (its message is in `err`, when given).
inline nlohmann::json machine_record(const std::string& grade, const std::vector<std::string>& options = {},
                                     const std::function<void()>& in_child = {}, std::string* err = nullptr) {
  std::vector<std::string> args = options;
  args.push_back("--confinement");
  const RunResult r = run_program(grade, args, "/", in_child);
  if (err != nullptr) *err = r.err;
  if (r.status != 0) return nlohmann::json::object();
  return nlohmann::json::parse(r.out);
}

// The lines "grade_case: note: ..." of a grading's standard error: what this kernel lacks.
inline std::vector<std::string> notes_of(const std::string& err) {
  std::vector<std::string> notes;
  for (const std::string& line : split_lines(err))
    if (line.rfind("grade_case: note: ", 0) == 0) notes.push_back(line.substr(18));
  return notes;
}

// A grading's standard error without its notes, which vary from kernel to kernel (a test of its
// own holds them to the record).
inline std::string without_notes(const std::string& err) {
  std::string rest;
  for (const std::string& line : split_lines(err))
    if (line.rfind("grade_case: note: ", 0) != 0) rest += line + "\n";
  return rest;
}

// Cases whose input and answer are one line, the case's number: a solution answers one by
// copying it, so these cases test the grader and not the solution's speed.
inline void make_tiny_cases(const std::string& dir) {
  for (int t = 41; t <= 50; ++t) {
    write_file(dir + "/." + std::to_string(t) + ".in", std::to_string(t) + "\n");
    write_file(dir + "/." + std::to_string(t) + ".out", std::to_string(t) + "\n");
  }
}

// The printed lines without those of the first pass of a derived limit ("first pass: ..."), and
// how many of those there were.
inline std::vector<std::string> after_first_pass(const std::string& out, std::size_t* first_pass = nullptr) {
  std::vector<std::string> lines;
  std::size_t n = 0;
  for (const std::string& line : split_lines(out)) {
    if (line.rfind("first pass: ", 0) == 0)
      ++n;
    else
      lines.push_back(line);
  }
  if (first_pass != nullptr) *first_pass = n;
  return lines;
}

// The pids named by the files of `folder` (the tests' solution marks itself there).
inline std::vector<int> marked(const std::string& folder) {
  std::vector<int> pids;
  for (const auto& name : list_dir(folder))
    if (name.find_first_not_of("0123456789") == std::string::npos) pids.push_back(std::stoi(name));
  return pids;
}

// What a program wrote to a terminal: a pseudo-terminal as its standard output and error (with
// `stdout_file`, standard output into that file instead), read until the program ends, and its
// wait status. `in_child` runs in the child before the exec (to set the environment).
struct TerminalRun {
  std::string seen;
  int ws = -1;
};
inline TerminalRun run_on_terminal(const std::string& exe, const std::vector<std::string>& args,
                                   const std::function<void()>& in_child = {},
                                   const std::string& stdout_file = "") {
  std::vector<std::string> words = {exe};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  TerminalRun t;
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return t;
  if (pid == 0) {
    if (!stdout_file.empty()) {
      const int fd = open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    }
    if (in_child) in_child();
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  char buf[4096];
  for (ssize_t k; (k = read(terminal, buf, sizeof buf)) > 0;)  // EIO once the program has ended
    t.seen.append(buf, static_cast<std::size_t>(k));
  close(terminal);
  waitpid(pid, &t.ws, 0);
  return t;
}
