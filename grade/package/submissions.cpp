// Braces are expanded first, then each expansion is matched with fnmatch(FNM_PATHNAME), so `*`
// never crosses a '/'. Every key of an entry is one of the format's or a key of the test data,
// else the file is refused: a requirement misspelt or put where it does not apply must not read
// as one that held. Of the test data, the cases graded here are all secret and in no group, so a
// key that names the secret data whole holds over every case, one of the samples over none (a
// note says so), and one that names part of the secret data has nothing here to hold over.
#include "submissions.h"

#include <fnmatch.h>
#include <yaml-cpp/yaml.h>

#include "expectations.h"
#include "languages.h"
#include "printable.h"
#include "whole_file.h"
#include "yaml_file.h"

namespace {

// Every expansion of the braces of glob.
std::vector<std::string> expansions(const std::string& glob) {
  const std::size_t open = glob.find('{');
  if (open == std::string::npos) return {glob};
  int depth = 0;
  std::vector<std::size_t> commas;
  std::size_t close = std::string::npos;
  for (std::size_t k = open; k < glob.size() && close == std::string::npos; ++k) {
    if (glob[k] == '{') ++depth;
    if (glob[k] == '}' && --depth == 0) close = k;
    if (glob[k] == ',' && depth == 1) commas.push_back(k);
  }
  if (close == std::string::npos) return {glob};  // an unmatched brace stands for itself
  std::vector<std::string> out;
  std::size_t from = open + 1;
  commas.push_back(close);
  for (const std::size_t to : commas) {
    for (const std::string& rest :
         expansions(glob.substr(0, open) + glob.substr(from, to - from) + glob.substr(close + 1)))
      out.push_back(rest);
    from = to + 1;
  }
  return out;
}

bool matches(const std::string& glob, const char* name) {
  return fnmatch(glob.c_str(), name, FNM_PATHNAME) == 0;
}

// What a key of the test data (a group or case glob, relative to data/) names of the cases graded
// here, which are all secret, directly in secret/ (secret/.41): all of them (secret itself, or
// every case in it: secret/*), none (only samples), part (some cases or groups under secret/), or
// no test data at all (then it is no key of the format's).
enum class Named { all, none, part, other };

Named named_by(const std::string& key) {
  bool all = false, part = false, sample = false;
  for (std::string e : expansions(key)) {
    if (!e.empty() && e.back() == '/') e.pop_back();
    const std::size_t slash = e.find('/');
    const std::string top = e.substr(0, slash), rest = slash == std::string::npos ? "" : e.substr(slash + 1);
    if (matches(top, "secret"))
      (slash == std::string::npos || rest == "*" || rest == ".*" ? all : part) = true;
    sample = sample || matches(top, "sample");
  }
  if (all) return Named::all;
  if (part) return Named::part;
  return sample ? Named::none : Named::other;
}

// A person of the format: "Name <email>", or a map with a name (and email, orcid, kattis).
bool is_person(const YAML::Node& n) {
  if (n.IsScalar()) return !n.Scalar().empty();
  if (!n.IsMap() || !n["name"] || !n["name"].IsScalar()) return false;
  for (const auto& kv : n) {
    const std::string k = kv.first.IsScalar() ? kv.first.Scalar() : "";
    if ((k != "name" && k != "email" && k != "orcid" && k != "kattis") || !kv.second.IsScalar()) return false;
  }
  return true;
}

bool is_persons(const YAML::Node& n) {
  if (!n.IsSequence()) return is_person(n);
  if (n.size() == 0) return false;
  for (const YAML::Node& p : n)
    if (!is_person(p)) return false;
  return true;
}

std::optional<bool> boolean(const YAML::Node& n) {
  if (!n.IsScalar()) return std::nullopt;
  try {
    return n.as<bool>();
  } catch (const YAML::Exception&) {
    return std::nullopt;
  }
}

// use_for_time_limit's value: true (as the rules have it), false, lower or upper.
std::optional<TimeLimitUse> time_limit_use(const YAML::Node& n) {
  if (n.IsScalar() && n.Scalar() == "lower") return TimeLimitUse::lower;
  if (n.IsScalar() && n.Scalar() == "upper") return TimeLimitUse::upper;
  const std::optional<bool> b = boolean(n);
  if (!b) return std::nullopt;
  return *b ? TimeLimitUse::by_rules : TimeLimitUse::none;
}

std::string listed(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& w : v)
    s += (s.empty() ? "" : ", ") + w;
  return s;
}

