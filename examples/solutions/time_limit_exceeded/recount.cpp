// Too slow: for each position of a range, counts its word again over the whole range, with no
// table. Right, but O(range length squared) per query.
#include <algorithm>

#include "../case_input.h"

int main() {
  const CaseInput c = read_case();
  std::vector<int> tied;
  for (const auto& [l, r] : c.queries) {
    int best = 0;
    tied.clear();
    for (int p = l; p <= r; ++p) {
      const int w = c.a[static_cast<std::size_t>(p)];
      int k = 0;
      for (int i = l; i <= r; ++i)
        k += c.a[static_cast<std::size_t>(i)] == w;
      if (k > best) {
        best = k;
        tied.clear();
      }
      if (k == best) tied.push_back(w);
    }
    std::sort(tied.begin(), tied.end());
    tied.erase(std::unique(tied.begin(), tied.end()), tied.end());
    print_answer(c, best, tied);
  }
}
