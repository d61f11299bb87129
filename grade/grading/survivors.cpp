// The coverage build and its runs, and the sanitizer builds and their gradings. A coverage run is
// started as a build's step is (start_child, a build's Confinement without the build's extra
// calls, as root a user of its own from the builds' range), in a folder of its own per case that
// only it may write: GCOV_PREFIX puts its .gcda there (GCOV_PREFIX_STRIP drops the build's own
// folder from the name), so every case's counts start from nothing. gcov then reads that folder,
// confined the same way, and writes its JSON to a file the grader opened. A leak is no memory
// fault, and LeakSanitizer stops every thread by ptrace, which no run may call: the sanitizer
// builds link a default-options function that turns leak detection off.
#include "survivors.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "case_names.h"
#include "confine.h"
#include "coverage.h"
#include "launch.h"
#include "printable.h"
#include "programs.h"
#include "session.h"
#include "text_file.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double GENEROUS = 10.0;  // seconds of CPU time for the original's sanitizer build

const char OPTIONS_FILE[] = "grade_case_sanitizer_options.c";
const char OPTIONS_TEXT[] =
    "/* Linked into grade_case's sanitizer builds: leaks are not looked for (LeakSanitizer needs\n"
    "   ptrace, which no run may call). */\n"
    "#ifdef __cplusplus\n"
    "extern \"C\"\n"
    "#endif\n"
    "const char* __asan_default_options(void) { return \"detect_leaks=0\"; }\n";

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  f.close();
  return static_cast<bool>(f);
}

// One confined step: a program started as a build's step is, waited for up to its wall time.
struct Step {
  std::vector<std::string> words;  // the program's path first
  std::string folder;              // its working folder, the one it may write
  int in = -1, out = -1;           // its standard input and output; standard error is discarded
  std::vector<std::string> env;    // its whole environment
  std::vector<std::string> readable;
  double cpu = 1, wall = 3;  // seconds
  uid_t uid = static_cast<uid_t>(-1);
};

struct StepEnd {
  int signal = 0;   // an ending signal arrived: the step was ended
  bool ok = false;  // it exited with status 0 within its limits
  std::string why;  // else why not
  Error fault;      // the grader could not start it
};

StepEnd run_step(Runner& runner, const Step& s, const BuildSettings& b) {
  assert(!s.words.empty() && s.in >= 0 && s.out >= 0);
  StepEnd end;
  std::unique_ptr<Confinement> confine;
  if (b.confine) {
    confine = std::make_unique<Confinement>();
    confine->build(s.readable, true, s.folder, false);
  }
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) {
    end.fault = std::string("cannot open /dev/null: ") + std::strerror(errno);
    return end;
  }
  std::vector<std::string> words = s.words, env = s.env;
  std::vector<char*> argv, envp;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  Launch l{argv[0],
           argv.data(),
           s.in,
           s.out,
           null_fd,
           -1,
           -1,
           -1,
           static_cast<rlim_t>(std::ceil(s.cpu)),
           0,
           nullptr,
           nullptr,
           nullptr,
           confine.get(),
           static_cast<rlim_t>(b.output)};
  l.envp = envp.data();
  l.folder = s.folder.c_str();
  l.address_space = static_cast<rlim_t>(b.memory);
  l.die_with_grader = true;
  if (s.uid != static_cast<uid_t>(-1)) {
    l.uid = s.uid;
    l.gid = static_cast<gid_t>(s.uid);
    l.nproc = 512;
  }
  Failure failed{-1, 0};
  const pid_t pid = start_child(l, failed);
  const int err = errno;
  close(null_fd);
  if (pid < 0) {
    end.fault = "cannot start " + escaped(s.words[0]) + ": " + std::strerror(err);
    return end;
  }
  const auto start = Clock::now();
  int ws = 0;
  for (;;) {
    siginfo_t si{};
    const bool ended =
        waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid != 0;
    const bool late = std::chrono::duration<double>(Clock::now() - start).count() > s.wall;
    if (!ended && !late && (end.signal = runner.await(20)) == 0) continue;
    kill(-pid, SIGKILL);
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    for (int other = 0; waitpid(-pid, &other, 0) > 0 || errno == EINTR;) {
    }
    if (end.signal != 0) return end;
    if (failed.stage == 1) {
      end.fault = "cannot set up " + escaped(s.words[0]) + ": " + std::strerror(failed.err);
    } else if (failed.stage == 0) {
      end.why = "cannot start " + escaped(s.words[0]) + ": " + std::strerror(failed.err);
    } else if (!ended) {
      end.why = "over its wall time";
    } else if (WIFEXITED(ws) && WEXITSTATUS(ws) == 0) {
      end.ok = true;
    } else {
      end.why = WIFEXITED(ws) ? "exit status " + std::to_string(WEXITSTATUS(ws))
                              : std::string("killed by ") + strsignal(WTERMSIG(ws));
    }
    return end;
  }
}

