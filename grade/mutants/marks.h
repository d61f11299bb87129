// The setter's marks: the mutants a setter has read and judged equivalent to the original (no
// input can tell them apart), one a line of a file, `file:line:col before → after  # reason`, as
// the mutants report prints them. Pure: text in, marks out, and marks matched against the
// mutants of one source. A mark names a mutant by place and text only, so it keeps matching after
// edits elsewhere in the source and stops matching, never silently moves, when its own line
// changes. Cost: linear in the file's length to read; O((mutants + marks) log mutants) to match.
#pragma once

#include <string>
#include <vector>

#include "mutants.h"

namespace mutation {

// One mark as written. Its texts are the report's: before with every run of white space one
// space, both escaped as the report escapes them.
struct Mark {
  int at = 0;             // its line in the marks file, from 1
  std::string file;       // the source's name as given, or its base name
  int line = 0, col = 0;  // from 1, col in bytes
  std::string before, after;
  std::string reason;  // after `#`, trimmed; "" when none was given
};

// A line that is not a mark: where (line and column in bytes of the marks file, from 1) and why.
struct MarkError {
  int line = 0, col = 0;
  std::string what;
};

// A file read: its marks in file order, and every line that is not one (the file is taken only
// when errors is empty).
struct ReadMarks {
  std::vector<Mark> marks;
  std::vector<MarkError> errors;
};

// Reads the text of a marks file. Blank lines and lines whose first non-blank byte is `#` are
// comments. A mark is FILE:LINE:COL (no white space in it), white space, the text before, the
// arrow (→, or -> with white space on both sides, as a bare -> is C's member access), the text
// after, and optionally white space, `#` and the reason. The first arrow splits the change; when
// it is ->, there must be one only. Control bytes (a tab aside), bytes that are not UTF-8 and a
// mark given twice are errors.
ReadMarks read_marks(const std::string& text);

// "FILE:LINE:COL before → after", the mark as the report shows a mutant.
std::string mark_text(const Mark& k);

// A mark that names a mutant, with the setter's reason.
struct MarkMatch {
  int id = 0;  // the mutant's
  int at = 0;  // the mark's line in the marks file
  std::string reason;
};

// A mark no mutant of the source answers to (its line was edited, or it names another file).
struct Unmatched {
  int at = 0;
  std::string mark;  // mark_text of it
};

struct Matching {
  std::vector<MarkMatch> matched;  // in mark order
  std::vector<Unmatched> unmatched;
};

// Matches marks against the mutants of the source named `source` (as given): a mark matches a
// mutant when its file is `source` or its base name (escaped as the report escapes it), and its
// line, column, before and after are the mutant's exactly. No fuzzy matching: a mark whose line
// moved is unmatched. mutants must have distinct ids.
Matching match_marks(const std::vector<Mark>& marks, const std::vector<Mutant>& mutants,
                     const std::string& source);

}  // namespace mutation
