#!/bin/bash
# The performance table of docs/development.md, measured again: test_case5 at its default number of threads
# against each yardstick of bench/ (the hand-written solution, the draw-and-write floor, the
# program without its syncs) and against itself on one thread (-j 1), and on one thread against
# the hand-written solution (wall and CPU time), the two run in turn,
# A B A B ..., RUNS times each, every run in a new empty folder under the build tree. Prints, per
# comparison, the median wall time (or CPU time, user + system) of each and the median of the
# pairwise ratios A/B; then the peak resident memory at 1, 2, 5 and 10 threads (the largest of five
# runs each). Usage, from the repository's root after `cmake --workflow --preset bench`:
# bench/table.sh [RUNS]
set -euo pipefail
runs=${1:-21}
build=$(cd "${BUILD:-build/bench}" && pwd)
prog=$build/test_case5
yard=$build/bench
sums=$(pwd)/tests/data/output-lf.sha256
scratch=$(mktemp -d "$build/table-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Nanoseconds of wall time of one run of "$@" in a new empty folder.
one_run() {
  local dir start end
  dir=$(mktemp -d "$scratch/run-XXXXXX")
  start=$(date +%s%N)
  (cd "$dir" && "$@" >/dev/null)
  end=$(date +%s%N)
  rm -rf "$dir"
  echo $((end - start))
}

# Nanoseconds of CPU time (user + system) of one run of "$@" in a new empty folder, to the
# microsecond as wait4 gives it (/usr/bin/time rounds to 10 ms, a twentieth of a one-thread run).
one_cpu() {
  local dir
  dir=$(mktemp -d "$scratch/run-XXXXXX")
  (cd "$dir" && python3 -c '
import os, sys
pid = os.fork()
if pid == 0:
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    os.execvp(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
if status != 0:
    sys.exit("exit status %d of %s" % (status, " ".join(sys.argv[1:])))
print(round((usage.ru_utime + usage.ru_stime) * 1e9))' "$@")
  rm -rf "$dir"
}

# KiB of peak resident memory of one run of "$@" in a new empty folder.
one_peak() {
  local dir
  dir=$(mktemp -d "$scratch/run-XXXXXX")
  (cd "$dir" && /usr/bin/time -f '%M' -o "$scratch/peak" "$@" >/dev/null)
  rm -rf "$dir"
  cat "$scratch/peak"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The yardsticks that make the same files must make exactly the reference files.
for p in "$prog" "$yard/handmade" "$yard/test_case5_nosync"; do
  dir=$(mktemp -d "$scratch/check-XXXXXX")
  (cd "$dir" && "$p" && sha256sum --quiet -c "$sums") || { echo "$p does not make the reference files"; exit 1; }
done

echo "| comparison | test_case5 (median) | the other (median) | ratio (median of $runs pairs) |"
echo "|---|---|---|---|"
# compare WHAT HOW A B: A and B are commands (words split at spaces), HOW is one_run or one_cpu.
compare() {
  local what=$1 how=$2 a b
  : >"$scratch/a"
  : >"$scratch/b"
  : >"$scratch/r"
  $how $3 >/dev/null  # warm-up of both
  $how $4 >/dev/null
  for _ in $(seq "$runs"); do
    a=$($how $3)
    b=$($how $4)
    echo "$a" >>"$scratch/a"
    echo "$b" >>"$scratch/b"
    awk -v a="$a" -v b="$b" 'BEGIN { print a / b }' >>"$scratch/r"
  done
  printf '| %s | %.3f s | %.3f s | %.3f |\n' "$what" "$(median <"$scratch/a" | awk '{ print $1 / 1e9 }')" \
    "$(median <"$scratch/b" | awk '{ print $1 / 1e9 }')" "$(median <"$scratch/r")"
}
jobs=$(nproc --all)  # the hardware threads, as the program counts them
jobs=$((jobs > 10 ? 10 : jobs))
compare "a run ($jobs threads, the default here) against a hand-written solution of the same job on one thread (bench/handmade_main.cpp)" one_run "$prog" "$yard/handmade"
compare "a run ($jobs threads) against the floor that only draws and writes the ten inputs (bench/floor_main.cpp)" one_run "$prog" "$yard/floor"
compare "a run ($jobs threads) against the same program built without its syncs (test_case5_nosync)" one_run "$prog" "$yard/test_case5_nosync"
compare "a run on one thread (-j 1) against the hand-written solution" one_run "$prog -j 1" "$yard/handmade"
compare "CPU time (user + system) of a run on one thread (-j 1) against the hand-written solution" one_cpu "$prog -j 1" "$yard/handmade"
compare "a run ($jobs threads) against one on one thread (-j 1), wall time" one_run "$prog" "$prog -j 1"
compare "CPU time (user + system) of a run ($jobs threads) against one on one thread (-j 1)" one_cpu "$prog" "$prog -j 1"
echo
echo "Peak resident memory (largest of 5 runs), $(nproc --all) hardware threads:"
for j in 1 2 5 10; do
  peak=0
  for _ in 1 2 3 4 5; do
    k=$(one_peak "$prog" -j $j)
    peak=$((k > peak ? k : peak))
  done
  echo "  -j $j: $peak KiB"
done
