#!/bin/bash
# The README's performance table, measured again: test_case5 against each yardstick of bench/
# (the hand-written solution, the draw-and-write floor, the program without its syncs), the two
# run in turn, A B A B ..., RUNS times each, every run in a new empty folder under the build tree.
# Prints, per comparison, the median wall time of each and the median of the pairwise ratios A/B.
# Usage, from the repository's root after `cmake --workflow --preset bench`: bench/table.sh [RUNS]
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
compare() {
  local what=$1 other=$2 a b
  : >"$scratch/a"
  : >"$scratch/b"
  : >"$scratch/r"
  one_run "$prog" >/dev/null  # warm-up of both
  one_run "$other" >/dev/null
  for _ in $(seq "$runs"); do
    a=$(one_run "$prog")
    b=$(one_run "$other")
    echo "$a" >>"$scratch/a"
    echo "$b" >>"$scratch/b"
    awk -v a="$a" -v b="$b" 'BEGIN { print a / b }' >>"$scratch/r"
  done
  printf '| %s | %.3f s | %.3f s | %.3f |\n' "$what" "$(median <"$scratch/a" | awk '{ print $1 / 1e9 }')" \
    "$(median <"$scratch/b" | awk '{ print $1 / 1e9 }')" "$(median <"$scratch/r")"
}
compare "a run against a hand-written solution of the same job (bench/handmade_main.cpp)" "$yard/handmade"
compare "a run against the floor that only draws and writes the ten inputs (bench/floor_main.cpp)" "$yard/floor"
compare "a run against the same program built without its syncs (test_case5_nosync)" "$yard/test_case5_nosync"