constexpr const char* ENTRY_KEYS =
    "language, entrypoint, authors, model_solution, permitted, required, score, message, "
    "use_for_time_limit, or a test group: sample, secret";
constexpr const char* GROUP_KEYS = "permitted, required, score, message, use_for_time_limit";

// One reading of a file: its path for the locations, and where it asks what is not checked here.
class Reader {
 public:
  Reader(std::string path, TestData data) : path_(std::move(path)), data_(data) {}

  // "file:line:column" of n.
  std::string at(const YAML::Node& n) const {
    return escaped(path_) + ":" + std::to_string(n.Mark().line + 1) + ":" +
           std::to_string(n.Mark().column + 1);
  }

  // Reads the map of one glob into g.
  Error entry(const YAML::Node& body, GlobRule& g) {
    for (const auto& kv : body) {
      if (!kv.first.IsScalar()) return at(kv.first) + ": a key must be a word";
      const std::string key = kv.first.Scalar();
      const YAML::Node& v = kv.second;
      bool known = true;
      if (Error e = requirement_key(kv.first, v, g.own, g.time_limit, known)) return e;
      if (known) continue;
      if (key == "language") {
        g.language = v.IsScalar() ? v.Scalar() : "";
        if (!language_named(g.language) && (data_ == TestData::folder_of_cases || g.language.empty()))
          return at(v) + ": unknown language '" + escaped(g.language) + "' (c, cpp, python3)";
      } else if (key == "entrypoint") {
        g.entrypoint = v.IsScalar() ? v.Scalar() : "";
        if (g.entrypoint.empty() || g.entrypoint.find('/') != std::string::npos)
          return at(v) + ": entrypoint must be a file name in the solution's folder";
      } else if (key == "authors") {
        if (!is_persons(v))
          return at(v) +
                 ": authors must be a person ('Name <email>', or a map with a name) or a list of them";
      } else if (key == "model_solution") {
        if (!boolean(v)) return at(v) + ": model_solution must be true or false";
      } else if (Error e = test_data(kv.first, v, g)) {
        return e;
      }
    }
    return std::nullopt;
  }

  // What is asked that no grading here checks, a line for each kind.
  std::vector<std::string> notes() const {
    std::vector<std::string> out;
    if (!samples_.empty())
      out.push_back(listed(samples_) +
                    ": no case graded here is a sample (the cases are all secret data), so what is asked of "
                    "the samples is not checked");
    if (!messages_.empty())
      out.push_back(listed(messages_) +
                    ": message is not checked (outputs are compared with the answers, and no judge message "
                    "is written)");
    return out;
  }

 private:
  Error verdicts_of(const YAML::Node& n, const std::string& key, std::vector<Verdict>& out) const {
    if (!n.IsSequence() || n.size() == 0) return at(n) + ": " + key + " must be a list of verdicts";
    for (const YAML::Node& v : n) {
      const std::optional<Verdict> w = v.IsScalar() ? format_verdict(v.Scalar()) : std::nullopt;
      if (!w)
        return at(v) + ": unknown verdict '" + escaped(v.IsScalar() ? v.Scalar() : "?") + "' in " + key +
               " (AC, WA, TLE, RTE, MLE, OLE)";
      out.push_back(*w);
    }
    return std::nullopt;
  }

