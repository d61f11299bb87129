// The folder is read with the standard library's directory iteration (the same on POSIX and on
// Windows); numbers are compared as digit strings, so that a name of any length orders rightly
// and none is converted.
#include "case_folder.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <tuple>

#include "case_names.h"

namespace fs = std::filesystem;

namespace {

// The number's digits without leading zeros ("0" for zero): equal values, equal strings.
std::string value_of(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// Numeric order of digit strings: by value (shorter is smaller, then by digits), then spelling.
bool numerically_before(const std::string& x, const std::string& y) {
  const std::string vx = value_of(x), vy = value_of(y);
  return std::make_tuple(vx.size(), vx, x) < std::make_tuple(vy.size(), vy, y);
}

}  // namespace

std::string case_number(const std::string& name, bool* is_input) {
  if (name.size() < 4 || name[0] != '.') return "";
  const std::size_t dot = name.find('.', 1);
  if (dot == std::string::npos || dot == 1) return "";
  const std::string digits = name.substr(1, dot - 1);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return "";
  const std::string ext = name.substr(dot);
  if (ext != ".in" && ext != ".out") return "";
  *is_input = ext == ".in";
  return digits;
}

FolderListing list_cases(const std::string& dir) {
  FolderListing listing;
  std::error_code ec;
  const fs::file_status st = fs::status(dir, ec);
  if (st.type() == fs::file_type::not_found) {
    listing.problem = {2, "no such folder: " + dir};
    return listing;
  }
  if (ec) {
    listing.problem = {2, "cannot read folder " + dir + ": " + ec.message()};
    return listing;
  }
  if (st.type() != fs::file_type::directory) {
    listing.problem = {2, "not a folder: " + dir};
    return listing;
  }
  std::map<std::string, FolderCase, decltype(&numerically_before)> found(&numerically_before);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    bool is_input = false;
    const std::string number = case_number(it->path().filename().string(), &is_input);
    if (number.empty()) continue;
    FolderCase& c = found[number];
    c.number = number;
    (is_input ? c.has_input : c.has_answer) = true;
  }
  if (ec) {
    listing.problem = {2, "cannot read folder " + dir + ": " + ec.message()};
    return listing;
  }
  const std::string prefix = cases::prefix(dir);
  for (auto& [number, c] : found) {
    c.input = prefix + "." + number + ".in";
    c.answer = prefix + "." + number + ".out";
    listing.cases.push_back(std::move(c));
  }
  return listing;
}
