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
// The builds are children of the grader's one supervisor (sandbox/supervisor.h), in its slots.
// Cost: a poll of each running build every tick, beside the compilers' own work.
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
#include "printable.h"
#include "step.h"
#include "supervisor.h"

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

// ---- The cache first.

// A compiled job's program: its run words with {binary} the program the build made (a job with
// none runs that program itself).
Program program_of(const BuildJob& job, const std::string& made) {
  if (job.run.argv.empty()) return {made, {made}};
  Program p = job.run;
  p.argv = with_places(p.argv, made, "");
  p.exe = p.exe == "{binary}" ? made : p.exe;
  return p;
}

// Takes every job the cache holds from it, and gives every interpreted job its program at once
// (it is not compiled), calling done(k) for each; returns the jobs left to build, in their order.
// `cache` is there when some job compiles.
std::vector<std::size_t> take_from_cache(const std::vector<BuildJob>& jobs,
                                         const std::optional<BuildCache>& cache, BuildResults& out,
                                         const std::function<void(std::size_t)>& done) {
  std::vector<std::size_t> todo;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    BuiltSource& b = out.built[k];
    if (!compiled(jobs[k].language)) {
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
        b.program = program_of(jobs[k], found.program);
        break;
      case CacheFound::errors:
        b.failure = SolutionFailure{first_error_lines(found.errors)};
        break;
    }
    b.from_cache = true;
    if (done) done(k);
  }
  return todo;
}

// ---- What the running builds share, and how one starts.

// One build in a slot of the supervisor: its compiler's step, then (with strip) strip's.
struct Running {
  std::size_t job = 0;
  std::string dir;  // its private folder
  std::chrono::steady_clock::time_point start;
  std::unique_ptr<Confinement> confine;
  bool stripping = false;              // its compiler is done, and strip runs on the program
  int slot = -1;                       // its slot of the supervisor's pool
  uid_t uid = static_cast<uid_t>(-1);  // as root and confined: that slot's build user, else -1
};

// Everything the running builds share: the jobs, the settings, the cache, /dev/null (their
// standard input), and as root and confined the builds' own users, one per slot (each build a
// user of its own: it reads only what others may read).
struct Builders {
  const std::vector<BuildJob>& jobs;
  const BuildSettings& s;
  const BuildCache& cache;
  Fd null_fd;
  RunUsers users;
};

// Opens /dev/null and claims the builds' users, one per slot; the grader's fault when it cannot.
Error open_builders(Builders& b, int slots) {
  b.null_fd.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!b.null_fd.open()) return std::string("cannot open /dev/null: ") + std::strerror(errno);
  if (b.s.confine && geteuid() == 0)
    if (const Error e = b.users.claim(b.s.build_uid, slots)) return "no users for the builds: " + *e;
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

