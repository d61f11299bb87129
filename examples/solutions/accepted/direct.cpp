// Accepted: a direct count per query. Counts the words of the range in a table, keeps the largest
// count, then collects the words that reach it and sorts them by id. O(range length) per query.
#include <algorithm>

#include "../case_input.h"

int main() {
  const CaseInput c = read_case();
  std::vector<int> count(static_cast<std::size_t>(c.m) + 1, 0);
  std::vector<int> tied;
  for (const auto& [l, r] : c.queries) {
    int best = 0;
    for (int p = l; p <= r; ++p)
      best = std::max(best, ++count[static_cast<std::size_t>(c.a[static_cast<std::size_t>(p)])]);
    tied.clear();
    for (int p = l; p <= r; ++p) {
      int& k = count[static_cast<std::size_t>(c.a[static_cast<std::size_t>(p)])];
      if (k == best) tied.push_back(c.a[static_cast<std::size_t>(p)]);
      k = 0;  // each word is taken once, and the table is clean for the next query
    }
    std::sort(tied.begin(), tied.end());
    print_answer(c, best, tied);
  }
}
