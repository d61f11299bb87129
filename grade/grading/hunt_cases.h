// The hunt's cases written out: the fewest kept inputs as new case pairs of a folder (--hunt-into),
// numbered after every case there and in the grading's folder, each verified by verify's reader
// and recount before it takes its name. The folder may not exist yet: it is made with its missing
// parents, as test_case5 makes its own. Cost: a listing of both folders, and the files' writes,
// syncs and checks.
#pragma once

#include <string>

#include "hunt_record.h"
#include "results.h"

// Whether the hunt can write into `into`: a folder it may write, or one that does not exist yet
// under a nearest existing folder it may write. The error says why not ("cannot write the hunt's
// cases into X: ...").
[[nodiscard]] Error check_hunt_folder(const std::string& into);

// Writes out.cases[k] for each k of out.fewest into `into` (made when missing), sets their
// `written` numbers and out.into. cases_dir is the grading's folder of cases.
[[nodiscard]] Error write_hunt_cases(const std::string& into, const std::string& cases_dir, HuntRecord& out);

// Writes text to path whole, synced; false with errno.
bool write_synced(const std::string& path, const std::string& text);
