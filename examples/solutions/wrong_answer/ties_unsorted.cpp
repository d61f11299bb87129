// Wrong answer: the direct count, but the tied words come in the order they first appear in the
// range instead of by word id. Right whenever one word alone has the largest count.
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
      k = 0;
    }
    print_answer(c, best, tied);
  }
}
