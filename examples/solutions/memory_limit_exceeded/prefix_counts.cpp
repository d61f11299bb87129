// Too much memory: a prefix count of every word over the array, so that any range's count of a
// word is one subtraction. Right, but it needs m x (n + 1) ints: 6.4 GB for these sizes.
#include <algorithm>

#include "../case_input.h"

int main() {
  const CaseInput c = read_case();
  std::vector<std::vector<int>> prefix(static_cast<std::size_t>(c.m) + 1);
  for (int w = 1; w <= c.m; ++w) {
    std::vector<int>& row = prefix[static_cast<std::size_t>(w)];
    row.assign(static_cast<std::size_t>(c.n) + 1, 0);
    for (int p = 1; p <= c.n; ++p)
      row[static_cast<std::size_t>(p)] =
          row[static_cast<std::size_t>(p) - 1] + (c.a[static_cast<std::size_t>(p)] == w);
  }
  std::vector<int> tied;
  for (const auto& [l, r] : c.queries) {
    int best = 0;
    tied.clear();
    for (int w = 1; w <= c.m; ++w) {
      const int k = prefix[static_cast<std::size_t>(w)][static_cast<std::size_t>(r)] -
                    prefix[static_cast<std::size_t>(w)][static_cast<std::size_t>(l) - 1];
      if (k > best) {
        best = k;
        tied.clear();
      }
      if (k == best && k > 0) tied.push_back(w);
    }
    print_answer(c, best, tied);
  }
}
