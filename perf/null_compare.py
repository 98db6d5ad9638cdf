#!/usr/bin/env python3
"""kombalt and the lean stream of the same screens, alternately, in the null terminal (a pty
whose reader throws everything away and answers at once): for every timed part and method the
time (median of the repetitions, then of the rounds), its ratio and its spread over the rounds,
and the CPU a step each program spent (from /proc/PID/schedstat at every stamp; medians of the
rounds, the ratios the medians of each round's own), once for a terminal without left/right
margins and once for one with them. The floor is the lean stream written by the engine itself
as it runs (kombalt_lean_stream --engine): the program's CPU a step with a renderer that cost
nothing.

Usage: perf/null_compare.py BUILD [ROUNDS] [REPEAT]
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile

BUILD, ROUNDS, REPEAT = sys.argv[1], int(sys.argv[2] if len(sys.argv) > 2 else 15), \
    int(sys.argv[3] if len(sys.argv) > 3 else 3)
NULL = os.path.join(BUILD, "perf", "kombalt_null_terminal")
KOMBALT = os.path.join(BUILD, "src", "kombalt")
LEAN = os.path.join(BUILD, "perf", "kombalt_lean_stream")
DATA = os.path.join(BUILD, "src", "KOMBALT.$$$")
PROBE_REQUESTS = 6  # kombalt's probe and its five round trips


def cpu_log(path):
    with open(path) as f:
        return [int(line) for line in f if line.strip()]


def run_kombalt(work, margins):
    out, cpu = os.path.join(work, "k.jsonl"), os.path.join(work, "k.cpu")
    subprocess.run([NULL, *(["--margins"] if margins else []), cpu, "--", KOMBALT, "--batch",
                    "--repeat", str(REPEAT), "--json", out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        record = json.loads(f.readline())
    os.unlink(out)
    stamps = cpu_log(cpu)[PROBE_REQUESTS:]
    figures = {}
    k = 0
    for part, methods in record["parts"].items():
        for m, f in methods.items():
            stamps_here = stamps[k:k + 2 + 2 * REPEAT][2:]  # the warm-up's two left out
            k += 2 + 2 * REPEAT
            cpus = [stamps_here[2 * i + 1] - stamps_here[2 * i] for i in range(REPEAT)]
            figures[(part, m)] = (statistics.median(f["samples_us"]),
                                  statistics.median(cpus) / 1000 / f["writes_per_run"],
                                  f["bytes_per_run"], f["writes_per_run"])
    return figures


def run_lean(work, margins, engine=False):
    """The lean stream, or with `engine` the engine run again writing it (the floor)."""
    out, cpu = os.path.join(work, "l.jsonl"), os.path.join(work, "l.cpu")
    subprocess.run([NULL, *(["--margins"] if margins else []), "--stderr", out, cpu, "--", LEAN,
                    DATA, str(REPEAT), *(["--margins"] if margins else []),
                    *(["--engine"] if engine else [])],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        lines = [json.loads(line) for line in f if line.startswith("{")]
    stamps = cpu_log(cpu)
    per = 2 + 2 * REPEAT if engine else 2 * REPEAT  # the engine's run has a warm-up a part
    figures = {}
    for k, part in enumerate(lines):
        here = stamps[k * per:(k + 1) * per][per - 2 * REPEAT:]
        cpus = [here[2 * i + 1] - here[2 * i] for i in range(REPEAT)]
        name, m = part["part"].split()
        figures[(name, m)] = (statistics.median(part["samples_us"]),
                              statistics.median(cpus) / 1000 / part["steps"], part["bytes"],
                              part["steps"])
    return figures


def table(margins):
    rounds = []
    with tempfile.TemporaryDirectory() as work:
        for _ in range(ROUNDS):
            rounds.append((run_kombalt(work, margins), run_lean(work, margins),
                           run_lean(work, margins, engine=True)))
    print(f"\n{'with' if margins else 'without'} left/right margins, {ROUNDS} rounds of "
          f"{REPEAT} repetitions, alternating:\n")
    print(f"{'part':28} {'kombalt':>10} {'lean':>10} {'ratio':>6} {'spread':>13} "
          f"{'CPU/step':>9} {'lean':>8} {'ratio':>6} {'floor':>8} {'ratio':>6} {'bytes':>9} "
          f"{'lean':>9}")
    for key in rounds[0][0]:
        k_time = [r[0][key][0] for r in rounds]
        l_time = [r[1][key][0] for r in rounds]
        ratios = [a / b for a, b in zip(k_time, l_time)]
        k_cpu = statistics.median(r[0][key][1] for r in rounds)
        l_cpu = statistics.median(r[1][key][1] for r in rounds)
        f_cpu = statistics.median(r[2][key][1] for r in rounds)
        # The CPU ratios round by round: the programs of one round ran seconds apart.
        k_ratio = statistics.median(r[0][key][1] / r[1][key][1] for r in rounds)
        f_ratio = statistics.median(r[2][key][1] / r[1][key][1] for r in rounds)
        name = f"{key[0].replace('_', ' ')} {key[1].upper()}"
        print(f"{name:28} {statistics.median(k_time) / 1000:8.2f}ms "
              f"{statistics.median(l_time) / 1000:8.2f}ms {statistics.median(ratios):6.2f} "
              f"{min(ratios):5.2f} to {max(ratios):4.2f} {k_cpu:7.2f}us {l_cpu:6.2f}us "
              f"{k_ratio:6.2f} {f_cpu:6.2f}us {f_ratio:6.2f} "
              f"{rounds[0][0][key][2]:9,} {rounds[0][1][key][2]:9,}")


if __name__ == "__main__":
    for margins in (False, True):
        table(margins)
