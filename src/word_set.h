// SET, the words accepted so far in a case, as an open-addressing hash table of packed words:
// a word of 1 to 10 ASCII letters is a base-53 number with digits 1..52, so distinct words get
// distinct nonzero keys. Holds fewer than MAX_M words at a load below 1/3; a look-up is O(1) expected.
#pragma once

#include <string>

// Adds s unless SET holds it; returns whether it was added. Needs 1..10 ASCII letters in s and
// fewer than MAX_M words in SET.
bool set_insert(const std::string& s);

// Number of words in SET.
int set_size();

// Empties SET.
void set_clear();
