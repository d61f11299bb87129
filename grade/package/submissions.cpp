// Braces are expanded first, then each expansion is matched with fnmatch(FNM_PATHNAME), so `*`
// never crosses a '/'. Keys of an entry other than permitted, required, use_for_time_limit,
// language and entrypoint (author, message, ...) are the format's too, and are not this tool's
// to judge: they are left.
#include "submissions.h"

#include <fnmatch.h>
#include <yaml-cpp/yaml.h>

#include "expectations.h"
#include "languages.h"
#include "printable.h"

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

std::string at(const YAML::Node& n) {
  return "line " + std::to_string(n.Mark().line + 1);
}

Error verdicts_of(const YAML::Node& n, const std::string& key, std::vector<Verdict>& out) {
  if (!n.IsSequence()) return at(n) + ": " + key + " must be a list of verdicts";
  for (const YAML::Node& v : n) {
    const std::optional<Verdict> w = v.IsScalar() ? format_verdict(v.Scalar()) : std::nullopt;
    if (!w)
      return at(v) + ": unknown verdict '" + escaped(v.IsScalar() ? v.Scalar() : "?") + "' in " + key +
             " (AC, WA, TLE, RTE, MLE, OLE)";
    out.push_back(*w);
  }
  return std::nullopt;
}

}  // namespace

bool glob_matches(const std::string& glob, const std::string& name) {
  for (const std::string& g : expansions(glob))
    if (fnmatch(g.c_str(), name.c_str(), FNM_PATHNAME) == 0) return true;
  return false;
}

Error read_submissions_yaml(const std::string& path, std::vector<GlobRule>& rules) {
  YAML::Node doc;
  try {
    doc = YAML::LoadFile(path);
  } catch (const YAML::BadFile&) {
    return "cannot read " + escaped(path);
  } catch (const YAML::Exception& e) {
    return escaped(path) + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg;
  }
  if (doc.IsNull()) return std::nullopt;
  if (!doc.IsMap())
    return escaped(path) + ":" + std::to_string(doc.Mark().line + 1) + ": expected globs as keys";
  for (const auto& entry : doc) {
    GlobRule g;
    g.glob = entry.first.Scalar();
    const YAML::Node& body = entry.second;
    if (!body.IsMap())
      return escaped(path) + ": " + at(body) + ": the entry of '" + escaped(g.glob) + "' must be a map";
    for (const auto& kv : body) {
      const std::string key = kv.first.Scalar();
      Error e;
      if (key == "permitted" || key == "required") {
        std::vector<Verdict> words;
        e = verdicts_of(kv.second, key, words);
        (key == "permitted" ? g.permitted : g.required) = words;
      } else if (key == "use_for_time_limit") {
        try {
          g.for_time_limit = kv.second.as<bool>();
        } catch (const YAML::Exception&) {
          e = at(kv.second) + ": use_for_time_limit must be true or false";
        }
      } else if (key == "language") {
        g.language = kv.second.IsScalar() ? kv.second.Scalar() : "";
        if (!language_named(g.language))
          e = at(kv.second) + ": unknown language '" + escaped(g.language) + "' (c, cpp, python3)";
      } else if (key == "entrypoint") {
        g.entrypoint = kv.second.IsScalar() ? kv.second.Scalar() : "";
        if (g.entrypoint.empty() || g.entrypoint.find('/') != std::string::npos)
          e = at(kv.second) + ": entrypoint must be a file name in the solution's folder";
      }
      if (e) return escaped(path) + ": " + *e;
    }
    rules.push_back(g);
  }
  return std::nullopt;
}
