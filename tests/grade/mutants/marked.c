/* A fixture of grade_case's tests of --equivalent: reads one byte of an input that the tests keep
   empty, so that some of its mutants survive there, and ends with status 0. */
#include <stdio.h>

int main(void) {
  int c = getchar();
  if (c > 'a') return 1;
  return 0;
}
