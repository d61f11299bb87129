#!/usr/bin/env python3
"""Every kill a hunt's report claims for a case it wrote, graded again apart: the mutant's text
made from the source and the record (line, column, before, after), built by the report's own
compile command (with the sanitizer's flags where the kill was the sanitizer build's), graded by a
separate grade_case --dir on a folder that holds that case alone, under the mutants' time limit.
A claim holds when that grading is not OK on the case with the verdict claimed. Prints a line per
claim and the count; exits 1 when one does not hold.

Usage: regrade.py GRADE_CASE SOURCE REPORT WRITTEN_DIR WORK_DIR
"""
import json
import os
import shutil
import subprocess
import sys

SANITIZE = ["-fsanitize=address,undefined", "-fno-sanitize-recover=all", "-g"]


def mutant_text(text, r):
    lines = text.split("\n")
    line = lines[r["line"] - 1].encode()
    at = r["column"] - 1  # a byte column
    before, after = r["before"].encode(), r["after"].encode()
    assert line[at:at + len(before)] == before, (r["id"], line, before)
    lines[r["line"] - 1] = (line[:at] + after + line[at + len(before):]).decode()
    return "\n".join(lines)


def build(command, source, text, exe, sanitizer):
    folder = os.path.dirname(exe)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, os.path.basename(source))
    with open(path, "w") as f:
        f.write(text)
    argv = [w for w in command]
    argv = [path if os.path.basename(w) == os.path.basename(source) else w for w in argv]
    if "-o" in argv:
        argv[argv.index("-o") + 1] = exe
    else:
        argv += ["-o", exe]
    if sanitizer:
        argv[1:1] = SANITIZE
    subprocess.run(argv, check=True, cwd=folder)


def main():
    grade, source, report, written, work = sys.argv[1:6]
    j = json.load(open(report))["mutants"]
    text = open(source).read()
    records = {r["id"]: r for r in j["records"]}
    limit = j["time_limit_seconds"]
    held = failed = 0
    for c in j["hunt"]["cases"]:
        if c["case"] is None:
            continue
        number = c["case"].lstrip(".")
        alone = os.path.join(work, "case" + number)
        os.makedirs(alone, exist_ok=True)
        for end in (".in", ".out"):
            shutil.copy(os.path.join(written, "." + number + end), alone)
        for k in c["kills"]:
            exe = os.path.join(work, "m%d%s" % (k["id"], "-asan" if k["sanitizer"] else ""), "mutant")
            if not os.path.exists(exe):
                build(j["compile"], source, mutant_text(text, records[k["id"]]), exe, k["sanitizer"])
            out = os.path.join(work, "r-%s-%d.json" % (number, k["id"]))
            subprocess.run([grade, "--quiet", "--dir", alone, "--time-limit", str(limit), "--env",
                            "ASAN_OPTIONS=detect_leaks=0", "--report", out, "--", exe],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            got = json.load(open(out))["solutions"][0]["cases"][0]["verdict"]
            ok = got == k["verdict"]
            held += ok
            failed += not ok
            print("%s kills mutant %d (%s%s): graded alone %s%s" % (
                c["case"], k["id"], "sanitizer build, " if k["sanitizer"] else "", k["verdict"], got,
                "" if ok else "  NOT REPRODUCED"))
    print("claimed kills reproduced: %d of %d" % (held, held + failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
