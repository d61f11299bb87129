// WordSet: the words accepted so far in a case's draw, as an open-addressing hash table of packed
// words: a word of 1 to 10 ASCII letters is a number of 6-bit digits (letter code - 64, never 0),
// so distinct words get distinct nonzero keys. Invariant: a slot holds 0 (free) or the key of a
// word in the set, and the load stays below 1/3; a look-up is O(1) expected, a clear 1 MiB of
// stores. Only the thread whose turn it is to draw touches the driver's one.
#pragma once

#include <cstdint>
#include <string>

constexpr int SET_SLOTS = 1 << 17;  // hash slots, a power of two over 3 * MAX_M

class WordSet {
 public:
  // Adds s unless the set holds it; returns whether it was added. Needs 1..10 ASCII letters in s
  // and fewer than MAX_M words in the set.
  bool insert(const std::string& s);

  // Number of words in the set.
  int size() const { return words_; }

  // Empties the set.
  void clear();

 private:
  int words_ = 0;
  std::uint64_t slots_[SET_SLOTS] = {};
};
