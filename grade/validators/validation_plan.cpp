// A validator is a source when it is a folder, or a file of a language this grader builds; any
// other file must be a program that can start here.
#include "validation_plan.h"

#include <sys/stat.h>

#include <cassert>
#include <filesystem>
#include <system_error>

#include "cache.h"
#include "confine.h"
#include "languages.h"
#include "printable.h"

namespace {

bool is_source(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  const std::optional<SourceLanguage> l = source_language_of(path);
  return S_ISREG(st.st_mode) && l && *l != SourceLanguage::bash;
}

Error plan_one(const std::string& given, const char* what, const BuildSettings& s, PlannedValidator& v) {
  v.path = given;
  // Absolute: a validator runs in its own folder, where a relative name would not be found.
  std::error_code ec;
  const std::string path =
      given.empty() ? given : std::filesystem::absolute(given, ec).lexically_normal().string();
  if (ec) return std::string("the ") + what + " '" + escaped(given) + "': " + ec.message();
  if (is_source(path)) {
    BuildJob job;
    if (Error e = plan_build(Source{path, std::nullopt, ""}, s, job))
      return std::string("cannot build the ") + what + " '" + escaped(given) + "': " + *e;
    v.readable = {job.folder};
    v.folder = job.folder;
    v.job = job;
    return std::nullopt;
  }
  v.program = {path, {path}};
  if (!executable_file(path))
    return std::string("the ") + what + " '" + escaped(given) +
           "' is neither a source (C, C++, Python, or a folder of them) nor a program this user may run";
  if (Error e = why_not_startable(path))
    return std::string("the ") + what + " '" + escaped(given) + "': " + *e;
  v.readable = {path};
  return std::nullopt;
}

}  // namespace

Error read_validation(ValidationOptions& v, bool validate, bool package) {
  if (v.flags_given && v.output_validator.empty())
    if (Error e = parse_validator_flags(v.flag_words, v.rules)) return "bad --validator-flags: " + *e;
  if (validate && v.input_validators.empty() && !package)
    return std::string("--validate runs the input validators: give one with --input-validator SOURCE");
  if (!validate && !v.input_validators.empty()) return std::string("--input-validator goes with --validate");
  return std::nullopt;
}

CaseChecks case_checks(const ValidationOptions& v) {
  CaseChecks c;
  if (!v.output_validator.empty()) {
    c.fallback.kind = CheckKind::custom;
    c.fallback.words = v.flag_words;
  } else if (v.flags_given) {
    c.fallback.kind = CheckKind::tokens;
    c.fallback.rules = v.rules;
  }
  return c;
}

std::vector<BuildJob> ValidationPlan::jobs() const {
  std::vector<BuildJob> all;
  if (output && output->job) all.push_back(*output->job);
  for (const PlannedValidator& v : inputs)
    if (v.job) all.push_back(*v.job);
  return all;
}

Error ValidationPlan::make_cache(const std::string& cache) const {
  bool compiles = false;
  for (const BuildJob& j : jobs())
    compiles = compiles || compiled(j.language);
  if (!compiles) return std::nullopt;
  if (cache.empty())
    return std::string("no folder for the build cache (set GRADE_CASE_CACHE, XDG_CACHE_HOME or HOME)");
  return check_cache_folder(cache);
}

Error plan_validation(const ValidationOptions& v, const BuildSettings& s, ValidationPlan& p) {
  if (!v.output_validator.empty()) {
    p.output.emplace();
    if (Error e = plan_one(v.output_validator, "output validator", s, *p.output)) return e;
  }
  for (const std::string& path : v.input_validators) {
    p.inputs.emplace_back();
    if (Error e = plan_one(path, "input validator", s, p.inputs.back())) return e;
  }
  return std::nullopt;
}

Error take_built_validators(const BuildResults& b, ValidationPlan& p) {
  std::size_t k = 0;
  const auto take = [&](PlannedValidator& v, const char* what) -> Error {
    if (!v.job) return std::nullopt;
    assert(k < b.built.size());
    const BuiltSource& built = b.built[k++];
    if (built.failure)
      return std::string("the ") + what + " '" + escaped(v.path) + "' did not build: " + built.failure->why;
    v.program = built.program;
    v.readable.push_back(built.program.exe);
    return std::nullopt;
  };
  if (p.output)
    if (Error e = take(*p.output, "output validator")) return e;
  for (PlannedValidator& v : p.inputs)
    if (Error e = take(v, "input validator")) return e;
  return std::nullopt;
}

ValidatorSetup validator_setup(const PlannedValidator& v, bool confine, const std::vector<std::string>& env) {
  ValidatorSetup s;
  s.program = v.program;
  s.readable = v.readable;
  s.folder = v.folder;
  s.confine = confine;
  s.env = run_environment(env);
  return s;
}
