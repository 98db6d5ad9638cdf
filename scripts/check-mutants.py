#!/usr/bin/env python3
"""Puts each fault of tests/mutants.txt into the source, one at a time, rebuilds the test tree
and runs the tests named for it: at least one of them must fail. The source is put back after each
fault, also when this script is stopped, and so is every file of the build tree a test changed or
made; a fault whose line is missing counts against the verdict, as one that survives does.

Usage: scripts/check-mutants.py [--build DIR] [--only TEXT] [--file FILE] [--jobs N] [--share K/N]
                               [--list]

A fault is a block of lines in tests/mutants.txt:
    mutant: what the fault is
    file: the source file, from the project's root
    from: one line's text as it stands (it must occur exactly once in the file)
    to: what it becomes
    tests: a CTest regular expression (-R) of the tests that must catch it
Blocks are separated by blank lines; lines starting with # are comments.
"""
import argparse
import os
import re
import signal
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ME = "check-mutants"


def read_mutants(path):
    mutants, block = [], {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line.strip():
                if block:
                    mutants.append(block)
                block = {}
                continue
            key, sep, value = line.partition(": ")
            if not sep or key not in ("mutant", "file", "from", "to", "tests"):
                sys.exit(f"{ME}: {path}:{number}: not 'key: value' with a known key")
            block[key] = value
    if block:
        mutants.append(block)
    for m in mutants:
        missing = {"mutant", "file", "from", "to", "tests"} - m.keys()
        if missing:
            sys.exit(f"{ME}: {m.get('mutant', '?')}: lacks {', '.join(sorted(missing))}")
    return mutants


RUNNING = []  # the build or test run going on: ended with this script, a signal included


def run(command, **kwargs):
    """The command in a process group of its own, its output; ended whole if this script is."""
    p = subprocess.Popen(command, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, start_new_session=True, **kwargs)
    RUNNING.append(p)
    try:
        out, err = p.communicate()
    finally:
        RUNNING.remove(p)
    return subprocess.CompletedProcess(command, p.returncode, out, err)


def end_running():
    for p in RUNNING:
        try:
            os.killpg(p.pid, signal.SIGTERM)
        except OSError:
            pass


# What a build makes again from the source: compared by nothing, since a fault's rebuild and the
# rebuild after it put them back as they were.
BUILT = re.compile(r"(^|/)(CMakeFiles|Testing)(/|$)|\.(o|a|so|d|gcda|gcno)$|^\.ninja_")


def snapshot(build):
    """The build tree's every file a build does not make again (configured copies, test data,
    test lists), with its bytes; and the source tree's untracked files."""
    files = {}
    for folder, dirs, names in os.walk(build):
        for name in names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, build)
            if BUILT.search(rel) or os.path.islink(path) or not os.path.isfile(path):
                continue
            if os.access(path, os.X_OK) and _is_elf(path):
                continue  # a program: built again
            with open(path, "rb") as f:
                files[rel] = f.read()
    return files, untracked()


def _is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def untracked():
    listed = run(["git", "status", "--porcelain", "--untracked-files=all"]).stdout
    return {line[3:] for line in listed.splitlines() if line.startswith("?? ")}


