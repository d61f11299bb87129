// The running of planned builds: first every job the cache holds is taken from it; then the rest
// run, up to N at once. A build is a process group of its own, started like a solution (default
// signals, an empty mask, no core files, dies with the grader) in the sources' folder, with
// standard input from /dev/null and standard output and error into a log in its private folder,
// which is also its TMPDIR. When its first process has ended (seen without reaping it, so that
// its group id cannot be reused) or it is over its wall time, the group is killed and every
// process of it the grader may reap is reaped. With strip, a compiler that made its program is
// followed in the same slot by strip, in the program's folder, under the same rules and within
// the same wall time. A build that succeeds or that the compiler refuses is committed to the
// cache (cache.h); one stopped by a limit or a signal is not kept (another try may not meet it).
// Cost: a poll of each running build every 20 ms, beside the compilers' own work.
#include "build.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "cache.h"
#include "confine.h"
#include "fd.h"
#include "launch.h"
#include "printable.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A file's whole text, or "" when it cannot be read.
std::string read_log(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  if (in) s << in.rdbuf();
  return s.str();
}

// The lines of a compiler's log worth showing: from its first line that names an error, five.
std::string first_errors(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::size_t from = 0;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k].find("error") != std::string::npos) {
      from = k;
      break;
    }
  std::string out;
  for (std::size_t k = from; k < lines.size() && k < from + 5; ++k)
    out += (out.empty() ? "" : "\n") + lines[k];
  return out;
}

// ---- The cache first.

// Takes every job the cache holds from it, and gives every Python job its program at once (it
// is not compiled), calling done(k) for each; returns the jobs left to build, in their order.
// `cache` is there when some job compiles.
std::vector<std::size_t> take_from_cache(const std::vector<BuildJob>& jobs,
                                         const std::optional<BuildCache>& cache, BuildResults& out,
                                         const std::function<void(std::size_t)>& done) {
  std::vector<std::size_t> todo;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    BuiltSource& b = out.built[k];
    if (jobs[k].language == SourceLanguage::python) {
      b.program = jobs[k].run;
      if (done) done(k);
      continue;
    }
    assert(cache);
    const CacheLookup found = cache->lookup(jobs[k].key);
    switch (found.found) {
      case CacheFound::not_own:
        out.notes.push_back("the cached build of " + escaped(jobs[k].folder + "/" + jobs[k].files[0]) +
                            " was not the grader's own (" + found.why_not_own + "): built anew");
        todo.push_back(k);
        continue;
      case CacheFound::miss:
        todo.push_back(k);
        continue;
      case CacheFound::program:
        b.program = {found.program, {found.program}};
        break;
      case CacheFound::errors:
        b.failure = SolutionFailure{first_errors(found.errors)};
        break;
    }
    b.from_cache = true;
    if (done) done(k);
  }
  return todo;
}

// ---- What the running builds share, and how one starts.

struct Running {
  std::size_t job = 0;
  pid_t pid = -1;   // also its process group
  std::string dir;  // its private folder
  std::chrono::steady_clock::time_point start;
  std::unique_ptr<Confinement> confine;
  bool stripping = false;              // its compiler is done, and strip runs on the program
  Failure failed{-1, 0};               // what stopped its step before the exec (stage -1: nothing)
  int slot = -1;                       // as root: the slot of its own user
  uid_t uid = static_cast<uid_t>(-1);  // that user, or -1: the grader's
};

// Everything the running builds share: the jobs, the settings, the cache, /dev/null (their
// standard input), and as root and confined the builds' own users and which of their slots is
// busy (each build a user of its own: it reads only what others may read).
struct Builders {
  const std::vector<BuildJob>& jobs;
  const BuildSettings& s;
  const BuildCache& cache;
  Fd null_fd;
  RunUsers users;
  std::vector<bool> slot_busy;
};

// Opens /dev/null and claims the builds' users; the grader's fault when it cannot.
Error open_builders(Builders& b) {
  b.null_fd.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!b.null_fd.open()) return std::string("cannot open /dev/null: ") + std::strerror(errno);
  if (b.s.confine && geteuid() == 0)
    if (const Error e = b.users.claim(b.s.build_uid, b.s.jobs)) return "no users for the builds: " + *e;
  b.slot_busy.assign(static_cast<std::size_t>(std::max(b.users.slots(), 1)), false);
  return std::nullopt;
}

