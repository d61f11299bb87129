#!/bin/bash
# What confinement costs a grading: grade_case on ten tiny cases with `cat` as the solution, run
# confined and with --no-confine in turn, A B A B ..., RUNS times each, in the given way of running
# (the options after RUNS: none for namespaces, --no-namespace for process groups). Prints the
# median wall time of each, the median of the pairwise ratios and the median pairwise difference
# per case. Usage, from the repository's root after `cmake --workflow --preset release`:
# bench/confine_cost.sh [RUNS [OPTION...]]
set -euo pipefail
runs=${1:-21}
shift || true
grader=$(cd "${BUILD:-build/release}" && pwd)/grade_case
cases=$(mktemp -d)
trap 'rm -rf "$cases"' EXIT
for t in $(seq 41 50); do
  echo "$t" >"$cases/.$t.in"
  echo "$t" >"$cases/.$t.out"
done

# Nanoseconds of wall time of one grading with the options given.
one_grading() {
  local start end
  start=$(date +%s%N)
  "$grader" "$@" --dir "$cases" /bin/cat >/dev/null
  end=$(date +%s%N)
  echo $((end - start))
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

a=() b=()
for _ in $(seq "$runs"); do
  a+=("$(one_grading "$@")")
  b+=("$(one_grading "$@" --no-confine)")
done
ratios=$(for i in "${!a[@]}"; do echo "${a[$i]} ${b[$i]}" | awk '{ print $1 / $2 }'; done | median)
diffs=$(for i in "${!a[@]}"; do echo $(((a[i] - b[i]) / 10)); done | median)
echo "confined $(printf '%s\n' "${a[@]}" | median | awk '{ printf "%.1f ms", $1 / 1e6 }')," \
  "unconfined $(printf '%s\n' "${b[@]}" | median | awk '{ printf "%.1f ms", $1 / 1e6 }')," \
  "ratio $(printf '%.3f' "$ratios") (median of $runs pairs)," \
  "$(echo "$diffs" | awk '{ printf "%.2f ms", $1 / 1e6 }') more per case"
