// A whole file read as bytes, for the sessions that read sources, builds and gcov's output.
// Cost: one read of the file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The bytes of path into text; false when it cannot be opened or read (errno says why).
inline bool read_text(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return !in.bad();
}
