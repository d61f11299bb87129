// Read key by key from the parsed document: the limits map of either version, the type as a word
// or a list of words, legacy's validation words. A number is read as yaml-cpp reads it; a value of
// the wrong kind or out of range is an error at its place, not a default passed off as read.
#include "problem.h"

#include <yaml-cpp/yaml.h>

#include <cassert>

#include "printable.h"
#include "whole_file.h"
#include "yaml_file.h"

namespace {

constexpr long long PROBLEM_YAML_MOST = 1LL << 20;  // bytes: far past any problem.yaml

class ProblemReader {
 public:
  explicit ProblemReader(std::string path) : path_(std::move(path)) {}

  std::string at(const YAML::Node& n) const {
    return escaped(path_) + ":" + std::to_string(n.Mark().line + 1) + ":" +
           std::to_string(n.Mark().column + 1);
  }

  Error read(const YAML::Node& doc, ProblemSettings& p) {
    if (!doc.IsMap()) return at(doc) + ": expected a map of keys";
    if (const YAML::Node v = doc["problem_format_version"]) {
      if (!v.IsScalar()) return at(v) + ": problem_format_version must be a string";
      p.version = v.Scalar();
      p.format =
          p.version == "legacy" || p.version == "legacy-icpc" ? PackageFormat::legacy : PackageFormat::modern;
    }
    if (p.format == PackageFormat::legacy) {
      p.ac_to_time_limit = 5.0;  // legacy's time_multiplier and time_safety_margin
      p.time_limit_to_tle = 2.0;
    }
    if (Error e = type(doc, p)) return e;
    if (const YAML::Node l = doc["limits"]) {
      if (!l.IsMap()) return at(l) + ": limits must be a map";
      if (Error e = limits(l, p)) return e;
    }
    return std::nullopt;
  }

 private:
  // The type (and legacy's validation, which says interactive and score too): pass-fail only.
  Error type(const YAML::Node& doc, ProblemSettings& p) {
    std::vector<std::string> types;
    if (const YAML::Node t = doc["type"]) {
      if (t.IsScalar())  // a word, or words ("pass-fail interactive", as a 2023-07 draft had it)
        for (const std::string& w : flag_words(t.Scalar()))
          types.push_back(w);
      else if (t.IsSequence() && p.format == PackageFormat::modern)
        for (const YAML::Node& w : t) {
          if (!w.IsScalar()) return at(w) + ": a type must be a word";
          types.push_back(w.Scalar());
        }
      else
        return at(t) + ": type must be " +
               (p.format == PackageFormat::modern ? "a word or a list of words" : "a word");
    }
    if (const YAML::Node v = doc["validation"]) {
      if (!v.IsScalar()) return at(v) + ": validation must be a string";
      const std::vector<std::string> words = flag_words(v.Scalar());
      if (words.empty() || (words[0] != "default" && words[0] != "custom"))
        return at(v) + ": validation must begin with default or custom";
      p.custom_validation = words[0] == "custom";
      for (std::size_t k = 1; k < words.size(); ++k)
        types.push_back(words[k] == "score" ? "scoring" : words[k]);
    }
    if (const YAML::Node f = doc["validator_flags"]) {
      if (!f.IsScalar()) return at(f) + ": validator_flags must be a string";
      p.validator_flags = flag_words(f.Scalar());
    }
    for (const std::string& t : types)
      if (t != "pass-fail")
        return escaped(path_) + ": a problem of type " + escaped(t) +
               ": grade_case grades pass-fail problems only (not interactive, multi-pass, scoring or "
               "submit-answer ones)";
    return std::nullopt;
  }

  // A number of n into out, at least `least` (strictly more with `above`).
  Error number(const YAML::Node& n, const char* key, double least, bool above, double& out) {
    try {
      out = n.as<double>();
    } catch (const YAML::Exception&) {
      return at(n) + ": " + key + " must be a number";
    }
    if (out < least || (above && out == least))
      return at(n) + ": " + key + " must be " + (above ? "over " : "at least ") + formatted("%g", least);
    return std::nullopt;
  }

  Error mebibytes(const YAML::Node& n, const char* key, long long& out) {
    double v = 0;
    if (Error e = number(n, key, 0, true, v)) return e;
    if (v != static_cast<double>(static_cast<long long>(v)) || v > 1 << 20)
      return at(n) + ": " + key + " must be a whole number of MiB, at most 1048576";
    out = static_cast<long long>(v);
    return std::nullopt;
  }

  Error limits(const YAML::Node& l, ProblemSettings& p) {
    if (const YAML::Node n = l["memory"])
      if (Error e = mebibytes(n, "memory", p.memory_mib)) return e;
    if (const YAML::Node n = l["output"])
      if (Error e = mebibytes(n, "output", p.output_mib)) return e;
    if (p.format == PackageFormat::legacy) {
      if (const YAML::Node n = l["time_multiplier"])
        if (Error e = number(n, "time_multiplier", 1, false, p.ac_to_time_limit)) return e;
      if (const YAML::Node n = l["time_safety_margin"])
        if (Error e = number(n, "time_safety_margin", 1, false, p.time_limit_to_tle)) return e;
      return std::nullopt;
    }
    if (const YAML::Node n = l["time_limit"]) {
      double t = 0;
      if (Error e = number(n, "time_limit", 0, true, t)) return e;
      p.time_limit = t;
    }
    if (const YAML::Node n = l["time_resolution"])
      if (Error e = number(n, "time_resolution", 0, true, p.time_resolution)) return e;
    if (const YAML::Node m = l["time_multipliers"]) {
      if (!m.IsMap()) return at(m) + ": time_multipliers must be a map";
      if (const YAML::Node n = m["ac_to_time_limit"])
        if (Error e = number(n, "ac_to_time_limit", 1, false, p.ac_to_time_limit)) return e;
      if (const YAML::Node n = m["time_limit_to_tle"])
        if (Error e = number(n, "time_limit_to_tle", 1, false, p.time_limit_to_tle)) return e;
    }
    return std::nullopt;
  }

  std::string path_;
};

}  // namespace

std::vector<std::string> flag_words(const std::string& flags) {
  std::vector<std::string> out;
  std::string word;
  for (const char ch : flags + " ") {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  return out;
}

Error read_problem_yaml(const std::string& path, ProblemSettings& p) {
  YAML::Node doc;  // read as a file of its own: a FIFO or a link out of its folder is refused
  if (Error e = load_yaml_file(path, PROBLEM_YAML_MOST, doc)) return e;
  p = ProblemSettings{};
  if (doc.IsNull()) doc = YAML::Node(YAML::NodeType::Map);  // an empty file: every default
  return ProblemReader(path).read(doc, p);
}
