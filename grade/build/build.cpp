// A build is a process group of its own, started like a solution (default signals, an empty mask,
// no core files, dies with the grader) in the sources' folder, with standard input from /dev/null
// and standard output and error into a log in its private folder, which is also its TMPDIR. When
// its first process has ended (seen without reaping it, so that its group id cannot be reused)
// or it is over its wall time, the group is killed and every process of it the grader may reap
// is reaped. With strip, a compiler that made its program is followed in the same slot by strip,
// in the program's folder, under the same rules and within the same wall time. A build that
// succeeds or that the compiler refuses is renamed into the cache folder
// in one step, so a reader sees a whole entry or none; one stopped by a limit or a signal is not
// kept (another try may not meet it).
#include "build.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "cache.h"
#include "confine.h"
#include "launch.h"
#include "printable.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// ---- Languages.

struct LanguageRow {
  SourceLanguage l;
  const char* name;
  std::vector<const char*> extensions;
  std::vector<const char*> command;
};

const std::vector<LanguageRow>& languages() {
  static const std::vector<LanguageRow> table = {
      {SourceLanguage::c, "c", {".c"}, {"gcc", "-O2", "-std=gnu17", "{files}", "-o", "{binary}", "-lm"}},
      {SourceLanguage::cpp,
       "cpp",
       {".cpp", ".cc", ".cxx", ".c++"},
       {"g++", "-O2", "-std=gnu++20", "{files}", "-o", "{binary}"}},
      {SourceLanguage::python, "python3", {".py"}, {"python3"}},
  };
  return table;
}

const LanguageRow& row_of(SourceLanguage l) {
  for (const LanguageRow& r : languages())
    if (r.l == l) return r;
  assert(false);
  return languages()[0];
}

const char* long_name(SourceLanguage l) {
  return l == SourceLanguage::c ? "C" : l == SourceLanguage::cpp ? "C++" : "Python 3";
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

Error read_whole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + escaped(path) + ": " + std::strerror(errno);
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return std::nullopt;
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

// ---- One running build.

struct Running {
  std::size_t job = 0;
  pid_t pid = -1;   // also its process group
  std::string dir;  // its private folder
  std::chrono::steady_clock::time_point start;
  std::unique_ptr<Confinement> confine;
  bool stripping = false;              // its compiler is done, and strip runs on the program
  std::optional<Failure> failed;       // what stopped its step before the exec
  int slot = -1;                       // as root: the slot of its own user
  uid_t uid = static_cast<uid_t>(-1);  // that user, or -1: the grader's
};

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
                 const BuildSettings& s, int null_fd, std::optional<Failure>& failed) {
  assert(!words.empty() && !r.dir.empty());
  failed.reset();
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
  Launch l;
  l.exe = argv[0];
  l.argv = argv.data();
  l.in = null_fd;
  l.out = log;
  l.err = log;
  l.cpu = static_cast<rlim_t>(s.seconds);
  l.confine = r.confine.get();
  l.fsize = static_cast<rlim_t>(s.output);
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

std::string make_private_folder(const std::string& cache, std::size_t k) {
  const std::string dir = cache + "/tmp-" + std::to_string(getpid()) + "-" + std::to_string(k);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return mkdir(dir.c_str(), 0755) == 0 ? dir : "";  // the runs, as other users, read it
}

// A build user's private folder, in a folder that user may enter, and that user's alone.
std::string make_users_folder(uid_t uid) {
  std::string dir = builds_temp_folder(true) + "/grade_case-build-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return "";
  if (chown(dir.c_str(), uid, static_cast<gid_t>(uid)) != 0) {
    rmdir(dir.c_str());
    return "";
  }
  return dir;
}

// Moves what a build user made in `from` into a new folder of the grader's own in the cache,
// every file copied (a regular file only: a link the user left is not followed) with the
// grader's user and no write for others; returns that folder, or "" (then nothing is left).
std::string take_into_cache(const std::string& from, const std::string& cache, std::size_t k) {
  const std::string to = make_private_folder(cache, k);
  if (to.empty()) return "";
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string target = to + "/" + it->path().filename().string();
    std::error_code copy;
    fs::copy_file(it->path(), target, copy);
    if (copy || chmod(target.c_str(), (st.st_mode & 0100) != 0 ? 0755 : 0644) != 0) {
      fs::remove_all(to, ec);
      return "";
    }
  }
  return ec ? "" : to;
}

}  // namespace

