// libFuzzer target for verify_case's reader and checker: the data is an input file, then a NUL
// byte, then an answer file. Any bytes must give a verdict, never a crash, a hang or a leak.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check_case.h"

namespace {

// The two files live only during one call, so nothing is left behind however the fuzzer exits.
std::string scratch(const char* ext) {
  return "/tmp/verify-fuzz-" + std::to_string(getpid()) + ext;
}

void put(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t cut = 0;
  while (cut < size && data[cut] != 0)
    ++cut;
  const std::string in = scratch(".in"), out = scratch(".out");
  put(in, data, cut);
  put(out, data + (cut < size ? cut + 1 : size), cut < size ? size - cut - 1 : 0);
  const Problem p = verify_pair(in, "case.in", out, "case.out");
  std::remove(in.c_str());
  std::remove(out.c_str());
  if (p.status < 0 || p.status > 2 || (p.status != 0 && p.text.empty())) std::abort();
  return 0;
}