// A build user's private folder, in a folder that user may enter, and that user's alone; nullopt
// with errno when it cannot be made.
std::optional<std::string> make_users_folder(uid_t uid) {
  std::string dir = builds_temp_folder(true) + "/grade_case-build-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return std::nullopt;
  if (chown(dir.c_str(), uid, static_cast<gid_t>(uid)) != 0) {
    rmdir(dir.c_str());
    return std::nullopt;
  }
  return dir;
}

// Kills the group of a build whose first process has ended or must end, then reaps it and what
// of its group the grader may reap. Returns that first process's wait status.
int end_group(pid_t pid) {
  kill(-pid, SIGKILL);
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  for (int other = 0; waitpid(-pid, &other, 0) > 0 || errno == EINTR;) {
  }
  return ws;
}

// Starts a step of r's build as every child of the grader is started (launch.h): words (the
// tool's path first, {binary} the program in r's folder) in folder, a session and group of its
// own under the settings' limits and r's confinement, dying with the grader, its messages
// appended to r's log. The pid, or -1 with errno; `failed` as start_child gives it.
pid_t start_step(const Running& r, const std::string& folder, std::vector<std::string> words,
                 const BuildSettings& s, int null_fd, Failure& failed) {
  assert(!words.empty() && !r.dir.empty());
  failed = Failure{-1, 0};
  const int log = open((r.dir + "/log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0) return -1;
  // Everything the child needs, made before the fork.
  for (std::string& w : words)
    if (w == "{binary}") w = r.dir + "/program";
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = {"TMPDIR=" + r.dir};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) env_text.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env_text)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  Launch l{argv[0],
           argv.data(),
           null_fd,
           log,
           log,
           -1,
           -1,
           -1,
           static_cast<rlim_t>(s.seconds),
           0,
           nullptr,
           nullptr,
           nullptr,
           r.confine.get(),
           static_cast<rlim_t>(s.output)};
  l.envp = envp.data();
  l.folder = folder.c_str();
  l.address_space = static_cast<rlim_t>(s.memory);
  l.die_with_grader = true;
  l.cpu_warns = true;
  if (r.uid != static_cast<uid_t>(-1)) {  // a user of its own, held to a number of processes
    l.uid = r.uid;
    l.gid = static_cast<gid_t>(r.uid);
    l.nproc = 512;
  }
  const pid_t pid = start_child(l, failed);
  const int err = errno;
  close(log);
  errno = err;
  return pid;
}

// Starts job k's build in r: a free slot and its user (as root), a private folder, the
// confinement, then its compiler, asked for the list of every file it reads when it gives one.
// The grader's fault when it cannot; then nothing of the build is left.
Error start_build(Builders& b, std::size_t k, Running& r) {
  const BuildJob& job = b.jobs[k];
  r.job = k;
  if (b.users.active()) {
    for (int slot = 0; slot < b.users.slots() && r.slot < 0; ++slot)
      if (!b.slot_busy[static_cast<std::size_t>(slot)]) r.slot = slot;
    assert(r.slot >= 0);
    b.slot_busy[static_cast<std::size_t>(r.slot)] = true;
    r.uid = b.users.uid(r.slot);
  }
  const std::optional<std::string> dir = b.users.active() ? make_users_folder(r.uid) : b.cache.new_folder(k);
  if (!dir) return "cannot make a build folder in " + escaped(b.s.cache) + ": " + std::strerror(errno);
  r.dir = *dir;
  if (b.s.confine) {
    r.confine = std::make_unique<Confinement>();
    // The system's folders, its sources, what the settings add (the solutions' folder, for a
    // header they share) and its tools (ones outside them, as --compile may name) read, its
    // private folder written, with the calls a compiler needs beyond a solution's.
    std::vector<std::string> paths = {job.folder, job.argv[0]};
    paths.insert(paths.end(), b.s.readable.begin(), b.s.readable.end());
    if (!b.s.strip.empty()) paths.push_back(b.s.strip);
    r.confine->build(paths, true, r.dir, true);
  }
  r.start = std::chrono::steady_clock::now();
  std::vector<std::string> words = job.argv;
  if (writes_dependencies(job.argv[0]))  // the list of every file the compiler reads, for the cache
    words.insert(words.end(), {"-MD", "-MF", r.dir + "/deps"});
  r.pid = start_step(r, job.folder, words, b.s, b.null_fd.get(), r.failed);
  if (r.pid >= 0) return std::nullopt;
  const int err = errno;
  std::error_code ec;
  fs::remove_all(r.dir, ec);
  return "cannot start a build in " + escaped(r.dir) + ": " + std::strerror(err);
}