std::string content_hash(const std::string& data) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  std::string hex;
  char buf[3];
  for (const std::uint8_t b : digest) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

std::string builds_temp_folder(bool own_users) {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp == nullptr || *tmp == '\0') return "/tmp";
  const std::string dir = tmp;
  if (own_users && !readable_by_others(dir)) return "/tmp";  // some folder on the way is closed
  return dir;
}

const char* language_name(SourceLanguage l) {
  return row_of(l).name;
}

std::optional<SourceLanguage> language_named(const std::string& name) {
  for (const LanguageRow& r : languages())
    if (name == r.name) return r.l;
  return std::nullopt;
}

std::optional<SourceLanguage> source_language_of(const std::string& file) {
  for (const LanguageRow& r : languages())
    for (const char* ext : r.extensions)
      if (ends_with(file, ext) && file.size() > std::strlen(ext) &&
          file[file.size() - std::strlen(ext) - 1] != '/')
        return r.l;
  return std::nullopt;
}

std::vector<std::string> default_command(SourceLanguage l) {
  const LanguageRow& r = row_of(l);
  return {r.command.begin(), r.command.end()};
}

std::string default_cache_folder() {
  const char* own = std::getenv("GRADE_CASE_CACHE");
  if (own != nullptr && *own != '\0') return own;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && *xdg != '\0') return std::string(xdg) + "/grade_case";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.cache/grade_case";
  return "";
}

Error parse_compile_option(const std::string& text, BuildSettings& s) {
  const std::size_t eq = text.find('=');
  const std::optional<SourceLanguage> l =
      eq == std::string::npos ? std::nullopt : language_named(text.substr(0, eq));
  if (!l) return "bad --compile '" + escaped(text) + "' (LANG=COMMAND, LANG one of c, cpp, python3)";
  std::vector<std::string> words;
  std::istringstream in(text.substr(eq + 1));
  for (std::string w; in >> w;)
    words.push_back(w);
  if (words.empty()) return "bad --compile '" + escaped(text) + "': no command";
  if (*l != SourceLanguage::python && std::find(words.begin(), words.end(), "{files}") == words.end()) {
    words.push_back("{files}");
    words.push_back("-o");
    words.push_back("{binary}");
  }
  s.commands[*l] = words;
  return std::nullopt;
}

