#!/bin/bash
# The hunt on a contestant's solution by Mo's algorithm (bench/hunt/mo.cpp, or SOURCE), at -j JOBS
# (default 15), on the cases of CASES (default build/release/cases). Two measures, both printed:
#   speed:  --hunt-seconds SECONDS (default 60) over a plan of 100000 inputs: the inputs tried, the
#           inputs each survivor ran on (those that reach its line: least, median, mean), the
#           hunt's wall time;
#   repeat: --hunt-inputs N (default 400) twice, the second beside a full test suite
#           (`cmake --preset test` built and run in a folder of its own); the score, the survivors
#           and the written cases compared byte for byte; every kill claimed for a written case
#           graded again by a separate `grade_case --dir` on a folder of that case alone, the
#           mutant built by the report's own command (with the sanitizer's flags where the kill
#           was its sanitizer build's); `verify_case --all` on the written folder.
# Exits 1 when the two hunts differ or a claimed kill does not reproduce. Usage, from the
# repository's root after `cmake --workflow --preset generate`:
#   bench/hunt_repeat.sh [speed|repeat|both]     (KEEP=1 keeps the reports and cases, and says where)
set -euo pipefail
what=${1:-both}
build=$(cd "${BUILD:-build/release}" && pwd)
cases=$(cd "${CASES:-$build/cases}" && pwd)
source=$(cd "$(dirname "${SOURCE:-bench/hunt/mo.cpp}")" && pwd)/$(basename "${SOURCE:-bench/hunt/mo.cpp}")
jobs=${JOBS:-15}
seconds=${SECONDS_BUDGET:-60}
inputs=${INPUTS:-400}
root=$(pwd)
work=$(mktemp -d)
chmod 0755 "$work"
suite_pid=
cleanup() {
  [ -n "$suite_pid" ] && kill -- -"$suite_pid" 2>/dev/null || true
  if [ -n "${KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# hunt NAME OPTION...: the hunt into $work/NAME, its report $work/NAME.json, its lines NAME.out.
hunt() {
  local name=$1
  shift
  "$build/grade_case" --mutants "$source" --dir "$cases" -j "$jobs" --hunt "$@" \
    --report "$work/$name.json" >"$work/$name.out" 2>"$work/$name.err" || true
}

figures() {
  python3 - "$1" <<'PY'
import json, statistics, sys
j = json.load(open(sys.argv[1]))["mutants"]
h = j["hunt"]
n = [r["inputs"] for r in h["reaching_inputs"]]
print("score %d of %d; hunt: %d of %d inputs in %.1f s for %d survivors%s" % (
    j["score"]["killed"], j["score"]["scored"], h["inputs"], h["planned_inputs"], h["seconds"],
    len(h["hunted"]), " (cut short)" if h["cut_short"] else ""))
if n:
    print("inputs run per survivor: least %d, median %d, mean %.0f; reach %s; sanitizer builds %s" % (
        min(n), statistics.median(n), statistics.mean(n),
        "measured" if h["reach_measured"] else "not measured", "run" if h["sanitized"] else "not run"))
print("killed by the hunt: %d; likely equivalent: %d; not killed, too few inputs: %d" % (
    len({k["id"] for c in h["cases"] for k in c["kills"]}), len(h["likely_equivalent"]),
    len(h["not_killed"]) - len(h["likely_equivalent"])))
PY
}

if [ "$what" != repeat ]; then
  echo "== speed: --hunt-seconds $seconds, -j $jobs, load $(cut -d' ' -f1 /proc/loadavg)"
  start=$(date +%s.%N)
  hunt speed --hunt-inputs 100000 --hunt-seconds "$seconds"
  end=$(date +%s.%N)
  figures "$work/speed.json"
  echo "the whole grading: $(python3 -c "print('%.0f' % ($end - $start))") s"
fi

[ "$what" = speed ] && exit 0

echo "== repeat: --hunt-inputs $inputs twice, the second beside the test suite"
hunt quiet --hunt-inputs "$inputs" --hunt-into "$work/quiet"
cmake --preset test -B "$work/suite" >/dev/null
setsid bash -c "cmake --build '$work/suite' -j 8 >/dev/null 2>&1 && ctest --test-dir '$work/suite' -j 8 >/dev/null 2>&1" &
suite_pid=$!
sleep 20 # the suite's builds under way
echo "load beside the suite: $(cut -d' ' -f1 /proc/loadavg)"
hunt busy --hunt-inputs "$inputs" --hunt-into "$work/busy"
echo "load after: $(cut -d' ' -f1 /proc/loadavg)"
kill -- -"$suite_pid" 2>/dev/null || true
suite_pid=
figures "$work/quiet.json"
status=0
python3 - "$work/quiet.json" "$work/busy.json" <<'PY' || status=1
import json, sys
a, b = (json.load(open(p))["mutants"] for p in sys.argv[1:3])
def same(what, x, y):
    print("%s: %s" % (what, "the same" if x == y else "DIFFERENT"))
    return x == y
ok = same("score", a["score"], b["score"])
ok &= same("survivors", [r["id"] for r in a["records"] if r["status"] == "survived"],
           [r["id"] for r in b["records"] if r["status"] == "survived"])
keep = lambda h: [(c["name"], c["index"], [(k["id"], k["verdict"], k["sanitizer"]) for k in c["kills"]])
                  for c in h["cases"]]
ok &= same("the hunt's kills", keep(a["hunt"]), keep(b["hunt"]))
ok &= same("inputs tried", a["hunt"]["inputs"], b["hunt"]["inputs"])
sys.exit(0 if ok else 1)
PY
if diff -r "$work/quiet" "$work/busy" >/dev/null; then
  echo "written cases: byte for byte the same ($(ls -A "$work/quiet" | wc -l) files)"
else
  echo "written cases: DIFFERENT"
  status=1
fi
echo "verify_case --all: $("$build/verify_case" --all "$work/quiet" 2>&1 | tail -1)"
"$build/verify_case" --all "$work/quiet" >/dev/null 2>&1 || status=1
python3 "$root/bench/hunt/regrade.py" "$build/grade_case" "$source" "$work/quiet.json" "$work/quiet" "$work/regrade" ||
  status=1
exit "$status"
