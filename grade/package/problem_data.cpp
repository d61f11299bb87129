// A walk of data/ depth first, the settings of each folder passed down by value: a folder's
// test_group.yaml (or testdata.yaml) replaces the keys it gives, and the cases of that folder and
// below take them. Both versions' names of the arguments are read: 2023-07's output_validator_args
// (a list of words, or a string of them) and legacy's output_validator_flags (a string, or a map
// with name and flags), and the same of the input validators.
#include "problem_data.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "printable.h"
#include "whole_file.h"
#include "yaml_file.h"

namespace fs = std::filesystem;

namespace {

constexpr long long SETTINGS_MOST = 1LL << 20;  // bytes: far past any test group's settings

// The arguments a folder (or a case) gives its cases, each when given.
struct Arguments {
  std::optional<std::vector<std::string>> output, input;
};

// Words of a value: a list of words, a string of words, or (legacy's map) its "flags".
Error words_of(const YAML::Node& v, const std::string& where, std::vector<std::string>& out) {
  out.clear();
  if (v.IsNull()) return std::nullopt;
  if (v.IsScalar()) {
    out = flag_words(v.Scalar());
    return std::nullopt;
  }
  if (v.IsSequence()) {
    for (const YAML::Node& w : v) {
      if (!w.IsScalar()) return where + ": an argument must be a word";
      out.push_back(w.Scalar());
    }
    return std::nullopt;
  }
  if (v.IsMap()) {  // legacy's {name, flags}, or a map of validators' names to their arguments
    if (const YAML::Node f = v["flags"]) return words_of(f, where, out);
    for (const auto& kv : v)
      if (kv.second.IsSequence() || kv.second.IsScalar()) {
        std::vector<std::string> some;
        if (Error e = words_of(kv.second, where, some)) return e;
        out.insert(out.end(), some.begin(), some.end());
      }
    return std::nullopt;
  }
  return where + ": arguments must be a list of words or a string";
}

std::string at(const std::string& path, const YAML::Node& n) {
  return escaped(path) + ":" + std::to_string(n.Mark().line + 1) + ":" + std::to_string(n.Mark().column + 1);
}

// The keys of one settings file (test_group.yaml, testdata.yaml, a case's NAME.yaml) over a.
Error read_arguments(const std::string& path, Arguments& a) {
  YAML::Node doc;  // read as a file of its own: a FIFO or a link out of its folder is refused
  if (Error e = load_yaml_file(path, SETTINGS_MOST, doc)) return e;
  if (doc.IsNull()) return std::nullopt;
  if (!doc.IsMap()) return at(path, doc) + ": expected a map of keys";
  for (const char* key : {"output_validator_args", "output_validator_flags"})
    if (const YAML::Node v = doc[key]) {
      a.output.emplace();
      if (Error e = words_of(v, at(path, v), *a.output)) return e;
    }
  for (const char* key : {"input_validator_args", "input_validator_flags"})
    if (const YAML::Node v = doc[key]) {
      a.input.emplace();
      if (Error e = words_of(v, at(path, v), *a.input)) return e;
    }
  return std::nullopt;
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class DataWalk {
 public:
  DataWalk(fs::path root, const ProblemSettings& p, std::vector<TestCase>& out)
      : root_(std::move(root)), problem_(p), out_(out) {}

  // The folder data/<label>, under the arguments of the folders above it.
  Error folder(const fs::path& dir, const std::string& label, Arguments args) {
    for (const char* name : {"testdata.yaml", "test_group.yaml"})
      if (fs::exists(dir / name))
        if (Error e = read_arguments((dir / name).string(), args)) return e;
    std::vector<std::string> names;
    if (Error e = listing(dir, names)) return e;
    // The entries of one folder in the order of their names: a case by its name without ".in".
    std::vector<std::pair<std::string, bool>> entries;  // (name, is a folder)
    for (const std::string& n : names) {
      std::error_code ec;
      const fs::path p = dir / n;
      if (Error e = inside(p)) return e;
      if (fs::is_directory(p, ec))
        entries.emplace_back(n, true);
      else if (ends_with(n, ".in") && fs::is_regular_file(p, ec))
        entries.emplace_back(n.substr(0, n.size() - 3), false);
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, is_folder] : entries) {
      const std::string here = label + "/" + name;
      if (Error e = is_folder ? folder(dir / name, here, args) : one_case(dir, name, here, args)) return e;
    }
    return std::nullopt;
  }

 private:
  Error one_case(const fs::path& dir, const std::string& name, const std::string& label, Arguments args) {
    TestCase t;
    t.number = static_cast<int>(out_.size()) + 1;
    t.label = label;
    t.input = (dir / (name + ".in")).string();
    t.answer = (dir / (name + ".ans")).string();
    std::error_code ec;
    if (!fs::is_regular_file(t.answer, ec))
      return "case " + escaped(label) + " has no answer file: " + escaped(t.answer) + " is missing";
    if (Error e = inside(t.answer)) return e;
    // A link, checked to stay in the package, is given as the file it names: the grader opens a
    // case without following a link out of its own folder.
    t.input = resolved(t.input);
    t.answer = resolved(t.answer);
    if (fs::exists(dir / (name + ".yaml")))
      if (Error e = read_arguments((dir / (name + ".yaml")).string(), args)) return e;
    t.output_validator_args = problem_.validator_flags;  // legacy's, for every case
    const std::vector<std::string> own = args.output.value_or(std::vector<std::string>{});
    t.output_validator_args.insert(t.output_validator_args.end(), own.begin(), own.end());
    t.input_validator_args = args.input.value_or(std::vector<std::string>{});
    out_.push_back(std::move(t));
    return std::nullopt;
  }

  // The file a link names (inside the package, as checked), else the path as it is.
  static std::string resolved(const std::string& path) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    const fs::path real = fs::canonical(path, ec);
    return ec ? path : real.string();
  }