class Classifier {
 public:
  Classifier(const SurvivorWork& w, MutantAnalysis& g) : w_(w), g_(g) {}

  SurvivorsDone run() {
    for (MutantRecord& r : g_.mutants)
      if (r.status == MutantStatus::survived) survivors_.push_back(&r);
    if (survivors_.empty()) return done_;
    Coverage cov;
    if (!measure(cov) || done_.signal != 0 || done_.fault) return done_;
    for (MutantRecord* r : survivors_)
      r->survivor = class_by_coverage(cov, r->m.line, r->evidence);
    sanitize();
    return done_;
  }

 private:
  // Builds what the jobs make, the settings' own but unstripped; false when stopped.
  bool build(const std::vector<BuildJob>& jobs, BuildResults& b) {
    BuildSettings s = w_.build;
    s.strip.clear();
    b = build_all(jobs, s, [this](int ms) { return w_.runner.await(ms); });
    done_.signal = b.outcome.signal();
    done_.fault = b.outcome.error();
    return b.outcome.done();
  }

  // The original's coverage on every case, or the note of why not. False when stopped.
  bool measure(Coverage& cov) {
    BuildJob job = w_.job(0);
    if (!gcc_compiler(job.argv[0])) {
      g_.coverage_note = "the compiler " + escaped(job.argv[0]) + " is not gcc's";
      return true;
    }
    const std::string gcov = gcov_for(job.argv[0]);
    if (gcov.empty()) {
      g_.coverage_note = "gcov is not on PATH";
      return true;
    }
    job.argv.insert(job.argv.end(), {"--coverage", "-O0"});
    job.key = content_hash(std::string("coverage") + '\0' + job.key);
    w_.progress("[coverage build]");
    BuildResults b;
    if (!build({job}, b)) return false;
    if (b.built[0].failure) {
      g_.coverage_note = "the coverage build failed: " +
                         b.built[0].failure->why.substr(0, b.built[0].failure->why.find('\n'));
      return true;
    }
    const std::string entry = fs::path(b.built[0].program.exe).parent_path().string();
    std::string notes;  // the .gcno the compiler wrote beside the program
    std::error_code ec;
    for (fs::directory_iterator it(entry, ec), e; !ec && it != e; it.increment(ec))
      if (it->path().extension() == ".gcno") notes = it->path().filename().string();
    if (notes.empty()) {
      g_.coverage_note = "the coverage build wrote no notes file";
      return true;
    }
    RunUsers users;  // as root and confined, one user of the builds' range runs every step
    if (w_.build.confine && geteuid() == 0)
      if (const Error e = users.claim(w_.build.build_uid, 1)) {
        done_.fault = "no user for the coverage runs: " + *e;
        return false;
      }
    const uid_t uid = users.active() ? users.uid(0) : static_cast<uid_t>(-1);
    const std::string root = w_.work + "/coverage";
    mkdir(root.c_str(), 0755);
    std::vector<std::string> base_env = run_environment({});
    for (int number : g_.cases) {
      const std::string label = cases::label(number);
      w_.progress("[coverage " + label + "]");
      const std::string folder = root + "/" + std::to_string(number);
      if (mkdir(folder.c_str(), 0755) != 0 ||
          (uid != static_cast<uid_t>(-1) && chown(folder.c_str(), uid, static_cast<gid_t>(uid)) != 0)) {
        done_.fault = "cannot make the coverage folder " + escaped(folder) + ": " + std::strerror(errno);
        return false;
      }
      const std::string input = cases::input(w_.dir, number);
      const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
      Step run;
      run.words = {b.built[0].program.exe};
      run.folder = folder;
      run.in = in;
      run.out = out;
      run.env = base_env;
      run.env.push_back("GCOV_PREFIX=" + folder);
      run.env.push_back("GCOV_PREFIX_STRIP=4096");  // every folder of the build's own name
      run.readable = {entry, folder};
      run.cpu = w_.lim.stop_cpu();
      run.wall = w_.lim.stop_wall();
      run.uid = uid;
      StepEnd e;
      if (in >= 0 && out >= 0) {
        fcntl(in, F_SETFL, 0);  // opened without blocking (a FIFO put there), read as a file
        e = run_step(w_.runner, run, w_.build);
      } else {
        e.why = std::string("cannot open its input: ") + std::strerror(errno);
      }
      if (in >= 0) close(in);
      if (out >= 0) close(out);
      if (e.signal != 0 || e.fault) {
        done_.signal = e.signal;
        done_.fault = e.fault;
        return false;
      }
      const std::string data = folder + "/" + fs::path(notes).stem().string() + ".gcda";
      if (!e.ok || access(data.c_str(), R_OK) != 0) {
        g_.coverage_note = "the coverage run on " + label + " " + (e.ok ? "wrote no counts" : e.why);
        return true;
      }
      // gcov, with the notes beside the counts, its JSON into a file of the grader's.
      std::error_code copied;
      fs::copy_file(entry + "/" + notes, folder + "/" + notes, copied);
      const std::string json = root + "/" + std::to_string(number) + ".json";
      const int to = open(json.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
      Step read;
      read.words = {gcov, "--json-format", "--stdout", folder + "/" + notes};
      read.folder = folder;
      read.in = none;
      read.out = to;
      read.env = base_env;
      read.readable = {gcov, folder};
      read.cpu = 60;
      read.wall = 120;
      read.uid = uid;
      StepEnd r;
      if (!copied && to >= 0 && none >= 0)
        r = run_step(w_.runner, read, w_.build);
      else
        r.why = "cannot set up gcov's folder";
      if (to >= 0) close(to);
      if (none >= 0) close(none);
      if (r.signal != 0 || r.fault) {
        done_.signal = r.signal;
        done_.fault = r.fault;
        return false;
      }
      std::string text, why;
      LineCounts counts;
      if (!r.ok || !read_text(json, text) || !read_gcov_json(text, job.files[0], counts, why)) {
        g_.coverage_note = "gcov on " + label + ": " + (r.ok ? why : r.why);
        return true;
      }
      add_case(cov, counts);
    }
    return true;
  }

  // The sanitizer builds of the original and every survivor, graded; a survivor whose build fails
  // with a sanitizer's line on a case where the original's is OK is killed.
  void sanitize() {
    std::vector<BuildJob> jobs;
    std::vector<std::size_t> texts = {0};
    for (MutantRecord* r : survivors_)
      texts.push_back(static_cast<std::size_t>(r - g_.mutants.data()) + 1);
    for (std::size_t k : texts) {
      BuildJob job = w_.job(k);
      if (!write_text(job.folder + "/" + OPTIONS_FILE, OPTIONS_TEXT)) {
        done_.fault =
            "cannot write " + escaped(job.folder + "/" + OPTIONS_FILE) + ": " + std::strerror(errno);
        return;
      }
      job.argv.insert(job.argv.begin() + 1,
                      {"-fsanitize=address,undefined", "-fno-sanitize-recover=all", "-g", OPTIONS_FILE});
      job.key = content_hash(std::string("sanitizer") + '\0' + job.key);
      jobs.push_back(job);
    }
    w_.progress("[sanitizer builds]");
    BuildResults b;
    if (!build(jobs, b)) return;
    if (b.built[0].failure) {
      g_.sanitizer_note = "the original's sanitizer build failed: " +
                          b.built[0].failure->why.substr(0, b.built[0].failure->why.find('\n'));
      return;
    }
    // The original's sanitizer build runs under a generous limit (or the given one, when larger),
    // and the survivors' under the mutants' or twice its slowest case, whichever is larger: the
    // sanitizers slow a program down, and a kill here is a sanitizer's report, never a TLE.
    Limits first = w_.lim;
    first.seconds = std::max(w_.lim.seconds, GENEROUS);
    std::vector<CaseResult> cs;
    if (!grade(b.built[0].program.exe, first, cs)) return;
    double slowest = 0;
    for (const CaseResult& c : cs) {
      slowest = std::max(slowest, c.figures.cpu);
      if (c.judgement.verdict != Verdict::ok) {
        g_.sanitizer_note = "the original's sanitizer build is " +
                            std::string(verdict_name(c.judgement.verdict)) + " on " + cases::label(c.number) +
                            (sanitizer_line(c).empty() ? "" : ": " + sanitizer_line(c));
        return;
      }
    }
    Limits lim = w_.lim;
    lim.seconds = std::max(w_.lim.seconds, derived_limit(slowest, w_.resolution));
    g_.sanitizer_limit = lim.seconds;
    g_.sanitized = true;
    for (std::size_t s = 0; s < survivors_.size(); ++s) {
      MutantRecord& r = *survivors_[s];
      w_.progress("[sanitizer " + std::to_string(s + 1) + "/" + std::to_string(survivors_.size()) + "]");
      if (b.built[s + 1].failure) continue;  // its plain build compiled; nothing to tell by
      if (!grade(b.built[s + 1].program.exe, lim, cs)) return;
      for (const CaseResult& c : cs)
        if (c.judgement.verdict != Verdict::ok && !sanitizer_line(c).empty()) {
          r.status = MutantStatus::killed;
          r.survivor = SurvivorClass::memory_fault;
          r.evidence = cases::label(c.number) + ": " + sanitizer_line(c);
          r.sanitizer_case = c.number;
          break;
        }
    }
  }

  // Grades a sanitizer build on every case, in case order; false when stopped or at a fault.
  bool grade(const std::string& exe, const Limits& lim, std::vector<CaseResult>& cs) {
    cs.clear();
    const Runner::ProgramRuns p = w_.runner.grade(Program{exe, {exe}}, w_.dir, g_.cases, lim,
                                                  [&](const CaseResult& c) { cs.push_back(c); });
    if (p.signal != 0 || p.start || p.fault) {
      done_.signal = p.signal;
      if (p.signal == 0) done_.fault = "cannot run a sanitizer build: " + (p.start ? p.start->why : *p.fault);
      return false;
    }
    std::sort(cs.begin(), cs.end(),
              [](const CaseResult& a, const CaseResult& b) { return a.number < b.number; });
    for (const CaseResult& c : cs)
      if (c.judgement.verdict == Verdict::fail) {
        done_.fault = cases::label(c.number) + ": FAIL: " + c.judgement.detail;
        return false;
      }
    return true;
  }

  const SurvivorWork& w_;
  MutantAnalysis& g_;
  std::vector<MutantRecord*> survivors_;
  SurvivorsDone done_;
};

}  // namespace

