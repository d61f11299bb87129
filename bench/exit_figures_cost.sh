#!/bin/bash
# What taking each process's figures as it ends costs an honest program: a C program that handles
# 100,000 signals it sends itself, and one that makes and waits for 5,000 children one after
# another, each graded on ten tiny cases in a namespace and in process groups in turn, A B A B ...,
# RUNS times each (-j 1). Prints, per program, the median of the pairwise ratios (namespace over
# process groups) of the cases' summed wall time and CPU time from the report. Extra options go to
# every grading (GRADE_CASE_TEST_KERNEL=records=off in the environment shows the init's tracing,
# which as root the task exit records replace). Usage, from the repository's root after
# `cmake --workflow --preset release`: bench/exit_figures_cost.sh [RUNS [OPTION...]]
set -euo pipefail
runs=${1:-11}
shift || true
grader=$(cd "${BUILD:-build/release}" && pwd)/grade_case
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir "$work/cases"
for t in $(seq 41 50); do
  echo "$t" >"$work/cases/.$t.in"
  echo "$t" >"$work/cases/.$t.out"
done
cat >"$work/signals.c" <<'C'
#include <signal.h>
#include <stdio.h>
static volatile sig_atomic_t handled;
static void on(int sig) { (void)sig; handled = handled + 1; }
int main(void) {
  signal(SIGUSR1, on);
  for (int k = 0; k < 100000; ++k) raise(SIGUSR1);
  int c;
  while ((c = getchar()) != EOF) putchar(c);
  return handled == 100000 ? 0 : 1;
}
C
cat >"$work/forks.c" <<'C'
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>
int main(void) {
  for (int k = 0; k < 5000; ++k) {
    pid_t kid = fork();
    if (kid < 0) return 1;
    if (kid == 0) _exit(0);
    waitpid(kid, 0, 0);
  }
  int c;
  while ((c = getchar()) != EOF) putchar(c);
  return 0;
}
C
for p in signals forks; do cc -O2 -o "$work/$p" "$work/$p.c"; done

# "WALL CPU": the seconds of wall and CPU time of the ten cases of one grading, from its report.
one_grading() {
  "$grader" --quiet -j 1 --time-limit 30 --report "$work/r.json" --dir "$work/cases" "$@" >/dev/null
  python3 -c 'import json, sys
cases = json.load(open(sys.argv[1]))["solutions"][0]["cases"]
assert all(c["verdict"] == "OK" for c in cases), cases
print(sum(c["wall_seconds"] for c in cases), sum(c["cpu_seconds"] for c in cases))' "$work/r.json"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for p in signals forks; do
  wall=() cpu=()
  for _ in $(seq "$runs"); do
    read -r aw ac < <(one_grading "$@" "$work/$p")
    read -r bw bc < <(one_grading "$@" --no-namespace "$work/$p")
    wall+=("$(awk -v a="$aw" -v b="$bw" 'BEGIN { print a / b }')")
    cpu+=("$(awk -v a="$ac" -v b="$bc" 'BEGIN { print a / b }')")
  done
  echo "$p: namespace over process groups, median of $runs pairs: wall $(printf '%s\n' "${wall[@]}" | median)," \
    "CPU $(printf '%s\n' "${cpu[@]}" | median)"
done