def restore(build, before):
    """Puts the build tree and the source tree back as `before` found them: a file a test
    changed or removed is written back, one it made is removed; what was put back, in words."""
    files, extra = before
    now, now_extra = snapshot(build)
    mended = []
    for rel, data in files.items():
        if now.get(rel) != data:
            path = os.path.join(build, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            mended.append(f"{rel} written back")
    for rel in sorted(set(now) - set(files)):
        os.unlink(os.path.join(build, rel))
        mended.append(f"{rel} removed")
    for rel in sorted(now_extra - extra):
        path = os.path.join(ROOT, rel)
        if os.path.isfile(path) or os.path.islink(path):
            os.unlink(path)
            mended.append(f"{rel} removed from the source tree")
    return mended


def main():
    parser = argparse.ArgumentParser(prog=ME)
    parser.add_argument("--build", default="build-test", help="the configured test tree")
    parser.add_argument("--only", default="", help="only faults whose name holds this text")
    parser.add_argument("--list", action="store_true", help="list the faults and stop")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2,
                        help="parallel jobs of each build and test run (default: every CPU)")
    parser.add_argument("--share", default="", metavar="K/N",
                        help="only the K-th of every N faults (from 1), to spread them over trees")
    parser.add_argument("--file", default=os.path.join(ROOT, "tests", "mutants.txt"),
                        help="the faults (default tests/mutants.txt)")
    args = parser.parse_args()
    mutants = read_mutants(args.file)
    mutants = [m for m in mutants if args.only in m["mutant"]]
    if args.share:
        k, n = (int(v) for v in args.share.split("/"))
        mutants = mutants[k - 1::n]
    if args.list:
        for m in mutants:
            print(f"{m['mutant']}  ({m['file']})")
        return 0
    build = os.path.join(ROOT, args.build)
    if not os.path.isdir(build):
        sys.exit(f"{ME}: {build}: no test tree; run 'make test' first")
    tracked = run(["git", "diff", "HEAD"]).stdout

    original = {}

    def put_back(*_):
        for path, text in original.items():
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        original.clear()

    def stopped(*_):
        end_running()
        put_back()
        sys.exit(1)

    signal.signal(signal.SIGTERM, stopped)
    signal.signal(signal.SIGINT, stopped)
    jobs = str(args.jobs)
    # A tree that does not build as it stands would call every fault caught.
    if run(["cmake", "--build", build, "-j", jobs]).returncode != 0:
        sys.exit(f"{ME}: {build} does not build without any fault; mend that first")
    before = snapshot(build)
    counts = {"caught": 0, "survived": 0, "missing": 0, "unmatched": 0}
    survived, mended = [], []
    try:
        for m in mutants:
            path = os.path.join(ROOT, m["file"])
            try:
                with open(path, encoding="utf-8") as f:
                    text = f.read()
            except OSError:
                text = ""
            if text.count(m["from"]) != 1:
                counts["missing"] += 1
                survived.append(f"{m['mutant']}: its line is not in {m['file']} exactly once")
                print(f"{m['mutant']}: MISSING (its from: line is not in {m['file']} exactly "
                      "once)", flush=True)
                continue
            original[path] = text
            with open(path, "w", encoding="utf-8") as f:
                f.write(text.replace(m["from"], m["to"]))
            built = run(["cmake", "--build", build, "-j", jobs])
            if built.returncode != 0:
                verdict = "does not build (caught by the compiler)"
                counts["caught"] += 1
            else:
                tests = run(["ctest", "--test-dir", build, "-R", m["tests"], "-j", jobs])
                ran = re.search(r"tests passed, (\d+) tests failed out of (\d+)", tests.stdout)
                if not ran or ran.group(2) == "0":
                    verdict = "NO TEST matches " + m["tests"]
                    counts["unmatched"] += 1
                    survived.append(f"{m['mutant']}: {verdict}")
                elif ran.group(1) == "0":
                    verdict = "SURVIVED"
                    counts["survived"] += 1
                    survived.append(f"{m['mutant']}: every test of {m['tests']} passed")
                else:
                    verdict = f"caught ({ran.group(1)} of {ran.group(2)} tests failed)"
                    counts["caught"] += 1
            put_back()
            run(["cmake", "--build", build, "-j", jobs])
            put = restore(build, before)
            if put:
                mended.append(f"{m['mutant']}: {'; '.join(put)}")
            print(f"{m['mutant']}: {verdict}" + (f" (put back: {'; '.join(put)})" if put else ""),
                  flush=True)
    finally:
        put_back()
        run(["cmake", "--build", build, "-j", jobs])
        restore(build, before)
    clean = run(["git", "diff", "HEAD"]).stdout == tracked
    for s in survived:
        print(f"{ME}: {s}", file=sys.stderr)
    print(f"{ME}: {len(mutants)} faults: {counts['caught']} caught, {counts['survived']} "
          f"survived, {counts['missing']} missing, {counts['unmatched']} matched no test; "
          f"{len(mended)} left the build or the tree changed (put back); the tree "
          + ("as it was" if clean else "CHANGED"))
    return 1 if survived or mended or not clean else 0


if __name__ == "__main__":
    sys.exit(main())
