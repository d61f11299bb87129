// libFuzzer target for verify_case's reader and checker: the data is an input file, then a NUL
// byte, then an answer file. Any bytes must give a verdict, never a crash, a hang or a leak; and
// since the format is strict, a file the checker accepts must be exactly the canonical text of
// the values it read: an accepted input rewritten from its Case, an accepted answer file
// rewritten from the recounted answers, byte for byte.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check_case.h"

namespace {

// Scratch files of this process, rewritten by every call; a run that ends by a crash or a
// timeout leaves the last pair behind in the temporary folder.
std::string scratch(const char* ext) {
  return "/tmp/verify-fuzz-" + std::to_string(getpid()) + ext;
}

void put(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
}

std::string input_text(const Case& c) {
  const std::string eol = c.eol == Eol::crlf ? "\r\n" : "\n";
  std::string t = std::to_string(c.n) + " " + std::to_string(c.m) + " " + std::to_string(c.q) + eol;
  for (int i = 1; i <= c.n; ++i)
    t += std::to_string(c.a[static_cast<std::size_t>(i)]) + (i < c.n ? " " : eol);
  for (int w = 1; w <= c.m; ++w)
    t += c.words[static_cast<std::size_t>(w)] + eol;
  for (int i = 1; i <= c.q; ++i) {
    const auto [l, r] = c.queries[static_cast<std::size_t>(i)];
    t += std::to_string(l) + " " + std::to_string(r) + eol;
  }
  return t;
}

std::string answer_text(const Case& c) {
  const std::string eol = c.eol == Eol::crlf ? "\r\n" : "\n";
  std::string t;
  std::vector<int> scratch_counts;
  for (int i = 1; i <= c.q; ++i) {
    const auto [l, r] = c.queries[static_cast<std::size_t>(i)];
    const auto [best, tied] = recount(c, l, r, scratch_counts);
    t += std::to_string(best);
    for (const int w : tied)
      t += " " + c.words[static_cast<std::size_t>(w)];
    t += eol;
  }
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t cut = 0;
  while (cut < size && data[cut] != 0)
    ++cut;
  const std::string in = scratch(".in"), out = scratch(".out");
  const std::string in_bytes(reinterpret_cast<const char*>(data), cut);
  const std::string out_bytes =
      cut < size ? std::string(reinterpret_cast<const char*>(data) + cut + 1, size - cut - 1) : "";
  put(in, data, cut);
  put(out, data + (cut < size ? cut + 1 : size), out_bytes.size());
  const Problem p = verify_pair(in, "case.in", out, "case.out");
  if (p.status < 0 || p.status > 2 || (p.status != 0 && p.text.empty())) std::abort();
  try {
    const Case c = read_input(in, "case.in");
    if (input_text(c) != in_bytes) std::abort();                     // accepted, yet not canonical
    if (p.status == 0 && answer_text(c) != out_bytes) std::abort();  // passed, yet not the answers
  } catch (const Problem& q) {
    if (q.text.rfind("case.in:", 0) != 0 && q.status == 1) std::abort();  // a fault names its file
    if (p.status == 0) std::abort();  // the pair passed though its input was refused
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return 0;
}
