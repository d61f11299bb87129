// The checks of a grading, in the order a setter meets their causes: the mode's own (the
// solutions, their builds, the program), then the cases and the output, then the runs' reach.
#include "plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cache.h"
#include "case_files.h"
#include "case_names.h"
#include "case_set.h"
#include "confine.h"
#include "fresh_file.h"
#include "fresh_name.h"
#include "hunt_cases.h"
#include "package_plan.h"
#include "printable.h"
#include "run.h"

namespace {

// The report (or the page: `kind`) can be written where it is asked for: its folder exists and
// takes a file, and the name is not a folder, a device or a case file (which the report would
// replace). "-" is standard output.
Error check_report_path(const std::string& path, const std::vector<TestCase>& list, const char* kind) {
  if (path == "-") return std::nullopt;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string what = std::string("cannot write the ") + kind + " " + escaped(path) + ": ";
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return what + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return what + escaped(folder) + " is not a folder";
  if (const std::optional<std::string> why = why_folder_not_safe(folder))  // another could swap it
    return what + "its folder " + escaped(folder) + " is not safe to write in (" + *why + ")";
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return what + "not a regular file";
    char* real = realpath(path.c_str(), nullptr);
    const std::string target = real != nullptr ? real : path;
    std::free(real);
    for (const TestCase& t : list)
      for (const std::string& c : {t.input, t.answer}) {
        char* r = realpath(c.c_str(), nullptr);
        const bool same = r != nullptr && target == r;
        std::free(r);
        if (same) return what + "it is the case file " + escaped(c);
      }
  }
  const std::string probe = folder + "/.grade_case-report-check-" + fresh_name_part();
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return what + std::strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return std::nullopt;
}