namespace {

// The compiler's real name: "x86_64-linux-gnu-g++-12" for g++.
std::string real_name(const std::string& compiler) {
  std::error_code ec;
  const fs::path real = fs::canonical(compiler, ec);
  return (ec ? fs::path(compiler) : real).filename().string();
}

}  // namespace

bool gcc_compiler(const std::string& compiler) {
  assert(!compiler.empty());
  const std::string name = real_name(compiler);
  return name.find("clang") == std::string::npos &&
         (name.find("gcc") != std::string::npos || name.find("g++") != std::string::npos);
}

std::string gcov_for(const std::string& compiler) {
  assert(!compiler.empty());
  const std::string name = real_name(compiler);
  std::string gcov;
  const std::size_t dash = name.rfind('-');
  if (dash != std::string::npos && dash + 1 < name.size() &&
      name.find_first_not_of("0123456789", dash + 1) == std::string::npos &&
      !find_program("gcov" + name.substr(dash), gcov))
    return gcov;
  return find_program("gcov", gcov) ? "" : gcov;
}

std::string sanitizer_line(const CaseResult& c) {
  std::istringstream in(c.stderr_tail);
  std::string summary;
  for (std::string line; std::getline(in, line);) {
    if (line.find("ERROR: AddressSanitizer") != std::string::npos ||
        line.find("ERROR: UndefinedBehaviorSanitizer") != std::string::npos ||
        line.find(": runtime error: ") != std::string::npos)
      return shown(line);
    if (summary.empty() && line.rfind("SUMMARY: ", 0) == 0 && line.find("Sanitizer") != std::string::npos)
      summary = line;
  }
  return shown(summary);
}

SurvivorsDone classify_survivors(const SurvivorWork& w, MutantAnalysis& g) {
  return Classifier(w, g).run();
}
