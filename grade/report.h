// The JSON report of a grading session (its schema is in the README): the limits and how the time
// limit was found, and for every solution and case the verdict and figures. Written under a
// temporary name in the same folder, synced, then renamed, so a reader never sees half of one.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "results.h"

nlohmann::ordered_json report_json(const Session& s);

// Writes the report to path.
[[nodiscard]] Error write_report(const std::string& path, const Session& s);
