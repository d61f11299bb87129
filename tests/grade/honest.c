/* An honest C solution for grade_case's tests, written as C programs commonly are: stdio, malloc
 * and qsort, a worker thread, the clock, a child process through popen, and an answer that copies
 * the input (the tests' tiny cases are answered by their own input). Any call the confinement
 * refuses that such a program needs makes it fail (exit status 3). With the argument own-peak it
 * only prints its own peak as it ends (VmHWM, in KiB) on standard error and exits 1 at once: a
 * program that small shows what of a peak is not its own. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int cmp(const void* a, const void* b) {
  return *(const int*)a - *(const int*)b;
}

static void* work(void* arg) {
  int* v = arg;
  qsort(v, 1000, sizeof *v, cmp);
  return NULL;
}

static int own_peak(void) {
  char line[256];
  long kib = -1;
  FILE* f = fopen("/proc/self/status", "r");
  if (f == NULL) return 2;
  while (fgets(line, sizeof line, f) != NULL)
    if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  fclose(f);
  fprintf(stderr, "%ld\n", kib);
  _exit(1); /* nothing more is touched */
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "own-peak") == 0) return own_peak();
  int* v = malloc(1000 * sizeof *v);
  if (v == NULL) return 3;
  for (int k = 0; k < 1000; ++k)
    v[k] = (k * 7919) % 1000;
  pthread_t t;
  if (pthread_create(&t, NULL, work, v) != 0 || pthread_join(t, NULL) != 0) return 3;
  struct timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0 || v[0] != 0 || v[999] != 999) return 3;
  FILE* child = popen("echo child", "r");
  char line[4096];
  if (child == NULL || fgets(line, sizeof line, child) == NULL || strcmp(line, "child\n") != 0) return 3;
  if (pclose(child) != 0 || isatty(0)) return 3;
  while (fgets(line, sizeof line, stdin) != NULL)
    fputs(line, stdout);
  free(v);
  return fflush(stdout) == 0 ? 0 : 3;
}
