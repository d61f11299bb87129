// The HTML page of a grading: one self-contained file (inline CSS; no script, font, image or
// address outside itself, so it reads with scripts off and prints) made from the JSON report's
// record alone, the very object --report writes. Invariant: every text of the record reaches the
// page HTML-escaped. Cost O(size of the record), plus O(mutants x cases) for a mutants grid.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// text with & < > " ' as character references, every byte that is not part of well-formed UTF-8
// as U+FFFD, and the control characters as \t, \n, \r or \xHH: safe as an element's text and as a
// quoted attribute's value.
std::string html_escaped(std::string_view text);

// A name as html_escaped makes it, with a break allowed (<wbr>) after each '/', '_' and '.', so
// that a long name wraps between its parts and not inside one ("off_by_one.c").
std::string breakable(std::string_view name);

// The page of `report`, a record as report_json makes it (docs/report.md gives its schema): the
// limits and where the time limit came from, the matrix of solutions by cases, the details of
// every case not OK, the summary; and a "mutants" object's score, kill grid and survivors when
// the record holds one. Missing or null fields are left out of the page, not guessed.
std::string page_html(const nlohmann::ordered_json& report);
