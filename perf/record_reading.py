#!/usr/bin/env python3
"""How kombalt-plot's reading grows with the records: files of 10,000 and 100,000 records of a
survey's size (every part and method with its samples, as kombalt writes them), each read by
`kombalt-plot --table` in a process of its own; its time and its most resident memory. The
reading must grow no faster than the records (ten times the records in at most twelve times the
time) and hold 100,000 records in under 500 MB.

Usage: perf/record_reading.py BUILD_DIR
"""
import json
import os
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

MOST_GROWTH = 12.0   # ten times the records in at most this many times the time
MOST_MB = 500        # 100,000 records


def write_records(path, count):
    """`count` records of 25 labels, each part and method with eight samples."""
    from fixtures import record
    lines = [json.dumps(record(f"terminal {k % 25}", 1000 + k % 97, samples=8)) + "\n"
             for k in range(50)]
    with open(path, "w") as f:
        for k in range(count):
            f.write(lines[k % len(lines)])


def read_once(plot, path):
    """Seconds and the most resident megabytes of one `kombalt-plot --table`."""
    code = ("import resource, subprocess, sys, time\n"
            "t = time.monotonic()\n"
            "done = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
            "t = time.monotonic() - t\n"
            "kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss\n"
            "print(done.returncode, t, kb / 1024)\n")
    out = subprocess.run([sys.executable, "-c", code, plot, "--table", path],
                         capture_output=True, text=True, check=True).stdout.split()
    if out[0] != "0":
        sys.exit(f"record_reading: kombalt-plot failed on {path}")
    return float(out[1]), float(out[2])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    plot = os.path.join(sys.argv[1], "tools", "kombalt-plot")
    sys.path[:0] = [os.path.join(sys.argv[1], "tools"), os.path.join(HERE, "..", "tests", "tools")]
    work = tempfile.mkdtemp(prefix="kombalt-records-")
    results = {}
    try:
        for count in (10_000, 100_000):
            path = os.path.join(work, f"{count}.jsonl")
            write_records(path, count)
            size = os.path.getsize(path) / 1e6
            best = min(read_once(plot, path) for _ in range(3))
            results[count] = best
            print(f"{count:>7} records ({size:.0f} MB): {best[0]:.1f} s, {best[1]:.0f} MB",
                  flush=True)
            os.remove(path)
    finally:
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        os.rmdir(work)
    growth = results[100_000][0] / results[10_000][0]
    print(f"ten times the records: {growth:.1f} times the time (at most {MOST_GROWTH:.0f}); "
          f"100,000 records in {results[100_000][1]:.0f} MB (at most {MOST_MB})")
    return 0 if growth <= MOST_GROWTH and results[100_000][1] < MOST_MB else 1


if __name__ == "__main__":
    sys.exit(main())
