// The feedback folder is made by mkdtemp (mode 0700, the grader's) beneath the temporary folder
// and removed, without following links, when the run is dropped. judgemessage.txt is read back
// with O_NOFOLLOW and O_NONBLOCK, as a regular file only and at most MESSAGE_READ bytes: a
// validator cannot make the grader read a file through a link, or wait on a FIFO.
#include "output_validator.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "printable.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MESSAGE_READ = 4096;  // bytes of a message read back
constexpr int ACCEPTED = 42, REJECTED = 43;

// Up to MESSAGE_READ bytes of the regular file at path, opened without following a link; "" when
// there is none.
std::string read_message(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st {};
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.resize(MESSAGE_READ);
    const ssize_t k = pread(fd, text.data(), text.size(), 0);
    text.resize(k > 0 ? static_cast<std::size_t>(k) : 0);
  }
  close(fd);
  return text;
}

// Up to MESSAGE_READ bytes from the start of an open file.
std::string read_start(int fd) {
  std::string text(MESSAGE_READ, '\0');
  const ssize_t k = pread(fd, text.data(), text.size(), 0);
  text.resize(k > 0 ? static_cast<std::size_t>(k) : 0);
  return text;
}

// A message of several lines as one: its lines, trimmed, joined by " / ".
std::string one_line(const std::string& text) {
  std::string out, line;
  const auto flush = [&] {
    const std::size_t a = line.find_first_not_of(" \t\r"), b = line.find_last_not_of(" \t\r");
    if (a != std::string::npos) out += (out.empty() ? "" : " / ") + line.substr(a, b - a + 1);
    line.clear();
  };
  for (const char c : text) {
    if (c == '\n')
      flush();
    else
      line += c;
  }
  flush();
  return shown(out);
}

std::string temp_folder() {
  const char* t = std::getenv("TMPDIR");
  return t != nullptr && t[0] != '\0' ? t : "/tmp";
}

}  // namespace

Judgement validator_judgement(const StepEnd& end, const StepSettings& tool, const std::string& message) {
  const std::string said = message.empty() ? "" : ": " + message;
  if (end.kind == StepEndKind::exited && end.code == ACCEPTED) return {Verdict::ok, ""};
  if (end.kind == StepEndKind::exited && end.code == REJECTED)
    return {Verdict::wa, message.empty() ? "rejected by the output validator" : message};
  if (end.kind == StepEndKind::exited)
    return {Verdict::fail, "the output validator failed: exit status " + std::to_string(end.code) +
                               " (42 accepts, 43 rejects)" + said};
  return {Verdict::fail, "the output validator failed: " + describe_end(end, tool) + said};
}

Error ValidatorRun::start(const ValidatorSetup& setup, CaseResult c, int output_fd,
                          const std::string& input_given, const std::string& answer_given,
                          const std::vector<std::string>& words, GroupRuns* groups,
                          std::unique_ptr<ValidatorRun>& out) {
  assert(!setup.program.argv.empty() && output_fd >= 0);
  // Absolute: the validator runs in its own folder, where the cases' relative names are not.
  std::error_code ec;
  const std::string input = std::filesystem::absolute(input_given, ec).string();
  const std::string answer = ec ? answer_given : std::filesystem::absolute(answer_given, ec).string();
  if (ec) return "cannot name the case's files for the output validator: " + ec.message();
  std::unique_ptr<ValidatorRun> v(new ValidatorRun());
  v->case_ = std::move(c);
  v->output_.reset(output_fd);
  std::string folder = temp_folder() + "/grade_case-feedback-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr)
    return "cannot make a feedback folder in " + escaped(temp_folder()) + ": " + std::strerror(errno);
  v->feedback_ = folder;
  v->log_.reset(memfd_create("validator output", MFD_CLOEXEC));
  if (!v->log_.open() || lseek(output_fd, 0, SEEK_SET) != 0)
    return std::string("cannot set up the output validator: ") + std::strerror(errno);
  StepSettings s;
  s.argv = setup.program.argv;
  s.argv[0] = setup.program.exe;
  s.argv.insert(s.argv.end(), {input, answer, folder + "/"});
  s.argv.insert(s.argv.end(), words.begin(), words.end());
  s.folder = setup.folder.empty() ? folder : setup.folder;
  s.in = output_fd;
  s.out = s.err = v->log_.get();
  s.env = setup.env;
  s.cpu = setup.limits.seconds;
  s.cpu_warns = true;
  s.wall = setup.limits.wall;
  s.address_space = setup.limits.memory;
  s.file_size = setup.limits.output;
  if (setup.confine) {
    // The system's folders, its own files, the input and the answer read; its feedback folder
    // alone written.
    std::vector<std::string> paths = setup.readable;
    paths.insert(paths.end(), {input, answer});
    v->confine_ = std::make_unique<Confinement>();
    v->confine_->build(paths, true, folder);
    s.confine = v->confine_.get();
  }
  if (Error e = StepChild::start(s, v->step_)) return e;
  if (groups != nullptr && v->step_->pid() > 0) {
    v->groups_ = groups;
    v->counted_ = v->step_->pid();
    groups->add(v->counted_);
  }
  out = std::move(v);
  return std::nullopt;
}

ValidatorRun::~ValidatorRun() {
  step_.reset();  // ended and reaped before its folder goes
  if (groups_ != nullptr) groups_->remove(counted_);
  if (!feedback_.empty()) {
    std::error_code ec;
    fs::remove_all(feedback_, ec);
  }
}

CaseResult ValidatorRun::judged() const {
  assert(step_ != nullptr);
  std::string message = read_message(feedback_ + "/judgemessage.txt");
  if (message.empty()) message = read_start(log_.get());
  CaseResult c = case_;
  c.output = validator_judgement(step_->end(), step_->tool(), one_line(message));
  return c;
}