// How a build's last step ended, as the child-watching loop saw it.
struct StepEnd {
  bool ended = false;  // its first process ended (else it ran past the wall time)
  int status = 0;      // that process's wait status
  bool made = false;   // it exited 0 and its program is there
};

// The build's child-watching loop: starts up to s.jobs builds at once; every 20 ms (or as soon
// as a child ends) polls each with waitid and WNOWAIT, so that its group id stays its own until
// end_group kills and reaps the group; ends one past its wall time; starts strip after a
// compiler that made its program; and hands every finished build to `finished`. Returns done,
// stopped by an ending signal, or the grader's fault; in the last two every build still running
// has been ended and its folder removed.
Outcome run_builds(Builders& b, const std::vector<std::size_t>& todo, const std::function<int(int)>& wait,
                   const std::function<void(Running&, const StepEnd&)>& finished) {
  const BuildSettings& s = b.s;
  std::vector<Running> running;
  std::size_t next = 0;
  std::error_code ec;
  Error fault;
  auto fail_all = [&](const std::string& why) {
    for (Running& r : running) {
      end_group(r.pid);
      fs::remove_all(r.dir, ec);
    }
    running.clear();
    fault = why;
  };
  while ((next < todo.size() || !running.empty()) && !fault) {
    while (next < todo.size() && static_cast<int>(running.size()) < s.jobs) {
      Running r;
      if (const Error e = start_build(b, todo[next], r)) {
        fail_all(*e);
        break;
      }
      running.push_back(std::move(r));
      ++next;
    }
    if (fault) break;
    if (const int signal = wait(20); signal != 0) {
      for (Running& r : running) {
        end_group(r.pid);
        fs::remove_all(r.dir, ec);
      }
      return Outcome::stopped_by(signal);
    }
    for (std::size_t i = 0; i < running.size() && !fault;) {
      Running& r = running[i];
      siginfo_t si{};
      si.si_pid = 0;
      const bool ended =
          waitid(P_PID, static_cast<id_t>(r.pid), &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid != 0;
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
      if (!ended && seconds <= s.wall) {
        ++i;
        continue;
      }
      const int ws = end_group(r.pid);
      if (r.failed.stage == 1) {  // the grader's own set-up of the child failed
        const std::string why =
            "cannot set up a build in " + escaped(r.dir) + ": " + std::strerror(r.failed.err);
        fs::remove_all(r.dir, ec);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));  // its group is ended
        fail_all(why);
        break;
      }
      const bool made =
          ended && WIFEXITED(ws) && WEXITSTATUS(ws) == 0 && access((r.dir + "/program").c_str(), X_OK) == 0;
      if (made && !s.strip.empty() && !r.stripping) {
        // The second step, in the same slot: its wall time runs on from the compiler's start.
        r.stripping = true;
        r.pid =
            start_step(r, r.dir, {s.strip, "--strip-all", "--remove-section=.note.gnu.build-id", "program"},
                       s, b.null_fd.get(), r.failed);
        if (r.pid < 0) {
          const std::string why = std::string("cannot start strip: ") + std::strerror(errno);
          fs::remove_all(r.dir, ec);
          running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));  // its group is ended
          fail_all(why);
        }
        continue;
      }
      finished(r, StepEnd{ended, ws, made});
      if (r.slot >= 0) b.slot_busy[static_cast<std::size_t>(r.slot)] = false;
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return fault ? Outcome::failed_with(*fault) : Outcome();
}

// ---- A finished build.

