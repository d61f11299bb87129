// The bounds' text is a comma-separated list of key=value items, read item by item; a fault names
// the item it is in and the whole text, so that a long option's value is found at a glance.
#include "bounds.h"

#include <cassert>
#include <cstddef>

#include "inputs.h"
#include "printable.h"

namespace hunt {

namespace {

struct Key {
  const char* name;
  int HuntBounds::*field;
  int most;  // the reader's limit
};

const Key KEYS[] = {
    {"n", &HuntBounds::n, LIMIT_N},
    {"m", &HuntBounds::m, LIMIT_M},
    {"q", &HuntBounds::q, LIMIT_Q},
    {"letters", &HuntBounds::letters, WORD_LETTERS},
};

const char KEY_LIST[] = "n, m, q and letters";

// The value of one item: plain decimal, 1..most. Returns the fault, or nullopt with v set.
Error read_value(const std::string& digits, int most, int& v) {
  if (digits.empty()) return "no value";
  for (const char ch : digits)
    if (ch < '0' || ch > '9') return "'" + escaped(digits) + "' is not a number";
  if (digits.size() > 1 && digits[0] == '0') return "'" + digits + "' has a leading zero";
  if (digits == "0") return "0 is too small, the least is 1";
  const std::string most_text = std::to_string(most);
  if (digits.size() > most_text.size() || (digits.size() == most_text.size() && digits > most_text))
    return digits + " is above " + most_text + ", the most verify_case reads";
  v = std::stoi(digits);
  return std::nullopt;
}

}  // namespace

int words_of_up_to(int letters) {
  assert(1 <= letters && letters <= WORD_LETTERS);
  long long total = 0, of_length = 1;
  for (int k = 1; k <= letters && total <= LIMIT_M; ++k) {
    of_length *= 52;
    total += of_length;
  }
  return static_cast<int>(total > LIMIT_M ? LIMIT_M + 1 : total);
}

bool valid_bounds(const HuntBounds& b) {
  return 1 <= b.n && b.n <= LIMIT_N && 1 <= b.m && b.m <= LIMIT_M && 1 <= b.q && b.q <= LIMIT_Q &&
         1 <= b.letters && b.letters <= WORD_LETTERS && b.m <= words_of_up_to(b.letters);
}

bool within(const Case& c, const HuntBounds& b) {
  if (!valid_case(c) || c.n > b.n || c.m > b.m || c.q > b.q) return false;
  for (int w = 1; w <= c.m; ++w)
    if (c.words[static_cast<std::size_t>(w)].size() > static_cast<std::size_t>(b.letters)) return false;
  return true;
}

Error parse_bounds(const std::string& text, HuntBounds& b) {
  const std::string whole = "bounds '" + escaped(text) + "'";
  if (text.empty()) return whole + ": empty (expected n=N,m=M,q=Q)";
  HuntBounds read;  // the keys left out keep the defaults, whatever b held
  bool seen[std::size(KEYS)] = {};
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t end = text.find(',', from);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(from, end - from);
    const std::string at = whole + ", item " + (item.empty() ? "" : "'" + escaped(item) + "' ") +
                           "at column " + std::to_string(from + 1) + ": ";
    if (item.empty()) return at + "an empty item";
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) return at + "expected KEY=VALUE, the keys " + KEY_LIST;
    const std::string name = item.substr(0, eq);
    std::size_t k = 0;
    while (k < std::size(KEYS) && name != KEYS[k].name)
      ++k;
    if (k == std::size(KEYS)) return at + "unknown key '" + escaped(name) + "', the keys are " + KEY_LIST;
    if (seen[k]) return at + "key " + name + " given twice";
    seen[k] = true;
    if (Error e = read_value(item.substr(eq + 1), KEYS[k].most, read.*KEYS[k].field)) return at + *e;
    from = end + 1;
  }
  if (read.m > words_of_up_to(read.letters))
    return whole + ": m = " + std::to_string(read.m) + " distinct words do not fit in " +
           std::to_string(read.letters) + (read.letters == 1 ? " letter" : " letters") + " (at most " +
           std::to_string(words_of_up_to(read.letters)) + ")";
  assert(valid_bounds(read));
  b = read;
  return std::nullopt;
}

std::string bounds_text(const HuntBounds& b) {
  return "n=" + std::to_string(b.n) + ",m=" + std::to_string(b.m) + ",q=" + std::to_string(b.q) +
         ",letters=" + std::to_string(b.letters);
}

}  // namespace hunt
