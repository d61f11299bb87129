// The page's pieces: accessors that never throw, the figures' formats, verdicts by the enum.
#include "page_parts.h"

#include <algorithm>

#include "page.h"
#include "printable.h"

namespace page {

namespace {

const json& null_json() {
  static const json n;
  return n;
}

}  // namespace

// A verdict as the report's record names it, read back into the enum by the report's own names
// (Verdict::none for a name it does not give).
Verdict verdict_in(const std::string& name) {
  return verdict_named(name).value_or(Verdict::none);
}

using json = nlohmann::ordered_json;

// Each verdict's CSS class; Verdict::none (a cell without one) shows as "none".
const char* verdict_class(Verdict w) {
  switch (w) {
    case Verdict::ok:
      return "v-ok";
    case Verdict::wa:
      return "v-wa";
    case Verdict::tle:
      return "v-tle";
    case Verdict::mle:
      return "v-mle";
    case Verdict::ole:
      return "v-ole";
    case Verdict::re:
      return "v-re";
    case Verdict::fail:
      return "v-fail";
    case Verdict::none:
      break;
  }
  return "v-none";
}

// j[key], or null where j is not an object or has no such key.
const json& at(const json& j, const char* key) {
  if (!j.is_object()) return null_json();
  const auto it = j.find(key);
  return it == j.end() ? null_json() : *it;
}

std::string str(const json& j) {
  return j.is_string() ? j.get<std::string>() : "";
}

bool has_number(const json& j) {
  return j.is_number();
}

double num(const json& j, double fallback) {
  return j.is_number() ? j.get<double>() : fallback;
}

std::string esc(const json& j) {
  return html_escaped(str(j));
}

std::string seconds(double s) {
  return formatted("%.2f s", s);
}

std::string limit_seconds(double s) {
  return formatted("%g s", s);
}

std::string mib(double bytes) {
  return formatted("%.1f MiB", bytes / 1048576.0);
}

std::string percent(double x) {
  return formatted("%.2f%%", std::clamp(x, 0.0, 1.0) * 100);
}

// A solution's name: the path under the folder, or a command's arguments joined by spaces.
std::string name_of(const json& solution) {
  const json& n = at(solution, "name");
  if (!n.is_array()) return str(n);
  std::string joined;
  for (const json& a : n)
    joined += (joined.empty() ? "" : " ") + str(a);
  return joined;
}

}  // namespace page
