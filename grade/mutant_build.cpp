// Every compile runs in a process group of its own, with the signals the grader holds unblocked,
// no standard input, its messages in a file beside the source, and the death of the grader's
// thread ending it (PR_SET_PDEATHSIG); at its time limit, or when the grading is stopped, its
// whole group is killed and it is reaped. A build is two steps in one slot: the compiler, then
// strip on the binary it made. Texts are built as `NAME` in folders 0, 1, ... of the work folder,
// each with the same relative names, so that no path of the grader's gets into a binary.
#include "mutant_build.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* BINARY = "binary";
constexpr const char* LOG = "messages";
constexpr double GROUP_GONE = 2.0;  // seconds a killed group is waited for to empty

// Starts argv in dir with its messages appended to dir/messages and TMPDIR set to dir (so that a
// compiler killed at its limit leaves its temporary files in the grader's folder); the pid, or -1
// with errno.
pid_t spawn(const std::vector<std::string>& args, const std::string& dir) {
  assert(!args.empty() && !dir.empty() && dir[0] == '/');
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
  env.push_back("TMPDIR=" + dir);
  std::vector<char*> envp;
  for (const std::string& e : env)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string log = dir + "/" + LOG;
  const std::string cannot = "cannot run " + args[0] + ": ";
  const pid_t pid = fork();
  if (pid > 0) setpgid(pid, pid);  // as the child does: a group to kill from the first moment
  if (pid != 0) return pid;
  // The child: async-signal-safe calls only.
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  sigset_t none;
  sigemptyset(&none);
  for (int s = 1; s < NSIG; ++s)
    if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(dir.c_str()) != 0)
    _exit(126);
  execvpe(argv[0], argv.data(), envp.data());
  const char* why = strerrordesc_np(errno);
  if (write(2, cannot.data(), cannot.size()) < 0 || write(2, why, std::strlen(why)) < 0 ||
      write(2, "\n", 1) < 0)
    _exit(127);
  _exit(127);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The line of the messages that says what went wrong: the first with "error", else the first.
std::string first_error(const std::string& messages) {
  std::istringstream in(messages);
  std::string line, first;
  while (std::getline(in, line)) {
    if (first.empty()) first = line;
    if (line.find("error") != std::string::npos) return line;
  }
  return first;
}

class CompilerBuilder : public MutantBuilder {
 public:
  explicit CompilerBuilder(BuildPlan plan) : p_(std::move(plan)) {
    assert(!p_.command.empty() && p_.jobs >= 1 && p_.await);
  }

