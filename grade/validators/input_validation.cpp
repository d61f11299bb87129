// Each run is started, handed to the supervisor and run to its end before the next: the checks
// come before the grading, where nothing else runs.
#include "input_validation.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <memory>

#include "case_files.h"
#include "case_names.h"
#include "confine.h"
#include "fd.h"
#include "printable.h"
#include "step.h"

namespace {

constexpr int VALID = 42;

// What a validator printed, first lines joined, shown.
std::string printed(int fd) {
  // At most 2048 bytes are read, and from offset 0 wherever the validator's own writes left the
  // file's offset. A failed read ends as empty text, the same as a validator that printed nothing.
  std::string text(2048, '\0');
  const ssize_t k = pread(fd, text.data(), text.size(), 0);
  text.resize(k > 0 ? static_cast<std::size_t>(k) : 0);
  std::string out;
  for (const char c : text)
    out += c == '\n' || c == '\r' ? ' ' : c;
  const std::size_t a = out.find_first_not_of(' '), b = out.find_last_not_of(' ');
  return a == std::string::npos ? "" : shown(out.substr(a, b - a + 1));
}

// One validator on one input: "" when it accepts, else why not; an Error is the grader's fault.
Error validate_one(const ValidatorSetup& v, const std::string& input, const std::vector<std::string>& words,
                   Supervisor& sup, std::string& why, int& signal) {
  // The caller must look at the results in order: the Error, then signal, then why. When signal is
  // set, why is left untouched, so an empty why alone does not mean the input was accepted.
  int in = -1;
  if (Error e = open_case_file(input, input, in)) return e;
  const Fd input_fd(in), log(memfd_create("validator output", MFD_CLOEXEC));
  if (!log.open()) return std::string("cannot set up an input validator: ") + std::strerror(errno);
  StepSettings s;
  s.argv = v.program.argv;
  // The first word is replaced by the path to run, so program.argv must hold at least one word.
  s.argv[0] = v.program.exe;
  s.argv.insert(s.argv.end(), words.begin(), words.end());
  s.folder = v.folder.empty() ? "/" : v.folder;
  s.in = input_fd.get();
  s.out = s.err = log.get();
  s.env = v.env;
  s.cpu = v.limits.seconds;
  s.cpu_warns = true;
  s.wall = v.limits.wall;
  s.address_space = v.limits.memory;
  s.file_size = v.limits.output;
  // Declared outside the branch because s.confine keeps a pointer to it: the rules must outlive
  // the block that builds them.
  Confinement rules;
  if (v.confine) {
    rules.build(v.readable, true);
    s.confine = &rules;
  }
  std::unique_ptr<StepChild> step;
  if (Error e = StepChild::start(s, step)) return e;
  std::unique_ptr<Child> child = std::move(step);
  signal = sup.run_to_end(child);
  if (signal != 0) return std::nullopt;
  // The cast holds because child was made from a StepChild just above. done and end refer into
  // that object, so child has to stay alive until why is written.
  const StepChild& done = static_cast<const StepChild&>(*child);
  const StepEnd& end = done.end();
  if (end.kind == StepEndKind::exited && end.code == VALID) {
    why.clear();
    return std::nullopt;
  }
  const std::string said = printed(log.get());
  // The ending always comes first, so why is never empty for a refusal, even from a silent
  // validator. Status 1 with "n is out of range" printed gives "exit status 1: n is out of range".
  why = (end.kind == StepEndKind::exited ? "exit status " + std::to_string(end.code) : describe_end(end, s)) +
        (said.empty() ? "" : ": " + said);
  return std::nullopt;
}

}  // namespace

InputValidation validate_inputs(const std::vector<ValidatorSetup>& validators,
                                const std::vector<std::string>& names, const std::vector<TestCase>& cases,
                                Supervisor& sup, const InputArgs& args) {
  assert(validators.size() == names.size() && sup.idle());
  InputValidation r;
  for (const TestCase& t : cases)
    for (std::size_t k = 0; k < validators.size(); ++k) {
      std::string why;
      int signal = 0;
      // A grader's fault or an ending signal abandons the remaining pairs, but r keeps the invalid
      // cases found so far.
      if (Error e = validate_one(validators[k], t.input, args.of(t.number), sup, why, signal)) {
        r.end = Outcome::failed_with(std::move(*e));
        return r;
      }
      if (signal != 0) {
        r.end = Outcome::stopped_by(signal);
        return r;
      }
      if (!why.empty()) r.invalid.push_back({t.number, t.label, names[k], why});
    }
  return r;
}

// Only the validator's path is escaped here, since printed() has already passed the validator's
// words through shown.
std::string describe(const InvalidCase& c) {
  return "case " + c.label + " is not valid input for '" + escaped(c.validator) + "': " + c.why;
}
