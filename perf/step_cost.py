#!/usr/bin/env python3
"""The program's instructions a step for every timed part and method, by callgrind (steady
whatever else the machine does): kombalt_step_cost under valgrind, its counts dumped at every
stamp, the timed repetitions' counts over their steps; for a terminal without left/right
margins, one with them, and the emulated PC and the program alone on a display that does
nothing (the floor no renderer can go below).

Usage: perf/step_cost.py BUILD
"""
import glob
import os
import re
import statistics
import subprocess
import sys
import tempfile

BUILD = sys.argv[1]
PROGRAM = os.path.join(BUILD, "perf", "kombalt_step_cost")
DATA = os.path.join(BUILD, "src", "KOMBALT.$$$")
REPEAT = 3


def costs(mode):
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "cg.out")
        done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                               PROGRAM, DATA, *([mode] if mode else [])],
                              capture_output=True, text=True, check=True)
        dumps = {}
        for path in glob.glob(out + ".*"):
            with open(path) as f:
                text = f.read()
            stamp = re.search(r"^desc: Trigger: Client Request: stamp (\d+)", text, re.M)
            total = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
            if stamp and total:
                dumps[int(stamp.group(1))] = int(total.group(1))
    lines = [line.split() for line in done.stdout.splitlines()]
    writes = {int(w[1]): int(w[2]) for w in lines if w[0] == "stamp"}
    parts = [(w[1], w[2]) for w in lines if w[0] == "part"]
    per = 2 + 2 * REPEAT  # a part and method: the warm-up's two stamps, each repetition's two
    result = {}
    for k, key in enumerate(parts):
        first = k * per
        starts = [first + 2 + 2 * i + 1 for i in range(REPEAT)]  # each repetition's start stamp
        result[key] = statistics.median(dumps[s + 1] / (writes[s + 1] - writes[s])
                                        for s in starts)
    return result


if __name__ == "__main__":
    for mode, title in ((None, "without left/right margins"), ("--margins", "with left/right margins"),
                        ("--engine", "the emulated PC and the program alone, nothing drawn")):
        print(f"\ninstructions a step, {title}:\n")
        for (part, method), v in costs(mode).items():
            print(f"{part.replace('_', ' ') + ' ' + method.upper():28} {v:10,.0f}")