// What a finished build is: its failure as its solution's row shows it, and what of it the cache
// keeps (only what the compiler itself decided, a program or its refusal: a build stopped by a
// limit or a signal may not meet it on another try).
struct EndedBuild {
  Failed failure;
  std::optional<BuildMade> kept;
};

EndedBuild read_end(const Running& r, const StepEnd& e, const BuildJob& job, const BuildSettings& s) {
  const std::string step = r.stripping ? "strip: " : "";
  const int ws = e.status;
  if (r.failed.stage == 0)
    return {SolutionFailure{step + "cannot start " + (r.stripping ? s.strip : job.argv[0]) + ": " +
                            std::strerror(r.failed.err)},
            std::nullopt};
  if (!e.ended)
    return {SolutionFailure{"stopped after " + std::to_string(static_cast<int>(s.wall)) + " s of wall time"},
            std::nullopt};
  if (e.made) return {std::nullopt, BuildMade::program};
  const std::string log = read_log(r.dir + "/log");
  if (!r.stripping && WIFEXITED(ws) && WEXITSTATUS(ws) != 0) {  // the compiler refused the sources
    const std::string errors = first_errors(log);
    return {SolutionFailure{errors.empty() ? "exit status " + std::to_string(WEXITSTATUS(ws)) : errors},
            BuildMade::errors};
  }
  if (WIFSIGNALED(ws))
    return {SolutionFailure{step + "killed by " + strsignal(WTERMSIG(ws)) +
                            (WTERMSIG(ws) == SIGXCPU   ? " (over the build's CPU time)"
                             : WTERMSIG(ws) == SIGXFSZ ? " (a file over the build's output limit of " +
                                                             std::to_string(s.output >> 20) + " MiB)"
                                                       : "")},
            std::nullopt};
  return {SolutionFailure{step + "exit status " + std::to_string(WEXITSTATUS(ws)) +
                          (log.empty() ? "" : ": " + first_errors(log))},
          std::nullopt};
}

// Commits what the cache keeps of a finished build (else removes its folder), and gives the
// build its program, or its failure.
void commit_build(const BuildCache& cache, const Running& r, const BuildJob& job, const EndedBuild& end,
                  BuiltSource& b) {
  b.compiled = true;
  b.failure = end.failure;
  if (end.kept) {
    const FinishedBuild f{
        r.dir, *end.kept,
        writes_dependencies(job.argv[0]) ? std::optional<std::string>(job.folder) : std::nullopt,
        r.uid != static_cast<uid_t>(-1), r.job};
    if (const std::optional<std::string> why = cache.commit(job.key, f)) b.failure = SolutionFailure{*why};
  } else {
    std::error_code ec;
    fs::remove_all(r.dir, ec);
  }
  const std::string program = cache.entry(job.key) + "/program";
  if (!b.failure) b.program = {program, {program}};
}

}  // namespace

BuildResults build_all(const std::vector<BuildJob>& jobs, const BuildSettings& s,
                       const std::function<int(int)>& wait, const std::function<void(std::size_t)>& done) {
  assert(s.jobs >= 1);
  BuildResults out;
  out.built.resize(jobs.size());
  std::optional<BuildCache> cache;
  if (std::any_of(jobs.begin(), jobs.end(),
                  [](const BuildJob& j) { return j.language != SourceLanguage::python; }))
    cache.emplace(s.cache, s.cache_limit);
  const std::vector<std::size_t> todo = take_from_cache(jobs, cache, out, done);
  if (todo.empty()) return out;
  if (Error e = cache->make()) {
    out.outcome = Outcome::failed_with(std::move(*e));
    return out;
  }
  Builders b{jobs, s, *cache, Fd(), RunUsers(), {}};
  if (Error e = open_builders(b)) {
    out.outcome = Outcome::failed_with(std::move(*e));
    return out;
  }
  out.outcome = run_builds(b, todo, wait, [&](const Running& r, const StepEnd& e) {
    commit_build(*cache, r, jobs[r.job], read_end(r, e, jobs[r.job], s), out.built[r.job]);
    if (done) done(r.job);
  });
  if (out.outcome.done()) {
    std::set<std::string> keep;
    for (const BuildJob& j : jobs)
      keep.insert(j.key);
    cache->prune(keep);
  }
  return out;
}
