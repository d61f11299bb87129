// The pieces every section of the page is made of: the record read without throwing (a missing
// or mistyped field reads as null, "" or 0), figures as the page prints them, verdicts read back
// into the enum, and the page being written. Pure and cheap: each is O(its text).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "results.h"

namespace page {

using json = nlohmann::ordered_json;

// The page being written, section by section.
struct Page {
  std::string out;
  void add(const std::string& s) { out += s; }
};

// A verdict as the report's record names it, read back into the enum by the report's own names
// (Verdict::none for a name it does not give).
Verdict verdict_in(const std::string& name);
// Each verdict's CSS class; Verdict::none (a cell without one) shows as "none".
const char* verdict_class(Verdict w);

// j[key], or null where j is not an object or has no such key.
const json& at(const json& j, const char* key);
std::string str(const json& j);  // "" unless a string
bool has_number(const json& j);
double num(const json& j, double fallback = 0);
std::string esc(const json& j);       // str(j), HTML-escaped
std::string seconds(double s);        // "0.25 s"
std::string limit_seconds(double s);  // "2 s", "0.3 s"
std::string mib(double bytes);        // "5.1 MiB"
std::string percent(double x);        // x in [0, 1] as "12.50%"
// A solution's name: the path under the folder, or a command's arguments joined by spaces.
std::string name_of(const json& solution);

// The mutants of one accepted solution (the record's "mutants" object): the score, the case x
// mutant grid of verdicts, the survivors with their source line. Nothing without the object.
void mutants_section(Page& p, const json& report);

}  // namespace page
