#!/bin/bash
# The memory limit on a loaded machine: LOOPS busy loops (default 90: a load average past 60 on a
# machine of 15 cores) run for the whole measure, and a program that touches memory as fast as it
# can is graded at -j 10 under a 64 MiB limit in a namespace and in process groups, ROUNDS times
# each. Prints the load average before and after, every case's peak, and the largest peak over
# the limit. Usage, from the repository's root after `cmake --workflow --preset test` (the hog is
# the tests' solution): bench/hog_under_load.sh [LOOPS [ROUNDS]]
set -euo pipefail
loops=${1:-90}
rounds=${2:-2}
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
for t in $(seq 41 50); do
  echo "$t" >"$work/.$t.in"
  echo "$t" >"$work/.$t.out"
done
for _ in $(seq "$loops"); do
  sh -c 'while :; do :; done' &
  pids+=($!)
done
sleep 30 # the load average takes its time to rise
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
worst=0
for _ in $(seq "$rounds"); do
  for way in "" --no-namespace; do
    "$grader" --quiet $way -j 10 --memory-limit 64 --dir "$work" --report "$work/r.json" "$solution" hog >/dev/null || true
    line=$(python3 -c 'import json, sys
j = json.load(open(sys.argv[1]))
peaks = [c["peak_bytes"] / 2**20 for c in j["solutions"][0]["cases"]]
assert all(c["verdict"] == "MLE" for c in j["solutions"][0]["cases"])
print(max(peaks) / 64, " ".join("%.0f" % p for p in peaks), j["confinement"]["realtime_polls"])' "$work/r.json")
    read -r ratio peaks <<<"$line"
    echo "${way:-namespace}: peaks (MiB) ${peaks% *}; real-time polls ${line##* }"
    worst=$(awk -v a="$worst" -v b="$ratio" 'BEGIN { print (b > a) ? b : a }')
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "largest peak: $worst x the limit"
