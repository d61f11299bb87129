// A contestant's solution of the problem by Mo's algorithm, the hunt's benchmark: the queries
// sorted by block of their left end (odd blocks by descending right end), a window moved one
// position at a time, each word's count in it kept, and the words of each count in an ordered
// set, so that the largest count and its words in ascending id order are at hand. Arrays sized
// for the statement's bounds (n, m <= 40000), words of at most 10 letters. O((n + q) sqrt(n) log n).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

const int MAXN = 40005;

int n, m, q;
int a[MAXN];
char word[MAXN][11];
int cnt[MAXN];             // occurrences of each word in the window
std::set<int> with[MAXN];  // the words of each count, by id
int best = 0;              // the largest count in the window

struct Query {
  int l, r, id;
};

void add(int p) {
  int w = a[p];
  if (cnt[w] > 0) with[cnt[w]].erase(w);
  cnt[w]++;
  with[cnt[w]].insert(w);
  if (cnt[w] > best) best = cnt[w];
}

void remove_at(int p) {
  int w = a[p];
  with[cnt[w]].erase(w);
  if (cnt[w] == best && with[cnt[w]].empty()) best--;
  cnt[w]--;
  if (cnt[w] > 0) with[cnt[w]].insert(w);
}

int main() {
  if (scanf("%d %d %d", &n, &m, &q) != 3) return 1;
  for (int i = 1; i <= n; i++)
    if (scanf("%d", &a[i]) != 1) return 1;
  for (int i = 1; i <= m; i++)
    if (scanf("%10s", word[i]) != 1) return 1;
  std::vector<Query> qs(q);
  for (int i = 0; i < q; i++) {
    if (scanf("%d %d", &qs[i].l, &qs[i].r) != 2) return 1;
    qs[i].id = i;
  }
  int block = std::max(1, (int)std::sqrt((double)n));
  std::sort(qs.begin(), qs.end(), [block](const Query& x, const Query& y) {
    if (x.l / block != y.l / block) return x.l / block < y.l / block;
    return (x.l / block) % 2 == 0 ? x.r < y.r : x.r > y.r;
  });
  std::vector<std::string> out(q);
  int L = 1, R = 0;  // the window, empty
  for (const Query& k : qs) {
    while (R < k.r)
      add(++R);
    while (L > k.l)
      add(--L);
    while (R > k.r)
      remove_at(R--);
    while (L < k.l)
      remove_at(L++);
    std::string line = std::to_string(best);
    for (int w : with[best]) {
      line += ' ';
      line += word[w];
    }
    out[k.id] = line;
  }
  for (int i = 0; i < q; i++)
    printf("%s\n", out[i].c_str());
  return 0;
}
