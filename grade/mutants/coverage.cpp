// gcov's JSON form, as gcc 12 writes it: {"files": [{"file": NAME, "lines": [{"line_number": N,
// "count": C, ...}, ...], "functions": [...]}, ...]}. Only "lines" is read: a line is executable
// exactly when gcov lists it there.
#include "coverage.h"

#include <cassert>
#include <nlohmann/json.hpp>

const char* survivor_class_text(SurvivorClass c) {
  switch (c) {
    case SurvivorClass::not_reached:
      return "not reached";
    case SurvivorClass::memory_fault:
      return "memory fault";
    case SurvivorClass::same_answers:
      return "reached, same answers";
    case SurvivorClass::marked:
      return "marked equivalent";
  }
  return "";
}

const char* survivor_class_key(SurvivorClass c) {
  switch (c) {
    case SurvivorClass::not_reached:
      return "not_reached";
    case SurvivorClass::memory_fault:
      return "memory_fault";
    case SurvivorClass::same_answers:
      return "same_answers";
    case SurvivorClass::marked:
      return "marked";
  }
  return "";
}

std::optional<SurvivorClass> survivor_class_keyed(const std::string& key) {
  for (const SurvivorClass c : {SurvivorClass::not_reached, SurvivorClass::memory_fault,
                                SurvivorClass::same_answers, SurvivorClass::marked})
    if (key == survivor_class_key(c)) return c;
  return std::nullopt;
}

namespace {

bool names(const std::string& file, const std::string& source) {
  return file == source || (file.size() > source.size() &&
                            file.compare(file.size() - source.size(), source.size(), source) == 0 &&
                            file[file.size() - source.size() - 1] == '/');
}

}  // namespace

GcovCounts read_gcov_json(const std::string& text, const std::string& source) {
  assert(!source.empty());
  GcovCounts got;
  LineCounts& counts = got.lines;
  const auto not_read = [&got](std::string why) {
    got.lines.clear();
    got.not_read = std::move(why);
    return got;
  };
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("files") || !j["files"].is_array())
    return not_read("gcov's output is not its JSON form");
  bool found = false;
  for (const nlohmann::json& f : j["files"]) {
    if (!f.is_object() || !f.contains("file") || !f["file"].is_string() || !names(f["file"], source))
      continue;
    found = true;
    if (!f.contains("lines") || !f["lines"].is_array()) continue;
    for (const nlohmann::json& l : f["lines"]) {
      if (!l.is_object() || !l.contains("line_number") || !l["line_number"].is_number_integer() ||
          !l.contains("count") || !l["count"].is_number_integer())
        return not_read("gcov's output has a line record without its number or count");
      counts[l["line_number"].get<int>()] += l["count"].get<long long>();
    }
  }
  if (!found) return not_read("gcov's output does not name " + source);
  return got;
}

void add_case(Coverage& cov, const LineCounts& counts) {
  for (auto& [line, per_case] : cov.at) {
    const auto it = counts.find(line);
    per_case.push_back(it == counts.end() ? 0 : it->second);
  }
  for (const auto& [line, count] : counts)
    if (!cov.at.count(line)) {
      std::vector<long long> per_case(cov.cases, 0);  // earlier cases did not list it
      per_case.push_back(count);
      cov.at.emplace(line, std::move(per_case));
    }
  ++cov.cases;
  cov.measured = true;
}

SurvivorWhy class_by_coverage(const Coverage& cov, int line) {
  assert(line >= 1);
  if (!cov.measured) return {SurvivorClass::same_answers, "coverage not measured"};
  const std::string which = "line " + std::to_string(line);
  const auto it = cov.at.find(line);
  if (it == cov.at.end())
    return {SurvivorClass::same_answers, which + " has no code of its own in the coverage build"};
  std::size_t reached = 0;
  for (long long n : it->second)
    reached += n > 0 ? 1 : 0;
  if (reached == 0) return {SurvivorClass::not_reached, which + " runs on no case"};
  return {SurvivorClass::same_answers,
          which + " runs on " + std::to_string(reached) + " of " + std::to_string(cov.cases) + " cases"};
}
