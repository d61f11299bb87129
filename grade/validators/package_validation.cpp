// A problem package's validation as a grading runs it.

#include "package_validation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <system_error>

#include "languages.h"
#include "printable.h"

namespace {

namespace fs = std::filesystem;

// The names in folder that are not hidden, sorted; an Error when it cannot be listed.
Error listing(const std::string& folder, std::vector<std::string>& names) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] != '.') names.push_back(name);
  }
  if (ec) return "cannot list " + escaped(folder) + ": " + ec.message();
  std::sort(names.begin(), names.end());
  return std::nullopt;
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The program of an output validators' folder: its one subfolder when it holds nothing else (the
// legacy output_validators/NAME/), else the folder itself as a folder of sources.
Error output_program(const std::string& folder, std::string& program) {
  std::vector<std::string> names;
  if (Error e = listing(folder, names)) return e;
  if (names.empty()) return "no output validator in " + escaped(folder);
  program = names.size() == 1 && is_folder(folder + "/" + names[0]) ? folder + "/" + names[0] : folder;
  return std::nullopt;
}

// The input validators of a folder: each subfolder, and each file of a language grade_case
// builds or that may be executed; every other entry is a note.
Error input_programs(const std::string& folder, std::vector<std::string>& programs,
                     std::vector<std::string>& notes) {
  std::vector<std::string> names;
  if (Error e = listing(folder, names)) return e;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    const bool runnable = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
    if (is_folder(path) || source_language_of(name) || runnable)
      programs.push_back(path);
    else
      notes.push_back("input validator " + escaped(path) + " skipped: not a source of a known language (" +
                      known_endings() + ") nor a program");
  }
  return std::nullopt;
}

// Each case's check from the package: the custom validator's arguments, or the default
// validator's rules from the flags the case inherits.
Error checks_of(const PackageValidation& p, const std::vector<TestCase>& cases, CaseChecks& checks) {
  checks.fallback.kind = p.custom ? CheckKind::custom : CheckKind::tokens;
  for (const TestCase& t : cases) {
    OutputCheck c;
    c.kind = checks.fallback.kind;
    if (p.custom)
      c.words = t.output_validator_args;
    else if (Error e = parse_validator_flags(t.output_validator_args, c.rules))
      return "case " + t.label + ": bad output validator flags: " + *e;
    checks.own[t.number] = c;
  }
  return std::nullopt;
}

}  // namespace

Error package_checks(const PackageValidation& p, const std::vector<TestCase>& cases,
                     const ValidationOptions& given, bool validate, PackageChecks& out) {
  out = PackageChecks{};
  out.options = given;
  if (!given.output_validator.empty() || given.flags_given) {
    out.checks = case_checks(given);  // the command line's check, for every case
  } else {
    if (p.custom) {
      if (p.output_validator.empty())
        return std::string("the package asks for custom validation but has no output_validator/");
      if (Error e = output_program(p.output_validator, out.options.output_validator)) return e;
    }
    if (Error e = checks_of(p, cases, out.checks)) return e;
  }
  if (validate && given.input_validators.empty()) {
    if (p.input_validators.empty()) return std::string("--validate: the package has no input_validators/");
    if (Error e = input_programs(p.input_validators, out.options.input_validators, out.notes)) return e;
    if (out.options.input_validators.empty())
      return "--validate: no input validator grade_case can run in " + escaped(p.input_validators);
    for (const TestCase& t : cases)
      out.input_args.own[t.number] = t.input_validator_args;
  }
  return std::nullopt;
}
