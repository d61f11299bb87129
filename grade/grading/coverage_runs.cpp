// A call's folders are root/CALL/NUMBER, one per case, removed once gcov has read them: a hunt
// measures thousands of inputs. GCOV_PREFIX puts a run's .gcda in its folder (GCOV_PREFIX_STRIP
// drops the build's own folder from the name); gcov, given every folder's copy of the notes file,
// prints one JSON object per line, each naming the notes file it read ("data_file").
#include "coverage_runs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "case_names.h"
#include "outside_file.h"
#include "printable.h"
#include "programs.h"
#include "step.h"
#include "supervisor.h"
#include "survivors.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace {

// One confined step: a program started as a build's step is.
struct Step {
  std::vector<std::string> words;  // the program's path first
  std::string folder;              // its working folder, the one it may write
  int in = -1, out = -1;           // its standard input and output; standard error is discarded
  std::vector<std::string> env;    // its whole environment
  std::vector<std::string> readable;
  double cpu = 1, wall = 3;  // seconds
  uid_t uid = static_cast<uid_t>(-1);
};

// Starts s confined as a build is (without the build's extra calls), its standard error
// discarded; confine is filled in and must outlive the child.
Error start_step(const Step& s, const BuildSettings& b, std::unique_ptr<Confinement>& confine,
                 std::unique_ptr<StepChild>& child) {
  assert(!s.words.empty() && s.in >= 0 && s.out >= 0);
  if (b.confine) {
    confine = std::make_unique<Confinement>();
    confine->build(s.readable, true, s.folder, false);
  }
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return std::string("cannot open /dev/null: ") + std::strerror(errno);
  StepSettings tool;
  tool.argv = s.words;
  tool.folder = s.folder;
  tool.in = s.in;
  tool.out = s.out;
  tool.err = null_fd;
  tool.env = s.env;
  tool.confine = confine.get();
  tool.cpu = s.cpu;
  tool.wall = s.wall;
  tool.address_space = b.memory;
  tool.file_size = b.output;
  tool.uid = s.uid;
  const Error e = StepChild::start(tool, child);
  close(null_fd);
  return e;
}

// Why a step that did not end well did not, as the notes say it.
std::string why_not(const StepEnd& e, const StepSettings& tool) {
  return e.kind == StepEndKind::over_wall ? "over its wall time" : describe_end(e, tool);
}

}  // namespace

CoverageRuns::CoverageRuns(CaseRunner& runner, const BuildSettings& build, std::string work,
                           std::function<void(const std::string&)> progress)
    : runner_(runner), build_(build), work_(std::move(work)), progress_(std::move(progress)) {}

CoverageRuns::Got CoverageRuns::setup(BuildJob job) {
  if (!gcc_compiler(job.argv[0])) return noted("the compiler " + escaped(job.argv[0]) + " is not gcc's");
  const std::optional<std::string> gcov = gcov_for(job.argv[0]);
  if (!gcov) return noted("gcov is not on PATH");
  s_.gcov = *gcov;
  job.argv.insert(job.argv.end(), {"--coverage", "-O0"});
  job.key = content_hash(std::string("coverage") + '\0' + job.key);
  progress_("[coverage build]");
  BuildSettings s = build_;
  s.strip.clear();
  const BuildResults b = build_all({job}, s, runner_.supervisor());
  if (!b.outcome.done()) return stop(b.outcome);
  if (b.built[0].failure)
    return noted("the coverage build failed: " +
                 b.built[0].failure->why.substr(0, b.built[0].failure->why.find('\n')));
  s_.exe = b.built[0].program.exe;
  s_.entry = fs::path(s_.exe).parent_path().string();
  std::error_code ec;
  for (fs::directory_iterator it(s_.entry, ec), e; !ec && it != e; it.increment(ec))
    if (it->path().extension() == ".gcno") s_.notes = it->path().filename().string();
  if (s_.notes.empty()) return noted("the coverage build wrote no notes file");
  if (build_.confine && geteuid() == 0) {  // one user of the builds' range runs every step
    if (const Error e = user_.claim(build_.build_uid, 1))
      return stop(Outcome::failed_with("no user for the coverage runs: " + *e));
    s_.uid = user_.uid(0);
  }
  s_.source = job.files[0];
  s_.root = work_ + "/coverage";
  mkdir(s_.root.c_str(), 0755);
  s_.env = run_environment({});
  return Got::counts;
}

