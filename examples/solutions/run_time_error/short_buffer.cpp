// Run-time error: copies each range into a buffer sized for 30000 positions before counting it.
// A longer query overflows the buffer; .at() turns that into an exception, and the program ends
// by SIGABRT.
#include <algorithm>

#include "../case_input.h"

int main() {
  const CaseInput c = read_case();
  std::vector<int> count(static_cast<std::size_t>(c.m) + 1, 0), window(30000), tied;
  for (const auto& [l, r] : c.queries) {
    std::size_t len = 0;
    for (int p = l; p <= r; ++p)
      window.at(len++) = c.a[static_cast<std::size_t>(p)];
    int best = 0;
    for (std::size_t i = 0; i < len; ++i)
      best = std::max(best, ++count[static_cast<std::size_t>(window[i])]);
    tied.clear();
    for (std::size_t i = 0; i < len; ++i) {
      int& k = count[static_cast<std::size_t>(window[i])];
      if (k == best) tied.push_back(window[i]);
      k = 0;
    }
    std::sort(tied.begin(), tied.end());
    print_answer(c, best, tied);
  }
}