  int build(const std::vector<std::string>& texts, std::vector<Built>& out,
            const std::function<void(std::size_t)>& done, Error& fault) override {
    out.assign(texts.size(), Built{});
    std::vector<Slot> slots;
    std::size_t next = 0;
    while (next < texts.size() || !slots.empty()) {
      while (next < texts.size() && static_cast<int>(slots.size()) < p_.jobs) {
        Slot s{next, -1, false, Clock::now()};
        if (Error e = start_compile(next, texts[next], s.pid)) {
          fault = e;
          stop_all(slots);
          return 0;
        }
        slots.push_back(s);
        ++next;
      }
      if (const int sig = p_.await(5)) {
        stop_all(slots);
        return sig;
      }
      for (std::size_t i = 0; i < slots.size();) {
        if (step(slots[i], out, fault)) {
          done(slots[i].k);
          slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
        if (fault) {
          stop_all(slots);
          return 0;
        }
      }
    }
    return 0;
  }

 private:
  struct Slot {
    std::size_t k;
    pid_t pid;
    bool stripping;
    Clock::time_point start;
  };

  std::string dir(std::size_t k) const { return p_.work_dir + "/" + std::to_string(k); }

  Error start_compile(std::size_t k, const std::string& text, pid_t& pid) {
    const std::string d = dir(k);
    if (mkdir(d.c_str(), 0700) != 0) return "cannot make " + d + ": " + std::strerror(errno);
    std::ofstream f(d + "/" + p_.file_name, std::ios::binary);
    f << text;
    f.close();
    if (!f) return "cannot write " + d + "/" + p_.file_name;
    std::vector<std::string> args = {p_.command[0], "-iquote", p_.include_dir};
    for (std::size_t i = 1; i < p_.command.size(); ++i)
      args.push_back(p_.command[i] == "{source}"   ? p_.file_name
                     : p_.command[i] == "{binary}" ? std::string(BINARY)
                                                   : p_.command[i]);
    pid = spawn(args, d);
    if (pid < 0) return std::string("cannot start a compiler: ") + std::strerror(errno);
    return std::nullopt;
  }

  // Kills the slot's whole group and reaps it: its leader (ws, its status), then, until the
  // group is empty (at most GROUP_GONE seconds), any member that came to the grader as their
  // subreaper; the others are reaped by their own subreaper.
  static void end_group(pid_t pid, int* ws) {
    kill(-pid, SIGKILL);
    while (waitpid(pid, ws, 0) < 0 && errno == EINTR) {
    }
    const auto end = Clock::now() + std::chrono::duration<double>(GROUP_GONE);
    while (kill(-pid, 0) == 0 && Clock::now() < end) {
      while (waitpid(-pid, nullptr, WNOHANG) > 0) {
      }
      usleep(1000);
    }
  }

  // Steps a slot on: true when its text is finished (out filled in). A step that ended is seen
  // without reaping it, so that its group is killed while its id still names it.
  bool step(Slot& s, std::vector<Built>& out, Error& fault) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == 0) {
      if (std::chrono::duration<double>(Clock::now() - s.start).count() <= p_.seconds) return false;
      end_group(s.pid, nullptr);
      out[s.k].status = BuildStatus::timed_out;
      out[s.k].message = s.stripping ? "strip took too long" : "the compiler took too long";
      return true;
    }
    int ws = 0;
    end_group(s.pid, &ws);
    const bool ok = WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
    Built& b = out[s.k];
    if (!ok) {
      b.status = BuildStatus::not_compiled;
      b.message = first_error(read_file(dir(s.k) + "/" + LOG));
      if (b.message.empty())
        b.message = WIFSIGNALED(ws) ? "killed by signal " + std::to_string(WTERMSIG(ws))
                                    : "exit status " + std::to_string(WEXITSTATUS(ws));
      return true;
    }
    const std::string binary = dir(s.k) + "/" + BINARY;
    if (!s.stripping) {
      s.stripping = true;
      s.pid = spawn({"strip", "--strip-all", "--remove-section=.note.gnu.build-id", BINARY}, dir(s.k));
      if (s.pid < 0) fault = std::string("cannot start strip: ") + std::strerror(errno);
      return false;
    }
    b.status = BuildStatus::built;
    b.binary = binary;
    b.image = read_file(binary);
    return true;
  }

  void stop_all(std::vector<Slot>& slots) {
    for (const Slot& s : slots)
      end_group(s.pid, nullptr);
    slots.clear();
  }

  BuildPlan p_;
};

}  // namespace

const char* language_name(Language l) {
  return l == Language::c ? "C" : "C++";
}

std::optional<Language> language_of(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  const std::string ext = path.substr(dot + 1);
  if (ext == "c") return Language::c;
  for (const char* e : {"cc", "cpp", "cxx", "c++", "C"})
    if (ext == e) return Language::cpp;
  return std::nullopt;
}

Command default_command(Language l) {
  if (l == Language::c) return {"gcc", "-O2", "-std=gnu17", "-o", "{binary}", "{source}", "-lm"};
  return {"g++", "-O2", "-std=gnu++20", "-o", "{binary}", "{source}"};
}

Error parse_compile(const std::string& arg, std::map<Language, Command>& commands) {
  const std::size_t eq = arg.find('=');
  if (eq == std::string::npos) return "expected LANG=COMMAND (LANG c or c++)";
  const std::string lang = arg.substr(0, eq);
  if (lang != "c" && lang != "c++" && lang != "cpp") return "unknown language '" + lang + "' (c or c++)";
  Command words;
  std::istringstream in(arg.substr(eq + 1));
  for (std::string w; in >> w;)
    words.push_back(w);
  int source = 0, binary = 0;
  for (const std::string& w : words) {
    source += w == "{source}";
    binary += w == "{binary}";
  }
  if (words.empty() || source != 1 || binary != 1 || words[0].front() == '{')
    return "the command needs a compiler, then {source} and {binary} once each";
  commands[lang == "c" ? Language::c : Language::cpp] = words;
  return std::nullopt;
}

const char* build_status_name(BuildStatus s) {
  switch (s) {
    case BuildStatus::built:
      return "built";
    case BuildStatus::not_compiled:
      return "not compiled";
    case BuildStatus::timed_out:
      return "timed out";
  }
  return "";
}

std::unique_ptr<MutantBuilder> compiler_builder(BuildPlan plan) {
  return std::make_unique<CompilerBuilder>(std::move(plan));
}