CoverageRuns::Got CoverageRuns::cover(const std::string& dir, const std::vector<int>& numbers,
                                      const Limits& lim, std::vector<std::optional<LineCounts>>& out,
                                      bool each_note) {
  assert(!s_.exe.empty() && !numbers.empty());
  out.assign(numbers.size(), std::nullopt);
  const std::string call = s_.root + "/" + std::to_string(++calls_);
  std::vector<std::string> why(numbers.size());  // a case's fault, "" while it has none
  Got got = Got::counts;
  if (mkdir(call.c_str(), 0755) != 0 ||
      (s_.uid != static_cast<uid_t>(-1) && chown(call.c_str(), s_.uid, static_cast<gid_t>(s_.uid)) != 0))
    got = stop(Outcome::failed_with("cannot make the coverage folder " + escaped(call) + ": " +
                                    std::strerror(errno)));
  if (got == Got::counts) got = run_all(dir, numbers, call, lim, why);
  if (got == Got::counts) got = read_all(numbers, call, why, out);
  std::error_code ec;
  fs::remove_all(call, ec);
  if (got != Got::counts) return got;
  for (std::size_t k = 0; k < numbers.size(); ++k)
    if (!why[k].empty()) {
      out[k].reset();
      if (!each_note) return noted(why[k]);
    }
  return Got::counts;
}

// Every case's coverage run, up to the supervisor's slots at once, each in call/NUMBER; why[k]
// says why case k gave no counts.
CoverageRuns::Got CoverageRuns::run_all(const std::string& dir, const std::vector<int>& numbers,
                                        const std::string& call, const Limits& lim,
                                        std::vector<std::string>& why) {
  Supervisor& sup = runner_.supervisor();
  assert(sup.idle());
  std::vector<std::unique_ptr<Confinement>> confines(numbers.size());
  std::size_t next = 0;
  while (next < numbers.size() || !sup.idle()) {
    for (std::optional<int> slot; next < numbers.size() && (slot = sup.free_slot()); ++next) {
      const std::string label = cases::label(numbers[next]);
      progress_("[coverage " + label + "]");
      const std::string folder = call + "/" + std::to_string(numbers[next]);
      if (mkdir(folder.c_str(), 0755) != 0 ||
          (s_.uid != static_cast<uid_t>(-1) &&
           chown(folder.c_str(), s_.uid, static_cast<gid_t>(s_.uid)) != 0)) {
        sup.stop_all();
        return stop(Outcome::failed_with("cannot make the coverage folder " + escaped(folder) + ": " +
                                         std::strerror(errno)));
      }
      const std::string input = cases::input(dir, numbers[next]);
      const OutsideFile opened = open_outside_path(input, OUTSIDE_UNBOUNDED);  // of the cases' folder
      const int in = opened.fd;
      const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (in < 0 || out < 0) {
        why[next] = "the coverage run on " + label + " cannot open its input: " +
                    (opened.ok() ? std::string(std::strerror(errno)) : opened.why);
        if (in >= 0) close(in);
        if (out >= 0) close(out);
        continue;
      }
      fcntl(in, F_SETFL, 0);  // opened without blocking (a FIFO put there), read as a file
      Step run;
      run.words = {s_.exe};
      run.folder = folder;
      run.in = in;
      run.out = out;
      run.env = s_.env;
      run.env.push_back("GCOV_PREFIX=" + folder);
      run.env.push_back("GCOV_PREFIX_STRIP=4096");  // every folder of the build's own name
      run.readable = {s_.entry, folder};
      run.cpu = lim.stop_cpu();
      run.wall = lim.stop_wall();
      run.uid = s_.uid;
      std::unique_ptr<StepChild> child;
      const Error e = start_step(run, build_, confines[next], child);
      close(in);
      close(out);
      if (e) {
        sup.stop_all();
        return stop(Outcome::failed_with(*e));
      }
      sup.add(std::move(child), *slot, next);
    }
    if (const int sig = sup.round()) return stop(Outcome::stopped_by(sig));
    for (Supervisor::Ended& e : sup.take_ended()) {
      const StepChild& step = static_cast<StepChild&>(*e.child);
      const std::string data =
          call + "/" + std::to_string(numbers[e.tag]) + "/" + fs::path(s_.notes).stem().string() + ".gcda";
      if (!step.end().ok() || access(data.c_str(), R_OK) != 0)
        why[e.tag] = "the coverage run on " + cases::label(numbers[e.tag]) + " " +
                     (step.end().ok() ? "wrote no counts" : why_not(step.end(), step.tool()));
      confines[e.tag].reset();
    }
  }
  return Got::counts;
}