Error plan_build(const Source& src, const BuildSettings& s, BuildJob& job) {
  const std::string shown = escaped(src.path);
  struct stat st {};
  if (stat(src.path.c_str(), &st) != 0) return "cannot read " + shown + ": " + std::strerror(errno);
  std::optional<SourceLanguage> lang = src.language;
  if (S_ISDIR(st.st_mode)) {
    job.folder = src.path;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(src.path, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file()) names.push_back(it->path().filename().string());
    if (ec) return "cannot read the folder " + shown + ": " + ec.message();
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      const std::optional<SourceLanguage> of = source_language_of(n);
      if (!of) continue;
      if (!src.language && lang && *lang != *of)
        return "the folder " + shown +
               " holds sources of two languages (give its language in submissions.yaml)";
      if (!lang) lang = of;
      if (*of == *lang) job.files.push_back(n);
    }
    if (!lang || job.files.empty()) return "the folder " + shown + " holds no sources";
  } else {
    const std::size_t slash = src.path.rfind('/');
    job.folder = slash == std::string::npos ? "." : src.path.substr(0, slash == 0 ? 1 : slash);
    job.files = {slash == std::string::npos ? src.path : src.path.substr(slash + 1)};
    if (!lang) lang = source_language_of(src.path);
    if (!lang) return "the language of " + shown + " is not known (.c, .cpp .cc .cxx .c++, .py)";
  }
  job.language = *lang;
  const auto given = s.commands.find(*lang);
  std::vector<std::string> words = given != s.commands.end() ? given->second : default_command(*lang);
  std::string exe;
  // A Python program runs as a solution does: its interpreter is the one on the runs' own PATH
  // (a confined run may not read one elsewhere, a version manager's shim say).
  const bool runs_path =
      *lang == SourceLanguage::python && s.confine && words[0].find('/') == std::string::npos;
  if (find_program(words[0], exe, runs_path ? RUNS_PATH : nullptr))
    return escaped(words[0]) + " is not on " + (runs_path ? "the runs' PATH" : "PATH") +
           " (needed to build " + std::string(long_name(*lang)) + ", for " + shown + ")";
  if (*lang == SourceLanguage::python) {
    std::string entry = src.entrypoint;
    if (entry.empty()) {
      if (job.files.size() == 1)
        entry = job.files[0];
      else if (std::find(job.files.begin(), job.files.end(), "main.py") != job.files.end())
        entry = "main.py";
      else
        return "the folder " + shown + " holds several .py files and none is main.py (give its entrypoint)";
    }
    const std::string file = S_ISDIR(st.st_mode) ? src.path + "/" + entry : src.path;
    if (access(file.c_str(), R_OK) != 0) return "cannot read " + escaped(file) + ": " + std::strerror(errno);
    job.run.exe = exe;
    job.run.argv = words;
    job.run.argv.push_back(file);
    return std::nullopt;
  }
  job.argv.clear();
  job.argv.push_back(exe);
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (words[k] != "{files}") {
      job.argv.push_back(words[k]);
      continue;
    }
    // A file whose name does not say the language it is given (none, or the other's): the
    // compiler would go by the name.
    if (src.language && source_language_of(job.files[0]) != *lang) {
      job.argv.push_back("-x");
      job.argv.push_back(*lang == SourceLanguage::c ? "c" : "c++");
    }
    for (const std::string& f : job.files)
      job.argv.push_back(f);
  }
  // The key: the command, the compiler as it is now (its file, size and time), what a build may
  // not read (a build refused a file is refused it again), every source.
  std::string what = std::string(language_name(*lang)) + '\0';
  for (const std::string& w : job.argv)
    what += w + '\0';
  char* real = realpath(exe.c_str(), nullptr);
  struct stat ex {};
  if (real != nullptr && stat(real, &ex) == 0)
    what += std::string(real) + '\0' + std::to_string(ex.st_size) + '\0' + std::to_string(ex.st_mtim.tv_sec) +
            '.' + std::to_string(ex.st_mtim.tv_nsec) + '\0';
  std::free(real);
  // Each part ends in a NUL, so that no two settings run into each other.
  what += s.confine ? "confined" : "free";
  what += '\0';
  if (!s.strip.empty()) what += std::string("stripped") + '\0';
  for (const std::string& f : job.files) {
    std::string text;
    if (Error e = read_whole(job.folder + "/" + f, text)) return e;
    what += f + '\0' + std::to_string(text.size()) + '\0' + text;
  }
  job.key = content_hash(what);
  return std::nullopt;
}

