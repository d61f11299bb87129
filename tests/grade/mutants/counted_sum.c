/* A fixture of grade_case's tests of why survivors live: reads a count n and n numbers and prints
   their sum. Its check of the count runs on no valid case; it zeroes its table before reading,
   and a loop that zeroes one past the end writes inside the block malloc rounds a small table up
   to, which changes no answer: only a sanitizer build tells it. */
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  int n;
  if (scanf("%d", &n) != 1) {
    fprintf(stderr, "no count\n");
    return 3;
  }
  int* v = malloc(n * sizeof(int));
  for (int i = 0; i < n; i++)
    v[i] = 0;
  long sum = 0;
  for (int i = 0; i < n && scanf("%d", &v[i]) == 1; i++)
    sum += v[i];
  printf("%ld\n", sum);
  free(v);
  return 0;
}
