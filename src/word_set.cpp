// Linear probing over SET_SLOTS slots (a power of two), 0 marking a free slot. The table is
// never more than a third full, so a probe sequence stays short.
#include "word_set.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "state.h"

namespace {

int words = 0;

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

bool set_insert(const std::string& s) {
  static_assert((SET_SLOTS & (SET_SLOTS - 1)) == 0 && SET_SLOTS >= 3 * MAX_M);
  assert(words < MAX_M);
  const std::uint64_t key = pack(s);
  std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 40) & (SET_SLOTS - 1);
  while (SET[slot] != 0) {
    if (SET[slot] == key) return false;
    slot = (slot + 1) & (SET_SLOTS - 1);
  }
  SET[slot] = key;
  ++words;
  return true;
}

int set_size() {
  return words;
}

void set_clear() {
  std::memset(SET, 0, sizeof SET);
  words = 0;
}