  // Reads k: v into r and t when k is a key of a requirement (the entry's own or a test group's);
  // else sets known to false.
  Error requirement_key(const YAML::Node& k, const YAML::Node& v, Requirement& r,
                        std::vector<TimeLimitKey>& t, bool& known) {
    const std::string key = k.Scalar();
    known = true;
    if (key == "permitted" || key == "required") {
      std::vector<Verdict> words;
      if (Error e = verdicts_of(v, key, words)) return e;
      (key == "permitted" ? r.permitted : r.required) = words;
    } else if (key == "use_for_time_limit") {
      const std::optional<TimeLimitUse> use = time_limit_use(v);
      if (!use) return at(v) + ": use_for_time_limit must be true, false, lower or upper";
      t.push_back({*use, at(v)});
    } else if (key == "score") {
      return at(k) + ": score is for scoring problems, and this one is pass-fail";
    } else if (key == "message") {
      if (!v.IsScalar()) return at(v) + ": message must be a string";
      messages_.push_back(at(k));
    } else {
      known = false;
    }
    return std::nullopt;
  }

  // Reads the requirement under k, a key of the test data, into g.
  Error test_data(const YAML::Node& k, const YAML::Node& body, GlobRule& g) {
    const std::string key = k.Scalar();
    const Named named = named_by(key);
    if (named == Named::other) return at(k) + ": unknown key '" + escaped(key) + "' (" + ENTRY_KEYS + ")";
    if (named == Named::part && data_ == TestData::folder_of_cases)
      return at(k) + ": '" + escaped(key) +
             "' names part of the secret data; the cases graded here (.41 to .50, and those added) are all "
             "secret, in no group, and a requirement holds over all of them: give it under secret";
    if (!body.IsMap()) return at(body) + ": the requirement under '" + escaped(key) + "' must be a map";
    Requirement r;
    std::vector<TimeLimitKey> t;
    for (const auto& kv : body) {
      if (!kv.first.IsScalar()) return at(kv.first) + ": a key must be a word";
      bool known = true;
      if (Error e = requirement_key(kv.first, kv.second, r, t, known)) return e;
      if (!known)
        return at(kv.first) + ": '" + escaped(kv.first.Scalar()) +
               "' is no key of a test group's requirement (" + GROUP_KEYS + ")";
    }
    if (data_ == TestData::package) {
      if (r.given()) g.groups.emplace_back(key, r);
    } else if (named == Named::none) {
      samples_.push_back(at(k));
      return std::nullopt;
    } else if (r.given()) {
      g.secret.push_back(r);
    }
    g.time_limit.insert(g.time_limit.end(), t.begin(), t.end());
    return std::nullopt;
  }

  std::string path_;
  TestData data_;
  std::vector<std::string> samples_, messages_;  // where each is, in the file's order
};

}  // namespace

bool glob_matches(const std::string& glob, const std::string& name) {
  for (const std::string& g : expansions(glob))
    if (matches(g, name.c_str())) return true;
  return false;
}

namespace {

constexpr long long SUBMISSIONS_MOST = 16LL << 20;  // bytes: far past any folder's rules

}  // namespace

Error read_submissions_yaml(const std::string& path, SubmissionsFile& f, TestData data) {
  YAML::Node doc;  // read as a file of its own: a FIFO or a link out of its folder is refused
  if (Error e = load_yaml_file(path, SUBMISSIONS_MOST, doc)) return e;
  if (doc.IsNull()) return std::nullopt;
  Reader reader(path, data);
  if (!doc.IsMap()) return reader.at(doc) + ": expected globs as keys";
  for (const auto& entry : doc) {
    GlobRule g;
    if (!entry.first.IsScalar()) return reader.at(entry.first) + ": a glob must be a word";
    g.glob = entry.first.Scalar();
    const YAML::Node& body = entry.second;
    if (!body.IsMap()) return reader.at(body) + ": the entry of '" + escaped(g.glob) + "' must be a map";
    if (Error e = reader.entry(body, g)) return e;
    f.rules.push_back(g);
  }
  f.notes = reader.notes();
  return std::nullopt;
}