BuildResults build_all(const std::vector<BuildJob>& jobs, const BuildSettings& s,
                       const std::function<int(int)>& wait, const std::function<void(std::size_t)>& done) {
  assert(s.jobs >= 1);
  BuildResults out;
  out.built.resize(jobs.size());
  std::vector<std::size_t> todo;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    BuiltSource& b = out.built[k];
    if (jobs[k].language == SourceLanguage::python) {
      b.program = jobs[k].run;
      if (done) done(k);
      continue;
    }
    const std::string entry = s.cache + "/" + jobs[k].key;
    struct stat st {};
    if (lstat(entry.c_str(), &st) != 0) {  // not built yet
      todo.push_back(k);
      continue;
    }
    // Used only while the entry and its files are the grader's alone and every file it was
    // built from is as it was; else built anew (an entry of another user's is said so).
    // An entry without its result or its signatures (a compiler that gives no list) is built
    // anew in silence.
    const bool has_program = access((entry + "/program").c_str(), F_OK) == 0;
    const std::string result = entry + (has_program ? "/program" : "/errors"), sig = entry + "/deps.sig";
    const bool whole = access(result.c_str(), F_OK) == 0 && access(sig.c_str(), F_OK) == 0;
    std::string why, sigs, errors;
    const bool own =
        owned_alone(entry, &why) && (!whole || (owned_alone(result, &why) && owned_alone(sig, &why)));
    if (!own)
      out.notes.push_back("the cached build of " + escaped(jobs[k].folder + "/" + jobs[k].files[0]) +
                          " was not the grader's own (" + why + "): built anew");
    const bool fresh = whole && own && !read_whole(sig, sigs) && signatures_hold(sigs) &&
                       (has_program || !read_whole(result, errors));
    if (!fresh) {
      std::error_code gone;
      fs::remove_all(entry, gone);
      todo.push_back(k);
      continue;
    }
    touch_entry(entry);
    b.from_cache = true;
    if (has_program)
      b.program = {entry + "/program", {entry + "/program"}};
    else
      b.failure = SolutionFailure{first_errors(errors)};
    if (done) done(k);
  }
  if (todo.empty()) return out;
  std::error_code ec;
  fs::create_directories(s.cache, ec);
  if (ec) {
    out.fault = "cannot make the build cache " + escaped(s.cache) + ": " + ec.message();
    return out;
  }
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) {
    out.fault = std::string("cannot open /dev/null: ") + std::strerror(errno);
    return out;
  }
  // As root and confined, each build is a user of its own: it reads only what others may read.
  RunUsers users;
  if (s.confine && geteuid() == 0)
    if (const Error e = users.claim(s.build_uid, s.jobs)) {
      close(null_fd);
      out.fault = "no users for the builds: " + *e;
      return out;
    }
  std::vector<bool> slot_busy(static_cast<std::size_t>(std::max(users.slots(), 1)), false);
  std::vector<Running> running;
  std::size_t next = 0;
  auto fail_all = [&](const std::string& why) {
    for (Running& r : running) {
      end_group(r.pid);
      fs::remove_all(r.dir, ec);
    }
    running.clear();
    out.fault = why;
  };
  while ((next < todo.size() || !running.empty()) && !out.fault) {
    while (next < todo.size() && static_cast<int>(running.size()) < s.jobs) {
      const std::size_t k = todo[next];
      const BuildJob& job = jobs[k];
      Running r;
      r.job = k;
      if (users.active()) {
        for (int slot = 0; slot < users.slots() && r.slot < 0; ++slot)
          if (!slot_busy[static_cast<std::size_t>(slot)]) r.slot = slot;
        assert(r.slot >= 0);
        slot_busy[static_cast<std::size_t>(r.slot)] = true;
        r.uid = users.uid(r.slot);
      }
      r.dir = users.active() ? make_users_folder(r.uid) : make_private_folder(s.cache, k);
      if (r.dir.empty()) {
        fail_all("cannot make a build folder in " + escaped(s.cache) + ": " + std::strerror(errno));
        break;
      }
      if (s.confine) {
        r.confine = std::make_unique<Confinement>();
        // The system's folders, its sources, what the settings add (the solutions' folder, for a
        // header they share) and its tools (ones outside them, as --compile may name) read, its
        // private folder written, with the calls a compiler needs beyond a solution's.
        std::vector<std::string> paths = {job.folder, job.argv[0]};
        paths.insert(paths.end(), s.readable.begin(), s.readable.end());
        if (!s.strip.empty()) paths.push_back(s.strip);
        r.confine->build(paths, true, r.dir, true);
      }
      r.start = std::chrono::steady_clock::now();
      std::vector<std::string> words = job.argv;
      if (writes_dependencies(job.argv[0]))  // the list of every file the compiler reads, for the cache
        words.insert(words.end(), {"-MD", "-MF", r.dir + "/deps"});
      r.pid = start_step(r, job.folder, words, s, null_fd, r.failed);
      if (r.pid < 0) {
        fs::remove_all(r.dir, ec);
        fail_all("cannot start a build in " + escaped(r.dir) + ": " + std::strerror(errno));
        break;
      }
      running.push_back(std::move(r));
      ++next;
    }
    if (out.fault) break;
    if ((out.signal = wait(20)) != 0) {
      for (Running& r : running) {
        end_group(r.pid);
        fs::remove_all(r.dir, ec);
      }
      running.clear();
      break;
    }
    for (std::size_t i = 0; i < running.size() && !out.fault;) {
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
      if (r.failed && r.failed->stage == FailedAt::setup) {  // the grader's own set-up of the child failed
        const std::string why =
            "cannot set up a build in " + escaped(r.dir) + ": " + std::strerror(r.failed->err);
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
                       s, null_fd, r.failed);
        if (r.pid < 0) {
          const std::string why = std::string("cannot start strip: ") + std::strerror(errno);
          fs::remove_all(r.dir, ec);
          running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));  // its group is ended
          fail_all(why);
        }
        continue;
      }
      BuiltSource& b = out.built[r.job];
      b.compiled = true;
      std::string log;
      (void)read_whole(r.dir + "/log", log);
      const std::string entry = s.cache + "/" + jobs[r.job].key;
      const std::string step = r.stripping ? "strip: " : "";
      bool keep = false;
      if (r.failed && r.failed->stage == FailedAt::exec) {
        b.failure = SolutionFailure{step + "cannot start " + (r.stripping ? s.strip : jobs[r.job].argv[0]) +
                                    ": " + std::strerror(r.failed->err)};
      } else if (!ended) {
        b.failure =
            SolutionFailure{"stopped after " + std::to_string(static_cast<int>(s.wall)) + " s of wall time"};
      } else if (made) {
        keep = true;
      } else if (!r.stripping && WIFEXITED(ws) && WEXITSTATUS(ws) != 0) {
        b.failure = SolutionFailure{first_errors(log)};
        if (b.failure->why.empty())
          b.failure = SolutionFailure{"exit status " + std::to_string(WEXITSTATUS(ws))};
        keep = true;
        fs::rename(r.dir + "/log", r.dir + "/errors", ec);
      } else if (WIFSIGNALED(ws)) {
        b.failure =
            SolutionFailure{step + "killed by " + strsignal(WTERMSIG(ws)) +
                            (WTERMSIG(ws) == SIGXCPU   ? " (over the build's CPU time)"
                             : WTERMSIG(ws) == SIGXFSZ ? " (a file over the build's output limit of " +
                                                             std::to_string(s.output >> 20) + " MiB)"
                                                       : "")};
      } else {
        b.failure = SolutionFailure{step + "exit status " + std::to_string(WEXITSTATUS(ws)) +
                                    (log.empty() ? "" : ": " + first_errors(log))};
      }
      if (keep) {
        // The signatures of what the compiler read, written last: an entry without them is built
        // anew next time (a compiler that gives no list is never taken from the cache).
        const std::string sigs = writes_dependencies(jobs[r.job].argv[0])
                                     ? dependency_signatures(r.dir + "/deps", jobs[r.job].folder)
                                     : "";
        if (!sigs.empty()) {
          std::ofstream f(r.dir + "/deps.sig", std::ios::binary);
          f << sigs;
        }
        // A build user's folder is copied into the cache first, as the grader's own.
        if (users.active()) {
          const std::string taken = take_into_cache(r.dir, s.cache, r.job);
          fs::remove_all(r.dir, ec);
          r.dir = taken;
          if (taken.empty()) {
            b.failure = SolutionFailure{"cannot move the build into the cache " + escaped(s.cache)};
            keep = false;
          }
        }
      }
      if (keep) {
        // One rename makes the entry whole; when another grading made it first, its entry is used
        // if it is the grader's own, else replaced.
        if (rename(r.dir.c_str(), entry.c_str()) != 0) {
          if (!owned_alone(entry)) {
            fs::remove_all(entry, ec);
            if (rename(r.dir.c_str(), entry.c_str()) != 0) fs::remove_all(r.dir, ec);
          } else {
            fs::remove_all(r.dir, ec);
          }
        }
      } else {
        fs::remove_all(r.dir, ec);
      }
      if (!b.failure) b.program = {entry + "/program", {entry + "/program"}};
      if (r.slot >= 0) slot_busy[static_cast<std::size_t>(r.slot)] = false;
      if (done) done(r.job);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  close(null_fd);
  if (!out.fault && out.signal == 0) {
    std::set<std::string> keep;
    for (const BuildJob& j : jobs)
      keep.insert(j.key);
    prune_cache(s.cache, s.cache_limit, keep);
  }
  return out;
}
