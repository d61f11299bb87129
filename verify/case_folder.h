// The cases a folder holds, as verify_case --all finds them: every file named .N.in or .N.out, N a
// number of decimal digits, paired by N and listed in numeric order. Invariant of a listing: each
// number once, with at least one of its two files. Costs one pass over the folder's entries and a
// sort of the cases found.
#pragma once

#include <string>
#include <vector>

#include "reader.h"

struct FolderCase {
  std::string number;  // N as its name spells it: "41", "051"
  std::string input;   // the path of .N.in ("DIR/.N.in", or ".N.in" for the current folder)
  std::string answer;  // the path of .N.out
  bool has_input = false;
  bool has_answer = false;
};

// The cases of dir in numeric order of N (N of the same value, "7" and "07", by their spelling),
// or a status 2 Problem: "no such folder: DIR", "not a folder: DIR", or "cannot read folder DIR:
// the system's reason". An entry that is itself a folder counts as a file: checking it then says
// it cannot be read.
struct FolderListing {
  std::vector<FolderCase> cases;
  Problem problem{0, ""};
};
FolderListing list_cases(const std::string& dir);

// The number a case file's name gives: "41" for ".41.in", with *is_input set; "" for any other name.
std::string case_number(const std::string& name, bool* is_input);
