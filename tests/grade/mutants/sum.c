/* A fixture of grade_case's tests of --mutants: sums the whole numbers of its input and prints
   the sum and how many there were, or "none" for an input without numbers. */
#include <stdio.h>

int main(void) {
  double sum = 0;
  int count = 0, spare = 0;
  for (long x; scanf("%ld", &x) > 0;) {
    sum += x;
    count++;
    spare++;
  }
  if (count < 1) {
    printf("none\n");
    return 0;
  }
  printf("%.0f %d\n", sum, count);
  return 0;
}
