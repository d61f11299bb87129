#!/bin/bash
# The grader held to one CPU on a busy machine: LOOPS busy loops (default: twice the CPUs, and one
# more held to CPU 0, the grader's), then ROUNDS gradings of a program that touches 40 MiB of its
# 64 MiB limit (past half: the polls go real-time where they may) and burns 0.3 s of CPU time, on
# ten cases at -j 1 and at -j 4, in a namespace and in process groups, the grader and its runs
# under `taskset -c 0`. For each grading: its verdicts (every one must be OK), its wall time
# against the wall bound of the cases, and the grader's own CPU time (its process: the polls, the
# comparing thread, the builds' bookkeeping; read from /proc every 10 ms while it runs) per
# second that a case was running, and the same with the namespaces' init processes (all the
# grading's CPU time but the solutions' own). Usage, from the repository's root after
# `cmake --workflow --preset test` (the program is the tests' solution):
#   bench/one_cpu.sh [LOOPS [ROUNDS]]
set -euo pipefail
loops=${1:-$(($(nproc) * 2))}
rounds=${2:-3}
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
mkdir "$work/cases"
for t in $(seq 41 50); do
  echo "$t" >"$work/cases/.$t.in"
  echo "$t" >"$work/cases/.$t.out"
done
for _ in $(seq "$loops"); do
  sh -c 'while :; do :; done' &
  pids+=($!)
done
taskset -c 0 sh -c 'while :; do :; done' &
pids+=($!)
sleep 10
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$grader" "$solution" "$work" "$rounds" <<'EOF'
import json, os, resource, subprocess, sys, time

grader, solution, work, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
tick = os.sysconf("SC_CLK_TCK")


def own_cpu(pid):  # seconds of the process's own threads (not its children)
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


for jobs in (1, 4):
    for way in ([], ["--no-namespace"]):
        for r in range(rounds):
            report = f"{work}/r.json"
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.monotonic()
            p = subprocess.Popen(["taskset", "-c", "0", grader, "--quiet", *way, "-j", str(jobs), "--time-limit", "2",
                                  "--memory-limit", "64", "--dir", f"{work}/cases", "--report", report, solution,
                                  "modest-burn", "0.3"], stdout=subprocess.DEVNULL)
            own = 0.0
            while p.poll() is None:
                try:  # taskset execs the grader in its own process
                    own = own_cpu(p.pid)
                except (FileNotFoundError, ProcessLookupError):
                    pass
                time.sleep(0.01)
            wall = time.monotonic() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            total = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            j = json.load(open(report))
            cases = j["solutions"][0]["cases"]
            verdicts = sorted({c["verdict"] for c in cases})
            running = sum(c["wall_seconds"] for c in cases)
            solutions = sum(c["cpu_seconds"] for c in cases)
            bound = j["limits"]["wall_seconds"]
            slowest = max(c["wall_seconds"] for c in cases)
            print(f"-j {jobs} {'groups' if way else 'namespace'} round {r + 1}: verdicts {','.join(verdicts)}; "
                  f"wall {wall:.2f} s, slowest case {slowest:.2f} s = {slowest / bound:.2f} of its wall bound "
                  f"{bound:g} s; real-time polls {j['confinement']['realtime_polls']}; grader's own CPU "
                  f"{own:.3f} s = {own / running:.3f} per second of a running case; with the inits "
                  f"{total - solutions:.3f} s = {(total - solutions) / running:.3f}")
EOF
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
