// Linear probing over SET_SLOTS slots, 0 marking a free slot. The table is never more than a
// third full, so a probe sequence stays short.
#include "word_set.h"

#include <cassert>
#include <cstring>

#include "case_state.h"

namespace {

std::uint64_t pack(const std::string& s) {
  assert(1 <= s.size() && s.size() <= 10);
  std::uint64_t key = 0;
  for (const char ch : s) {
    assert(('A' <= ch && ch <= 'Z') || ('a' <= ch && ch <= 'z'));
    key = key << 6 | static_cast<std::uint64_t>(ch - 64);  // a digit in 1..58, no branch
  }
  return key;
}

}  // namespace

bool WordSet::insert(const std::string& s) {
  static_assert((SET_SLOTS & (SET_SLOTS - 1)) == 0 && SET_SLOTS >= 3 * MAX_M);
  assert(words_ < MAX_M);
  const std::uint64_t key = pack(s);
  std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 40) & (SET_SLOTS - 1);
  while (slots_[slot] != 0) {
    if (slots_[slot] == key) return false;
    slot = (slot + 1) & (SET_SLOTS - 1);
  }
  slots_[slot] = key;
  ++words_;
  return true;
}

void WordSet::clear() {
  std::memset(slots_, 0, sizeof slots_);
  words_ = 0;
}