// Whether a command names a source file of a known language, which is built before it runs (a
// shell script runs as itself, by its #! line).
bool is_source_file(const std::string& name) {
  struct stat st {};
  const std::optional<SourceLanguage> l = source_language_of(name);
  return l && *l != SourceLanguage::bash && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether some job compiles (and so needs the cache folder).
bool needs_cache(const std::vector<BuildJob>& jobs) {
  for (const BuildJob& j : jobs)
    if (compiled(j.language)) return true;
  return false;
}

// The build cache made before the runs' confinement is built: a folder made later on the way to
// the cases' folder would not be readable by the runs.
Error make_cache_folder(const std::string& cache) {
  if (cache.empty())
    return std::string("no folder for the build cache (set GRADE_CASE_CACHE, XDG_CACHE_HOME or HOME)");
  return check_cache_folder(cache);
}

// The program a command runs, found and checked as a solution of a folder is: its own failure
// says why it cannot start. A confined run reads only the system's folders, so a name without a
// '/' is looked for on the runs' own PATH first (an interpreter there, not a version manager's
// shim in the grader's home), then on the grader's.
Failed check_program(const std::string& name, std::string& exe, bool confined) {
  if (!(confined && name.find('/') == std::string::npos && !find_program(name, exe, RUNS_PATH)))
    if (const Error e = find_program(name, exe)) return SolutionFailure{*e};
  if (const Error e = why_not_startable(exe)) return SolutionFailure{*e};
  return std::nullopt;
}

// The folder of solutions graded: --solutions, or a package's submissions/; "" for none.
std::string solutions_folder(const Options& o) {
  return o.problem.empty() ? o.solutions : o.problem + "/submissions";
}

// The mode's own planning: the mutants' builds, the folder's solutions and their builds, the
// command's build or program; then the cache the builds need and what the runs may read of them.
Error plan_mode(const Options& o, Plan& p) {
  Error error;
  const std::string solutions = solutions_folder(o);
  if (!o.mutants.source.empty()) {
    p.mutants.emplace();
    error = plan_mutant_build(o.mutants, p.build, p.session.dir, *p.mutants);
    p.mutants->given.hunt.on = o.hunt;
    if (!error && !o.mutants.hunt.into.empty()) error = check_hunt_folder(o.mutants.hunt.into);
  } else if (!solutions.empty()) {
    const bool legacy = !o.problem.empty() && p.package_format == PackageFormat::legacy;
    error = read_solution_folder(solutions, p.folder,
                                 o.problem.empty() ? TestData::folder_of_cases : TestData::package,
                                 legacy ? UnknownFolders::skip : UnknownFolders::refuse);
    for (std::size_t k = 0; k < p.folder.solutions.size() && !error; ++k) {
      Solution& sol = p.folder.solutions[k];
      if (!sol.source || sol.build) continue;
      BuildJob job;
      // A source that cannot be built here is its own row, with why; the others are graded.
      if (const Error why = plan_build(*sol.source, p.build, job)) {
        const char* lang = sol.source->language ? language_name(*sol.source->language) : "";
        sol.build = BuildNote{lang, {}, false, false, SolutionFailure{*why}, true};
        continue;
      }
      p.jobs.push_back(job);
      p.built_for.push_back(k);
    }
  } else if (is_source_file(o.command[0])) {
    BuildJob job;
    error = plan_build(Source{o.command[0], std::nullopt, ""}, p.build, job);
    // Its build may read its folder of solutions, for the headers the sources share.
    if (!error) error = add_shared_folder(job.folder, p.session.dir, p.build.readable);
    p.jobs.push_back(job);
  } else {
    p.cannot_start = check_program(o.command[0], p.program.exe, o.confine);
  }
  if (!error && needs_cache(p.jobs)) {
    error = make_cache_folder(p.build.cache);
    // The runs read the built programs in the cache and a Python program's own folder.
    p.allow_read.push_back(p.build.cache);
  }
  for (const BuildJob& job : p.jobs)
    if (!compiled(job.language)) p.allow_read.push_back(job.folder);
  return error;
}

// The cases, the output and the report's and page's paths.
Error check_cases_and_output(const Options& o, Plan& p) {
  Error error;
  if (o.problem.empty()) {
    error = o.cases.empty() ? find_cases(p.session.dir, p.session.cases)
                            : named_cases(p.session.dir, o.cases, p.session.cases);
    if (!error) error = check_case_files(p.session.dir, p.session.cases);
  } else {
    for (const TestCase& t : p.session.case_list)  // a package's: opened as the runner opens them
      for (const std::string& f : {t.input, t.answer}) {
        int fd = -1;
        if (!error) error = open_case_file(f, f, fd);
        if (fd >= 0) close(fd);
      }
  }
  const std::vector<TestCase> list =
      o.problem.empty() ? numbered_cases(p.session.dir, p.session.cases) : p.session.case_list;
  if (!error) error = check_output_folder();
  if (!error && !p.session.report.empty()) error = check_report_path(p.session.report, list, "report");
  if (!error && !p.session.html.empty()) error = check_report_path(p.session.html, list, "page");
  return error;
}

// What a confined run may read: not the cases, and the file a command names as its script.
Error check_reach(const Options& o, const Plan& p) {
  std::string inside, real;
  if (cases_within_reach(p.session.dir, p.allow_read, &inside, &real))
    return "the cases' folder " + real + " is inside " + inside + ", which every run may read";
  // A file the command's first argument names is an interpreter's script (python3 sol.py, sh
  // run.sh): the solution's own, which a confined run reads only where it may read. (Later
  // arguments are the solution's to use as it will.)
  if (o.solutions.empty() && o.mutants.source.empty() && p.jobs.empty() && o.command.size() >= 2) {
    struct stat st {};
    const std::string& arg = o.command[1];
    if (stat(arg.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !cases_within_reach(arg, readable_paths(p)))
      return "the runs cannot read " + escaped(arg) +
             ", which the command names: a confined run reads only " +
             "the system's folders, its program and what --allow-read gives (give --allow-read " +
             escaped(arg) + ", or its folder)";
  }
  return std::nullopt;
}

// As root and confined: the runs' users can start the programs and read a command's script.
Error check_run_users(const Options& o, const Plan& p) {
  const gid_t gid = static_cast<gid_t>(o.run_uid);
  if (!p.program.exe.empty())
    if (Error e = runnable_by(o.run_uid, gid, p.program.exe)) return e;
  if (p.jobs.empty() && o.command.size() >= 2) {
    struct stat st {};
    std::string closed;
    const std::string& arg = o.command[1];
    if (stat(arg.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !readable_by_others(arg, &closed) &&
        stat(closed.c_str(), &st) == 0)
      return "the runs' users (uid " + std::to_string(o.run_uid) + " up) cannot read " + escaped(arg) +
             ", which the command names: " + escaped(closed) + " (mode " + mode_text(st.st_mode) +
             ") is closed to others; " +
             (S_ISDIR(st.st_mode) ? "let others enter it (chmod o+x " + escaped(closed) + ")"
                                  : "let others read it (chmod o+r " + escaped(closed) + ")") +
             ", or grade as the user who owns it";
  }
  for (const Solution& sol : p.folder.solutions)  // a source's program is the build's, opened by the grader
    if (!sol.source && !sol.build)
      if (Error e = runnable_by(o.run_uid, gid, sol.file)) return e;
  return std::nullopt;
}

// As root, builds are users of their own and runs too: each source must be theirs to read.
Error check_sources_readable(const Options& o, const Plan& p) {
  const std::string builders = "the builds' users (uid " + std::to_string(p.build.build_uid) + " up)";
  const std::string runners = "the runs' users (uid " + std::to_string(o.run_uid) + " up)";
  std::vector<BuildJob> all = p.jobs;
  if (p.mutants) all.push_back(p.mutants->original);
  for (const BuildJob& job : all)
    for (const std::string& f : job.files) {
      const std::string file = job.folder + "/" + f;
      struct stat st {};
      std::string closed;
      if (readable_by_others(file, &closed) || stat(closed.c_str(), &st) != 0) continue;
      const bool folder = S_ISDIR(st.st_mode);
      return (!compiled(job.language) ? runners : builders) + " cannot read " + file + ": " + closed +
             " (mode " + mode_text(st.st_mode) + ") is closed to others; " +
             (folder ? "let others enter it (chmod o+x " + closed + ")"
                     : "let others read it (chmod o+r " + closed + ")") +
             ", or grade as the user who owns it";
    }
  return std::nullopt;
}

// As root and confined, a program that a runtime reads by path (Java's classes in the cache)
// must be where the runs' users may read it; one that is not is its solution's row, with the fix.
void check_cache_reach(Plan& p) {
  std::string closed;
  if (readable_by_others(p.build.cache, &closed)) return;
  for (std::size_t k = p.jobs.size(); k-- > 0;) {
    const BuildJob& job = p.jobs[k];
    if (!compiled(job.language) || job.run.exe == "{binary}" || p.built_for.empty()) continue;
    Solution& sol = p.folder.solutions[p.built_for[k]];
    sol.build =
        BuildNote{language_name(job.language),
                  {},
                  false,
                  false,
                  SolutionFailure{"the runs' users cannot read its classes in the build cache " +
                                  escaped(p.build.cache) + ": " + escaped(closed) +
                                  " is closed to others (let others enter it, or set GRADE_CASE_CACHE "
                                  "to a folder they may)"},
                  true};
    p.jobs.erase(p.jobs.begin() + static_cast<std::ptrdiff_t>(k));
    p.built_for.erase(p.built_for.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

}  // namespace

Error plan_grading(const Options& o, Plan& p) {
  p = Plan{};
  p.session = o.session;
  p.program = Program{"", o.command};
  p.build = o.build;
  p.build.jobs = o.jobs;
  p.build.cache = default_cache_folder();
  p.build.confine = o.confine;
  p.allow_read = o.allow_read;
  // Builds may read the whole folder of solutions (a header its sources share), unless the
  // cases are in it.
  Error error;
  if (!o.problem.empty()) error = plan_package(o, p.session, p.package_format);
  const std::string solutions = solutions_folder(o);
  if (!error && !solutions.empty() && !cases_within_reach(p.session.dir, {solutions}))
    p.build.readable.push_back(solutions);
  if (!error) error = plan_mode(o, p);
  if (!error) error = check_cases_and_output(o, p);
  if (!error && o.confine) error = check_reach(o, p);
  p.run_users = o.confine && geteuid() == 0;
  if (!error && p.run_users) check_cache_reach(p);
  if (!error && p.run_users) error = check_run_users(o, p);
  if (!error && p.run_users) error = check_sources_readable(o, p);
  if (!error && p.mutants) error = make_build_folder(*p.mutants);  // the last check
  return error;
}

SandboxWish sandbox_wish(const Options& o, const KernelSetting& kernel, bool run_users) {
  SandboxWish wish;
  wish.namespaces = o.namespaces;
  wish.confine = o.confine;
  wish.processes = o.session.lim.processes;
  wish.env = run_environment(o.env);
  wish.run_users = run_users;
  wish.run_uid = o.run_uid;
  wish.kernel = kernel;
  return wish;
}

SandboxWish planned_wish(const Options& o, const KernelSetting& kernel, const Plan& p) {
  SandboxWish wish = sandbox_wish(o, kernel, p.run_users);
  if (o.confine) wish.readable = readable_paths(p);
  return wish;
}

std::vector<std::string> readable_paths(const Plan& p) {
  std::vector<std::string> paths = p.allow_read;
  if (!p.program.exe.empty()) paths.push_back(p.program.exe);
  for (const Solution& s : p.folder.solutions)
    paths.push_back(s.file);
  if (p.mutants && !p.mutants->work.path().empty()) paths.push_back(p.mutants->work.path());  // the builds
  return paths;
}