// Starts a step of r's build (step.h): words (the tool's path first, {binary} the program in r's
// folder) in folder, a session and group of its own under the settings' limits and r's
// confinement, within what is left of the build's wall time, its messages appended to r's log,
// TMPDIR its private folder. The grader's fault when it cannot be started.
Error start_step(const Running& r, const std::string& folder, std::vector<std::string> words,
                 const Builders& b, std::unique_ptr<StepChild>& out) {
  assert(!words.empty() && !r.dir.empty());
  const Fd log(open((r.dir + "/log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!log.open()) return "cannot open the log of a build in " + escaped(r.dir) + ": " + std::strerror(errno);
  StepSettings tool;
  tool.argv = with_places(std::move(words), r.dir + "/program", r.dir + "/scratch");
  tool.folder = folder;
  tool.in = b.null_fd.get();
  tool.out = tool.err = log.get();
  // The language's own settings (Go's cache) replace the grader's of the same names.
  tool.env = with_places(b.jobs[r.job].env, "", r.dir + "/scratch");
  tool.env.push_back("TMPDIR=" + r.dir);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    if (std::none_of(tool.env.begin(), tool.env.end(),
                     [&](const std::string& s) { return s.rfind(name, 0) == 0; }))
      tool.env.push_back(entry);
  }
  tool.confine = r.confine.get();
  tool.cpu = b.s.seconds;
  tool.cpu_warns = true;  // SIGXCPU first, so its failure names its CPU time
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
  tool.wall = std::max(b.s.wall - spent, 0.001);
  tool.address_space = std::max(b.s.memory, build_address_space(b.jobs[r.job].language));
  tool.file_size = b.s.output;
  tool.uid = r.uid;
  return StepChild::start(tool, out);
}

// Starts job k's build in `slot`: its user (as root), a private folder, the confinement, then
// its compiler, asked for the list of every file it reads when it gives one. The grader's fault
// when it cannot; then nothing of the build is left.
Error start_build(const Builders& b, std::size_t k, int slot, Running& r, std::unique_ptr<StepChild>& step) {
  const BuildJob& job = b.jobs[k];
  r.job = k;
  r.slot = slot;
  if (b.users.active()) r.uid = b.users.uid(slot);
  const std::optional<std::string> dir = b.users.active() ? make_users_folder(r.uid) : b.cache.new_folder(k);
  if (!dir) return "cannot make a build folder in " + escaped(b.s.cache) + ": " + std::strerror(errno);
  r.dir = *dir;
  // A folder the build may fill and the cache does not keep (objects, Go's cache).
  const std::string scratch = r.dir + "/scratch";
  if (mkdir(scratch.c_str(), 0700) != 0 ||
      (r.uid != static_cast<uid_t>(-1) && chown(scratch.c_str(), r.uid, static_cast<gid_t>(r.uid)) != 0)) {
    const int err = errno;
    std::error_code ec;
    fs::remove_all(r.dir, ec);
    return "cannot make a build folder in " + escaped(r.dir) + ": " + std::strerror(err);
  }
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
  if (Error e = start_step(r, job.folder, words, b, step)) {
    std::error_code ec;
    fs::remove_all(r.dir, ec);
    return e;
  }
  return std::nullopt;
}

// Whether a build's step made its program: its tool exited 0 and the program is there.
bool made_program(const Running& r, const StepEnd& e) {
  return e.ok() && access((r.dir + "/program").c_str(), X_OK) == 0;
}

// The builds scheduled on the supervisor: up to s.jobs at once (and no more than its free
// slots), strip started in the same slot after a compiler that made its program, every finished
// build handed to `finished`. Returns done, stopped by an ending signal, or the grader's fault;
// in the last two every build still going has been ended (by the supervisor) and its folder
// removed.
Outcome run_builds(const Builders& b, const std::vector<std::size_t>& todo, Supervisor& sup,
                   const std::function<void(Running&, const StepEnd&)>& finished) {
  assert(sup.idle());
  std::vector<std::optional<Running>> in_slot(static_cast<std::size_t>(sup.slots()));
  auto abandon = [&](Outcome why) {
    sup.stop_all();
    std::error_code ec;
    for (std::optional<Running>& r : in_slot)
      if (r) fs::remove_all(r->dir, ec);
    return why;
  };
  std::size_t next = 0;
  while (next < todo.size() || !sup.idle()) {
    for (std::optional<int> slot;
         next < todo.size() && static_cast<int>(sup.going()) < b.s.jobs && (slot = sup.free_slot());) {
      Running r;
      std::unique_ptr<StepChild> step;
      if (Error e = start_build(b, todo[next], *slot, r, step)) return abandon(Outcome::failed_with(*e));
      sup.add(std::move(step), *slot, static_cast<std::size_t>(*slot));
      in_slot[static_cast<std::size_t>(*slot)] = std::move(r);
      ++next;
    }
    if (const int sig = sup.round()) return abandon(Outcome::stopped_by(sig));
    for (Supervisor::Ended& e : sup.take_ended()) {
      Running& r = *in_slot[e.tag];
      const StepEnd end = static_cast<StepChild&>(*e.child).end();
      if (made_program(r, end) && !b.s.strip.empty() && !r.stripping) {
        // The second step, in the same slot: its wall time runs on from the compiler's start.
        r.stripping = true;
        std::unique_ptr<StepChild> strip;
        if (Error why = start_step(
                r, r.dir, {b.s.strip, "--strip-all", "--remove-section=.note.gnu.build-id", "program"}, b,
                strip))
          return abandon(Outcome::failed_with("cannot start strip: " + *why));
        sup.add(std::move(strip), e.slot, e.tag);
        continue;
      }
      finished(r, end);
      in_slot[e.tag].reset();
    }
  }
  return Outcome();
}

// ---- A finished build.

// What a finished build is: its failure as its solution's row shows it, and what of it the cache
// keeps (only what the compiler itself decided, a program or its refusal: a build stopped by a
// limit or a signal may not meet it on another try).
struct EndedBuild {
  Failed failure;
  std::optional<BuildMade> kept;
};

// What a build's limit that a signal stands for is, said after the signal's name: "" for a
// signal that is no limit of the build's.
std::string limit_named(int sig, const BuildSettings& s) {
  if (sig == SIGXCPU) return " (over the build's CPU time)";
  if (sig == SIGXFSZ)
    return " (a file over the build's output limit of " + std::to_string(s.output >> 20) + " MiB)";
  return "";
}

// The limit's signal that ended a tool the compiler's driver ran (the assembler over the file
// size limit, cc1plus over the CPU time), as the driver's log says it: gcc's "... File size
// limit exceeded signal terminated program as", clang's "unable to execute command: Killed".
// Such a build was ended by the grader's limit, not refused by the compiler: it is not kept.
std::optional<int> tool_killed_by_limit(const std::string& log) {
  for (const int sig : {SIGXFSZ, SIGXCPU, SIGKILL}) {
    const std::string name = signal_name(sig);
    if (log.find(name + " signal terminated program") != std::string::npos ||
        log.find("unable to execute command: " + name) != std::string::npos)
      return sig;
  }
  return std::nullopt;
}

EndedBuild read_end(const Running& r, const StepEnd& e, const BuildJob& job, const BuildSettings& s) {
  const std::string step = r.stripping ? "strip: " : "";
  switch (e.kind) {
    case StepEndKind::cannot_start:
      return {SolutionFailure{step + "cannot start " + (r.stripping ? s.strip : job.argv[0]) + ": " +
                              std::strerror(e.code)},
              std::nullopt};
    case StepEndKind::over_wall:
    case StepEndKind::stopped:
      return {
          SolutionFailure{"stopped after " + std::to_string(static_cast<int>(s.wall)) + " s of wall time"},
          std::nullopt};
    case StepEndKind::killed:
      return {SolutionFailure{step + "killed by " + signal_name(e.code) + limit_named(e.code, s)},
              std::nullopt};
    case StepEndKind::exited:
      break;
  }
  if (made_program(r, e)) return {std::nullopt, BuildMade::program};
  const std::string log = read_log(r.dir + "/log");
  if (const std::optional<int> sig = tool_killed_by_limit(log))  // a limit, not the compiler, ended it
    return {SolutionFailure{step + "killed by " + signal_name(*sig) + limit_named(*sig, s)}, std::nullopt};
  if (!r.stripping && e.code != 0) {  // the compiler refused the sources
    const std::string errors = first_error_lines(log);
    return {SolutionFailure{errors.empty() ? "exit status " + std::to_string(e.code) : errors},
            BuildMade::errors};
  }
  return {SolutionFailure{step + "exit status " + std::to_string(e.code) +
                          (log.empty() ? "" : ": " + first_error_lines(log))},
          std::nullopt};
}

// For a compiler that lists no files it read: its sources, as make's rule would (a space in a
// name escaped, a $ doubled), so that the entry is used again only while they are as they were.
void write_source_list(const std::string& file, const BuildJob& job) {
  std::ofstream out(file, std::ios::binary);
  out << "program:";
  for (const std::string& f : job.files) {
    out << ' ';
    for (const char c : f)
      out << (c == ' ' ? "\\" : c == '$' ? "$" : "") << c;
  }
  out << '\n';
}

// Commits what the cache keeps of a finished build (else removes its folder), and gives the
// build its program, or its failure.
void commit_build(const BuildCache& cache, const Running& r, const BuildJob& job, const EndedBuild& end,
                  BuiltSource& b) {
  b.compiled = true;
  b.failure = end.failure;
  std::error_code gone;
  fs::remove_all(r.dir + "/scratch", gone);
  if (end.kept && !writes_dependencies(job.argv[0])) write_source_list(r.dir + "/deps", job);
  if (end.kept) {
    const FinishedBuild f{r.dir, *end.kept, std::optional<std::string>(job.folder),
                          r.uid != static_cast<uid_t>(-1), r.job};
    if (const std::optional<std::string> why = cache.commit(job.key, f)) b.failure = SolutionFailure{*why};
  } else {
    std::error_code ec;
    fs::remove_all(r.dir, ec);
  }
  if (!b.failure) b.program = program_of(job, cache.entry(job.key) + "/program");
}

}  // namespace

namespace {

// Whether a compiler's line names an error: "error:" or "error[" (rustc's "error[E0425]:") or
// "Error:" (fpc's) at the start of a word, with no "warning:" before it, so that a warning about
// a name such as `error_count` is not taken for the error.
bool names_an_error(const std::string& line) {
  for (const char* tag : {"error:", "error[", "Error:"})
    for (std::size_t at = line.find(tag); at != std::string::npos; at = line.find(tag, at + 1)) {
      const bool word_start = at == 0 || line[at - 1] == ' ' || line[at - 1] == ':';
      const std::size_t warning = line.find("warning:");
      if (word_start && (warning == std::string::npos || warning > at)) return true;
    }
  return false;
}

}  // namespace

std::string first_error_lines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::size_t from = 0;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (names_an_error(lines[k])) {
      from = k;
      break;
    }
  std::string out;
  for (std::size_t k = from; k < lines.size() && k < from + 5; ++k)
    out += (out.empty() ? "" : "\n") + lines[k];
  return out;
}

BuildResults build_all(const std::vector<BuildJob>& jobs, const BuildSettings& s, Supervisor& sup,
                       const std::function<void(std::size_t)>& done) {
  assert(s.jobs >= 1);
  BuildResults out;
  out.built.resize(jobs.size());
  std::optional<BuildCache> cache;
  if (std::any_of(jobs.begin(), jobs.end(), [](const BuildJob& j) { return compiled(j.language); }))
    cache.emplace(s.cache, s.cache_limit);
  const std::vector<std::size_t> todo = take_from_cache(jobs, cache, out, done);
  if (todo.empty()) return out;
  if (Error e = cache->make()) {
    out.outcome = Outcome::failed_with(std::move(*e));
    return out;
  }
  Builders b{jobs, s, *cache, Fd(), RunUsers()};
  if (Error e = open_builders(b, sup.slots())) {
    out.outcome = Outcome::failed_with(std::move(*e));
    return out;
  }
  out.outcome = run_builds(b, todo, sup, [&](const Running& r, const StepEnd& e) {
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
