// An independent check of one case: the input file read strictly against its format, every
// answer recounted directly from the array, and the answer file compared line by line. A pair
// costs O(n + m + q) to read and O(sum of window lengths) to recount.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "reader.h"

// Largest sizes a case may have: those the generator's working state holds (its capacities less
// the dummy element 0); a test checks that the two agree.
constexpr int LIMIT_N = 300099;
constexpr int LIMIT_M = 40099;
constexpr int LIMIT_Q = 10099;

struct Case {
  int n = 0, m = 0, q = 0;
  std::vector<int> a;                        // a[1..n]
  std::vector<std::string> words;            // words[1..m]
  std::vector<std::pair<int, int>> queries;  // queries[1..q]
  Eol eol = Eol::unknown;
};

// Reads and validates an input file; throws Problem at the first fault.
Case read_input(const std::string& path, const std::string& name);

// The answer to one query by direct count: the largest count and the ids that reach it, ascending.
std::pair<int, std::vector<int>> recount(const Case& c, int l, int r, std::vector<int>& scratch);

// Compares an answer file with the recounted answers; throws Problem at the first difference.
void check_answers(const Case& c, const std::string& path, const std::string& name);

// Both checks; returns {0, ""} when the pair is right, else the first problem.
Problem verify_pair(const std::string& in_path, const std::string& in_name, const std::string& out_path,
                    const std::string& out_name);