// One gcov over the notes beside every case's counts, its JSON into a file of the grader's: a
// line per notes file, in the order given.
CoverageRuns::Got CoverageRuns::read_all(const std::vector<int>& numbers, const std::string& call,
                                         std::vector<std::string>& why,
                                         std::vector<std::optional<LineCounts>>& out) {
  progress_("[gcov]");
  Step read;
  read.words = {s_.gcov, "--json-format", "--stdout"};
  std::map<std::string, std::size_t> of;  // notes file as given -> case
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    if (!why[k].empty()) continue;
    const std::string folder = call + "/" + std::to_string(numbers[k]);
    std::error_code copied;
    fs::copy_file(s_.entry + "/" + s_.notes, folder + "/" + s_.notes, copied);
    if (copied)
      return stop(Outcome::failed_with("cannot copy the notes file into " + escaped(folder) + ": " +
                                       copied.message()));
    read.words.push_back(folder + "/" + s_.notes);
    of.emplace(read.words.back(), k);
  }
  if (of.empty()) return Got::counts;
  const std::string json = call + ".json";
  const int to = open(json.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
  read.folder = call;
  read.in = none;
  read.out = to;
  read.env = s_.env;
  read.readable = {s_.gcov, call};
  read.cpu = 60;
  read.wall = 120;
  read.uid = s_.uid;
  std::unique_ptr<Confinement> confine;
  std::unique_ptr<StepChild> started;
  Error e = to >= 0 && none >= 0 ? start_step(read, build_, confine, started)
                                 : Error("cannot open gcov's output: " + std::string(std::strerror(errno)));
  if (to >= 0) close(to);
  if (none >= 0) close(none);
  if (e) return stop(Outcome::failed_with(*e));
  std::unique_ptr<Child> child = std::move(started);
  if (const int sig = runner_.supervisor().run_to_end(child)) return stop(Outcome::stopped_by(sig));
  const StepChild& step = static_cast<StepChild&>(*child);
  const WholeFile text = step.end().ok() ? read_whole_file(json) : WholeFile{};
  unlink(json.c_str());
  const std::string first = cases::label(numbers[of.begin()->second]);
  if (!step.end().ok()) return noted("gcov on " + first + ": " + why_not(step.end(), step.tool()));
  if (text.error) return noted("gcov on " + first + ": " + *text.error);
  std::istringstream lines(text.bytes);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    const auto it = j.is_object() && j.contains("data_file") && j["data_file"].is_string()
                        ? of.find(j["data_file"].get<std::string>())
                        : of.end();
    if (it == of.end()) continue;
    GcovCounts counts = read_gcov_json(line, s_.source);
    if (counts.not_read)
      why[it->second] = "gcov on " + cases::label(numbers[it->second]) + ": " + *counts.not_read;
    else
      out[it->second] = std::move(counts.lines);
  }
  for (const auto& [notes, k] : of)
    if (!out[k] && why[k].empty())
      why[k] = "gcov on " + cases::label(numbers[k]) + ": gcov's output does not name it";
  return Got::counts;
}
