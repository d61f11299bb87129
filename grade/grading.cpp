// The answer file of a case is opened only when the case is judged, so the grader holds at most
// one per running case; it is compared with the output as a stream (compare_files).
#include "grading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "case_names.h"

namespace {

Verdict judge(Run& r, const Limits& lim, const std::string& answer_path) {
  Verdict v = judge_run(r, lim);
  if (!v.word.empty()) return v;
  const int fd = open(answer_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {"FAIL", "cannot read the answer file: " + std::string(std::strerror(errno))};
  v = judge_output(compare_files(r.out, fd));
  close(fd);
  return v;
}

}  // namespace

bool executable_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string check_case_files(const std::string& dir) {
  for (int t = cases::first; t <= cases::last; ++t) {
    for (const std::string& p : {cases::input(dir, t), cases::answer(dir, t)}) {
      const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      struct stat st {};
      if (fd < 0 || fstat(fd, &st) != 0) return "cannot read " + p + ": " + std::strerror(errno);
      close(fd);
      if (!S_ISREG(st.st_mode)) return "cannot read " + p + ": not a regular file";
    }
  }
  return "";
}

std::string find_program(const std::string& name, std::string& error) {
  if (name.find('/') != std::string::npos) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0)
      error = std::strerror(errno);
    else if (!executable_file(name))
      error = "not an executable file";
    return error.empty() ? name : "";
  }
  const char* env = std::getenv("PATH");
  const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0;;) {
    const std::size_t colon = path.find(':', start);
    const std::string folder =
        path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string p = (folder.empty() ? "." : folder) + "/" + name;
    if (executable_file(p)) return p;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  error = "not found on PATH";
  return "";
}

Grading grade_command(const std::string& exe, const std::vector<std::string>& argv, const std::string& dir,
                      const Limits& lim, int jobs, const std::function<void(const CaseResult&)>& done) {
  assert(jobs >= 1);
  Grading g;
  std::vector<Run> running;
  int next = cases::first;
  auto stop_all = [&] {
    for (Run& r : running)
      kill_run(r);
    running.clear();
  };
  while (next <= cases::last || !running.empty()) {
    while (next <= cases::last && static_cast<int>(running.size()) < jobs) {
      Run r;
      if (!start_run(r, next, exe, argv, cases::input(dir, next), lim, g.error)) {
        stop_all();
        return g;
      }
      running.push_back(r);
      ++next;
    }
    if ((g.signal = await_event(5)) != 0) {
      stop_all();
      return g;
    }
    for (std::size_t k = 0; k < running.size();) {
      Run& r = running[k];
      if (!poll_run(r, lim)) {
        ++k;
        continue;
      }
      CaseResult c;
      c.t = r.t;
      c.v = judge(r, lim, cases::answer(dir, r.t));
      close_run(r);
      c.run = r;
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
      done(c);
    }
  }
  return g;
}

void raise_again(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  std::raise(sig);
  std::_Exit(128 + sig);  // process 1 of a namespace, whose own signals are dropped
}
