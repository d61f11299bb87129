#!/bin/bash
# The memory limit on a loaded machine, as root and not: LOOPS busy loops (default 90: a load
# average past 60 on a machine of 15 cores) run for the whole measure, and a program that touches
# memory as fast as it can is graded at -j 10 under a 64 MiB limit, ROUNDS times in each row: as
# root and as USER (default nobody), each in a namespace and in process groups. Prints one line a
# row: the load average when it was graded, the largest peak of each round as a multiple of the
# limit, and whether the polls were real-time. Run as root (the rows of USER are graded through
# setpriv); not as root, only your own rows are printed. Usage, from the repository's root after
# `cmake --workflow --preset test` (the hog is the tests' solution):
# bench/hog_table.sh [LOOPS [ROUNDS [USER]]]
set -euo pipefail
loops=${1:-90}
rounds=${2:-2}
user=${3:-nobody}
grader=$(cd "${BUILD:-build/release}" && pwd)/grade_case
solution=$(cd "${SOLUTION_BUILD:-build/test}" && pwd)/tests/grade_solution
work=$(mktemp -d)
chmod 0755 "$work"
pids=()
cleanup() {
  kill "${pids[@]}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A folder of ten cases owned by $1, which grades in it and writes its report there.
cases_for() {
  mkdir -p "$work/$1"
  for t in $(seq 41 50); do
    echo "$t" >"$work/$1/.$t.in"
    echo "$t" >"$work/$1/.$t.out"
  done
  chown -R "$1" "$work/$1"
}

# "RATIO REALTIME": one grading as user $1 with option $2, its largest peak over the limit.
one_grading() {
  local as=$1 way=$2 dir=$work/$1
  local run=()
  [ "$as" != "$(id -un)" ] && run=(setpriv "--reuid=$as" "--regid=$(id -g "$as")" --clear-groups --)
  "${run[@]}" "$grader" --quiet $way -j 10 --memory-limit 64 --dir "$dir" --report "$dir/r.json" "$solution" hog \
    >/dev/null || true
  python3 -c 'import json, sys
j = json.load(open(sys.argv[1]))
cases = j["solutions"][0]["cases"]
assert all(c["verdict"] == "MLE" for c in cases), [c["verdict"] for c in cases]
print("%.2f" % (max(c["peak_bytes"] for c in cases) / 2**20 / 64), j["confinement"]["realtime_polls"])' "$dir/r.json"
}

users=("$(id -un)")
[ "$(id -u)" = 0 ] && users+=("$user")
for u in "${users[@]}"; do cases_for "$u"; done
for _ in $(seq "$loops"); do
  sh -c 'while :; do :; done' &
  pids+=($!)
done
sleep 30 # the load average takes its time to rise
printf '%-10s %-15s %-8s %s\n' user way load "largest peak / limit, per round (real-time polls)"
for u in "${users[@]}"; do
  for way in "" --no-namespace; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    ratios=()
    for _ in $(seq "$rounds"); do
      read -r ratio realtime < <(one_grading "$u" "$way")
      ratios+=("$ratio ($realtime)")
    done
    printf '%-10s %-15s %-8s %s\n' "$u" "${way:-namespace}" "$load" "${ratios[*]}"
  done
done