  // A path that resolves inside the package (a link may lead anywhere within it, not out).
  Error inside(const fs::path& p) const {
    std::error_code ec;
    const fs::path real = fs::canonical(p, ec);
    if (ec) return "cannot resolve " + escaped(p.string()) + ": " + ec.message();
    const auto [r, q] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
    if (r != root_.end())
      return escaped(p.string()) + " leads out of the package (to " + escaped(real.string()) +
             "): a link in a package must stay inside it";
    return std::nullopt;
  }

  static Error listing(const fs::path& dir, std::vector<std::string>& names) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    if (ec) return "cannot read the folder " + escaped(dir.string()) + ": " + ec.message();
    return std::nullopt;
  }

  fs::path root_;  // the package's real path
  const ProblemSettings& problem_;
  std::vector<TestCase>& out_;
};

// The first of `names` under package that exists, or "".
std::string first_there(const fs::path& package, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    std::error_code ec;
    if (fs::exists(package / n, ec)) return (package / n).string();
  }
  return "";
}

}  // namespace

Error read_problem_data(const std::string& package, const ProblemSettings& p, ProblemData& d) {
  std::error_code ec;
  const fs::path root = fs::canonical(package, ec);
  if (ec) return "cannot read the package " + escaped(package) + ": " + ec.message();
  d = ProblemData{};
  const fs::path data = fs::path(package) / "data";
  Arguments top;
  for (const char* name : {"testdata.yaml", "test_group.yaml"})
    if (fs::exists(data / name, ec))
      if (Error e = read_arguments((data / name).string(), top)) return e;
  DataWalk walk(root, p, d.cases);
  if (fs::is_directory(data / "sample", ec))
    if (Error e = walk.folder(data / "sample", "sample", top)) return e;
  // The format asks for secret data; a package of samples alone (as a tool's own test problems
  // are, their secret data made by a generator) is graded on those.
  if (fs::is_directory(data / "secret", ec))
    if (Error e = walk.folder(data / "secret", "secret", top)) return e;
  if (d.cases.empty())
    return "no case in " + escaped(data.string()) +
           " (NAME.in and NAME.ans under data/sample/ or data/secret/)";
  d.validation.custom = p.custom_validation;
  d.validation.validator_flags = p.validator_flags;
  d.validation.output_validator = first_there(package, {"output_validator", "output_validators"});
  d.validation.input_validators = first_there(package, {"input_validators", "input_format_validators"});
  if (!d.validation.output_validator.empty()) d.validation.custom = true;
  return std::nullopt;
}
