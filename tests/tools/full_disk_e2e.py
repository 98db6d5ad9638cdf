#!/usr/bin/env python3
"""kombalt-survey --from onto a full disk (a 64 KiB tmpfs of the test's own): the failure names
the file that could not be written, status 1, and every file left in --out is whole, the same
as it is on a disk with room; nothing written aside is left.

Usage: full_disk_e2e.py TOOLS_DIR
Exits 77 (skipped) where no tmpfs can be mounted (not root, or in a container that forbids it).
"""
import os
import subprocess
import sys
import tempfile

TOOLS = sys.argv[1]
sys.path[:0] = [TOOLS, os.path.dirname(os.path.abspath(__file__))]
from fixtures import lines, trials_record  # noqa: E402

SURVEY = os.path.join(TOOLS, "kombalt-survey")


def survey(source, out):
    done = subprocess.run([SURVEY, "--from", source, "--out", out], capture_output=True,
                          timeout=120)
    return done.returncode, done.stderr.decode("utf-8", "replace")


def files(folder):
    found = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        small = os.path.join(work, "small")
        os.makedirs(small)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", small],
                          capture_output=True).returncode != 0:
            print("SKIP: no tmpfs can be mounted here")
            return 77
        try:
            # Records that fit the small disk, a report that does not (about 40 KiB of
            # records; the tables and the chart come to more than the 24 KiB left).
            runs = [trials_record(f"terminal {k}", lambda c, k=k: 1000 + 37 * k + c, cycles=6,
                                  watched=True) for k in range(4)]
            source = os.path.join(work, "in.jsonl")
            with open(source, "w") as f:
                f.write(lines(*runs))
            roomy = os.path.join(work, "roomy")
            status, err = survey(source, roomy)
            if status != 0:
                return print(f"FAIL: with room: {status} {err}") or 1
            whole = files(roomy)
            out = os.path.join(small, "out")
            status, err = survey(source, out)
            left = files(out) if os.path.isdir(out) else {}
            if status != 1:
                failures.append(f"status {status}, not 1: {err}")
            if "No space left on device" not in err or out not in err:
                failures.append(f"the message names no file of {out}: {err!r}")
            for name, data in left.items():
                if name not in whole:
                    failures.append(f"{name} left behind")
                elif data != whole[name]:
                    failures.append(f"{name} cut: {len(data)} of {len(whole[name])} bytes")
            if set(left) == set(whole):
                failures.append("every file fitted: the disk was never full")
        finally:
            subprocess.run(["umount", small], capture_output=True)
    for f in failures:
        print("FAIL:", f)
    print("full disk: " + ("failed" if failures else "every file whole or absent, named"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
