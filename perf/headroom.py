#!/usr/bin/env python3
"""The program's own share of the fastest terminal's time, per part and method: the renderer's
time into a null sink (kombalt_whole_run, the engine and renderer with nothing to wait for) over
urxvt's time for the lean stream of the same part (kombalt_lean_stream in urxvt under Xvfb, the
least bytes of the part's screens with no program work between the steps), alternated round by
round, medians of the rounds. Beside it the engine alone (kombalt_whole_run's display that
draws nothing): a part whose engine alone takes more than a twentieth of urxvt's time cannot
come within it whatever the renderer.

Each round also runs kombalt itself in urxvt, whose record says what bounded each part: where
it was the writer (kombalt busy 85 % of the time or more), urxvt's time is the pty's pace, not
urxvt's, and the share is taken of what bounds the part instead: the lean stream's time in the
null terminal (a pty read at once), the writer's own limit.

Usage: perf/headroom.py BUILD [ROUNDS]   (needs Xvfb and urxvt)
"""
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

BUILD, ROUNDS = sys.argv[1], int(sys.argv[2] if len(sys.argv) > 2 else 15)
WHOLE = os.path.join(BUILD, "perf", "kombalt_whole_run")
LEAN = os.path.join(BUILD, "perf", "kombalt_lean_stream")
DATA = os.path.join(BUILD, "src", "KOMBALT.$$$")
KOMBALT = os.path.join(BUILD, "src", "kombalt")
NULL = os.path.join(BUILD, "perf", "kombalt_null_terminal")
PARTS = {"paging": "paging", "full-screen scroll": "full_scroll",
         "stacked scroll": "stacked_scroll", "side-by-side scroll": "side_by_side_scroll"}
LINE = re.compile(r"^\s*(?:[a-z, ]+?\s{2,})?(paging|full-screen scroll|stacked scroll|"
                  r"side-by-side scroll)\s+DIRECT\s+([\d.]+) µs\s+BIOS\s+([\d.]+) µs")


def medians(table):
    """Each part's median from one of kombalt_whole_run's tables, in µs."""
    figures = {}
    for line in table.splitlines():
        m = LINE.match(line)
        if m:
            figures[(PARTS[m.group(1)], "direct")] = float(m.group(2))
            figures[(PARTS[m.group(1)], "bios")] = float(m.group(3))
    return figures


def null_sink():
    """Each part's median with nothing drawn and with the renderer into the null sink, in µs."""
    out = subprocess.run([WHOLE, DATA], capture_output=True, text=True, check=True).stdout
    nothing, renderer = out.index("nothing drawn"), out.index("renderer, null sink")
    return medians(out[nothing:renderer]), medians(out[renderer:])


def urxvt(work, display):
    out = os.path.join(work, "lean.jsonl")
    env = dict(os.environ, DISPLAY=display)
    script = 'exec "$0" "$1" 3 2> "$2"'
    subprocess.run(["urxvt", "-geometry", "80x25", "-fn", "xft:VL Gothic:size=12", "-e", "sh",
                    "-c", script, LEAN, DATA, out], env=env, check=True, timeout=600)
    with open(out) as f:
        lines = [json.loads(line) for line in f if line.startswith("{")]
    return {tuple(r["part"].split()): statistics.median(r["samples_us"]) for r in lines}


def bounds(work, display):
    """What bounded each part of kombalt in urxvt: (bound, busy) by (part, method)."""
    out = os.path.join(work, "kombalt.jsonl")
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["urxvt", "-geometry", "80x25", "-fn", "xft:VL Gothic:size=12", "-e", KOMBALT,
                    "--batch", "--repeat", "3", "--json", out], env=env, check=True,
                   timeout=600)
    with open(out) as f:
        record = json.loads(f.readlines()[-1])
    os.unlink(out)
    return {(p, m): (f["bound"], f["busy"]) for p, ms in record["parts"].items()
            for m, f in ms.items()}


def null_lean(work):
    """The lean stream's time in the null terminal: the pty's pace with a reader of no time."""
    out, cpu = os.path.join(work, "null.jsonl"), os.path.join(work, "null.cpu")
    subprocess.run([NULL, "--stderr", out, cpu, "--", LEAN, DATA, "3"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        lines = [json.loads(line) for line in f if line.startswith("{")]
    return {tuple(r["part"].split()): statistics.median(r["samples_us"]) for r in lines}


def main():
    with tempfile.TemporaryDirectory() as work:
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1200x24",
                                 "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        display = ":" + os.read(r, 16).decode().strip()
        try:
            rounds = [(null_sink(), urxvt(work, display), bounds(work, display),
                       null_lean(work)) for _ in range(ROUNDS)]
        finally:
            xvfb.terminate()
            xvfb.wait()
    print(f"\n{ROUNDS} rounds, alternating; medians of the rounds:\n")
    print(f"{'part':28} {'bound in urxvt':>16} {'null sink':>10} {'bound by':>11} {'share':>7} "
          f"{'engine':>9} {'share':>7}")
    for key in rounds[0][1]:
        engine = statistics.median(x[0][0][key] for x in rounds)
        sink = statistics.median(x[0][1][key] for x in rounds)
        busy = statistics.median(x[2][key][1] for x in rounds)
        writer = sum(x[2][key][0] == "writer" for x in rounds) * 2 > len(rounds)
        # What bounds the part: urxvt's time, or where the writer bound it, the pty's pace.
        term = statistics.median((x[3] if writer else x[1])[key] for x in rounds)
        name = f"{key[0].replace('_', ' ')} {key[1].upper()}"
        bound = f"{'writer' if writer else 'urxvt'} ({busy:.2f})"
        print(f"{name:28} {bound:>16} {sink / 1000:8.2f}ms {term / 1000:9.2f}ms "
              f"{100 * sink / term:6.1f}% {engine / 1000:7.2f}ms {100 * engine / term:6.1f}%")


if __name__ == "__main__":
    main()
