// The JSON report of a grading session (its schema is in docs/report.md): the limits and how the time
// limit was found, and for every solution and case the verdict and figures; and the HTML page
// made from that very record. Both written under a temporary name in the same folder, synced,
// then renamed, so a reader never sees half of one.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "results.h"

nlohmann::ordered_json report_json(const GradingRecord& s);
// The report's "confinement" record: how every run is confined, and what this kernel lacks.
nlohmann::ordered_json confinement_json(const ConfinementReport& k);

// Writes the JSON document j to path ("-": standard output), under a temporary name first.
[[nodiscard]] Error write_json(const std::string& path, const nlohmann::ordered_json& j);

// Writes the report to path.
[[nodiscard]] Error write_report(const std::string& path, const GradingRecord& s);
// Writes the page made from the record j (page.h) to path.
[[nodiscard]] Error write_page(const std::string& path, const nlohmann::ordered_json& j);
// Writes text to path ("-": standard output) as the report is written; `what` names it in the
// message ("the report").
[[nodiscard]] Error write_atomically(const std::string& path, const std::string& text,
                                     const std::string& what);
