// SET, the words accepted so far in a case, as an open-addressing hash table of packed words: a
// word of 1 to 10 ASCII letters is a number of 6-bit digits (letter code - 64, never 0), so
// distinct words get distinct nonzero keys. Load stays below 1/3; a look-up is O(1) expected.
#pragma once

#include <string>

// Adds s unless SET holds it; returns whether it was added. Needs 1..10 ASCII letters in s and
// fewer than MAX_M words in SET.
bool set_insert(const std::string& s);

// Number of words in SET.
int set_size();

// Empties SET.
void set_clear();
