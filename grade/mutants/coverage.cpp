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

namespace {

bool names(const std::string& file, const std::string& source) {
  return file == source || (file.size() > source.size() &&
                            file.compare(file.size() - source.size(), source.size(), source) == 0 &&
                            file[file.size() - source.size() - 1] == '/');
}

}  // namespace

bool read_gcov_json(const std::string& text, const std::string& source, LineCounts& counts,
                    std::string& why) {
  assert(!source.empty());
  counts.clear();
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("files") || !j["files"].is_array()) {
    why = "gcov's output is not its JSON form";
    return false;
  }
  bool found = false;
  for (const nlohmann::json& f : j["files"]) {
    if (!f.is_object() || !f.contains("file") || !f["file"].is_string() || !names(f["file"], source))
      continue;
    found = true;
    if (!f.contains("lines") || !f["lines"].is_array()) continue;
    for (const nlohmann::json& l : f["lines"]) {
      if (!l.is_object() || !l.contains("line_number") || !l["line_number"].is_number_integer() ||
          !l.contains("count") || !l["count"].is_number_integer()) {
        why = "gcov's output has a line record without its number or count";
        return false;
      }
      counts[l["line_number"].get<int>()] += l["count"].get<long long>();
    }
  }
  if (!found) why = "gcov's output does not name " + source;
  return found;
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

SurvivorClass class_by_coverage(const Coverage& cov, int line, std::string& evidence) {
  assert(line >= 1);
  if (!cov.measured) {
    evidence = "coverage not measured";
    return SurvivorClass::same_answers;
  }
  const std::string which = "line " + std::to_string(line);
  const auto it = cov.at.find(line);
  if (it == cov.at.end()) {
    evidence = which + " has no code of its own in the coverage build";
    return SurvivorClass::same_answers;
  }
  std::size_t reached = 0;
  for (long long n : it->second)
    reached += n > 0 ? 1 : 0;
  if (reached == 0) {
    evidence = which + " runs on no case";
    return SurvivorClass::not_reached;
  }
  evidence = which + " runs on " + std::to_string(reached) + " of " + std::to_string(cov.cases) + " cases";
  return SurvivorClass::same_answers;
}
