#!/usr/bin/env python3
"""Puts each fault of tests/mutants.txt into the source, one at a time, rebuilds the test tree
and runs the tests named for it: every one of them must fail. The source is put back after each
fault, also when this script is stopped.

Usage: scripts/check-mutants.py [--build DIR] [--only TEXT] [--file FILE] [--list]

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


def run(command, **kwargs):
    return subprocess.run(command, cwd=ROOT, capture_output=True, text=True, **kwargs)


def main():
    parser = argparse.ArgumentParser(prog=ME)
    parser.add_argument("--build", default="build-test", help="the configured test tree")
    parser.add_argument("--only", default="", help="only faults whose name holds this text")
    parser.add_argument("--list", action="store_true", help="list the faults and stop")
    parser.add_argument("--file", default=os.path.join(ROOT, "tests", "mutants.txt"),
                        help="the faults (default tests/mutants.txt)")
    args = parser.parse_args()
    mutants = read_mutants(args.file)
    mutants = [m for m in mutants if args.only in m["mutant"]]
    if args.list:
        for m in mutants:
            print(f"{m['mutant']}  ({m['file']})")
        return 0
    build = os.path.join(ROOT, args.build)
    if not os.path.isdir(build):
        sys.exit(f"{ME}: {build}: no test tree; run 'make test' first")

    original = {}

    def put_back(*_):
        for path, text in original.items():
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        original.clear()

    signal.signal(signal.SIGTERM, lambda *a: (put_back(), sys.exit(1)))
    # A tree that does not build as it stands would call every fault caught.
    if run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)]).returncode != 0:
        sys.exit(f"{ME}: {build} does not build without any fault; mend that first")
    survived = []
    try:
        for m in mutants:
            path = os.path.join(ROOT, m["file"])
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if text.count(m["from"]) != 1:
                survived.append(f"{m['mutant']}: its line is not in {m['file']} exactly once")
                continue
            original[path] = text
            with open(path, "w", encoding="utf-8") as f:
                f.write(text.replace(m["from"], m["to"]))
            built = run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)])
            if built.returncode != 0:
                verdict = "does not build (caught by the compiler)"
            else:
                tests = run(["ctest", "--test-dir", build, "-R", m["tests"], "-j",
                             str(os.cpu_count() or 2)])
                ran = re.search(r"tests passed, (\d+) tests failed out of (\d+)", tests.stdout)
                if not ran or ran.group(2) == "0":
                    verdict = "no test matches " + m["tests"]
                    survived.append(f"{m['mutant']}: {verdict}")
                elif ran.group(1) == "0":
                    verdict = "SURVIVED"
                    survived.append(f"{m['mutant']}: every test of {m['tests']} passed")
                else:
                    verdict = f"caught ({ran.group(1)} of {ran.group(2)} tests failed)"
            put_back()
            print(f"{m['mutant']}: {verdict}", flush=True)
    finally:
        put_back()
        run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)])
    for s in survived:
        print(f"{ME}: {s}", file=sys.stderr)
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
