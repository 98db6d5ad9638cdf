"""A terminal's record made from what its trials said over the channel, for a terminal whose own
record was lost (it crashed, stopped answering, or was killed at the end): every sample the
survey took stands whatever happened to the terminal after. It holds what kombalt's record holds
of each part and method, computed the program's way (the kept rule, the medians), the host as
this machine is, and says it was made so."""
import datetime
import math
import os
import platform

from . import stats

RESIZED, STOPPED, UNANSWERED, TIMED_BY_WRITE = 1, 2, 4, 8
WORDS = ((RESIZED, "resized"), (STOPPED, "stopped"), (UNANSWERED, "unanswered"),
         (TIMED_BY_WRITE, "timed_by_write"))
WRITER_BUSY = 850  # thousandths: the program's line between the writer's limit and the terminal's


def disturbance_text(bits):
    return ", ".join(word for bit, word in WORDS if bits & bit) or None


def _stamp_kind(bits):
    return 2 if bits & UNANSWERED else 1 if bits & TIMED_BY_WRITE else 0


def kept_marks(disturbed):
    """Each sample's `kept`, by the program's rule: the samples of one way of timing (at the
    terminal's answer where any was), and of those the undisturbed where any was; else the
    reason, in the words of `disturbed`."""
    kinds = [_stamp_kind(d) for d in disturbed]
    kind = min(kinds)
    calm = any(k == kind and not d & (RESIZED | STOPPED) for k, d in zip(kinds, disturbed))
    marks = []
    for k, d in zip(kinds, disturbed):
        out = d & (UNANSWERED | TIMED_BY_WRITE) if k != kind else \
            d & (RESIZED | STOPPED) if calm else 0
        marks.append(True if not out else disturbance_text(out))
    return marks


def part_record(trials):
    """The record of one part and method from its counted trials, each with its facts."""
    samples = [max(1, t.end - t.start) for t in trials]
    disturbed, busy, sent, writes, margins, lines, chars = zip(*(t.facts for t in trials))
    kept = kept_marks(disturbed)
    counted = [s for s, k in zip(samples, kept) if k is True]
    shares = sorted(b for b, k in zip(busy, kept) if k is True and b >= 0)
    median = stats.median(counted)
    share = stats.median(shares) if shares else None
    mean = sum(counted) / len(counted)
    out = {"lines": lines[-1], "repetitions": len(samples), "samples_us": samples,
           "stamps_us": [[t.start, t.end] for t in trials],
           "disturbed": [disturbance_text(d) for d in disturbed], "kept": kept,
           "cycles": [t.cycle for t in trials], "median_us": median, "min_us": min(counted),
           "max_us": max(counted),
           "stddev_us": math.sqrt(sum((s - mean) ** 2 for s in counted) / len(counted)),
           "busy": None if share is None else share / 1000,
           "bound": None if share is None else "writer" if share >= WRITER_BUSY else "terminal",
           "margins": any(margins), "bytes": sum(sent), "bytes_per_run": sum(sent) // len(trials),
           "writes_per_run": sum(writes) // len(trials),
           "lines_per_second": int(stats.rate(lines[-1], median))}
    if chars[-1]:
        out["characters"] = chars[-1]
        out["characters_per_second"] = int(stats.rate(chars[-1], median))
    return out


def whole_cycles(window, whole=None):
    """The window's cycles taken whole: the survey's (`whole`, None for all), and for a window
    left out on the way, those before the cycle it could not finish."""
    if window.dropped is None:
        return whole
    return min(window.dropped - 1, whole if whole is not None else window.dropped)


def from_trials(window, whole=None):
    """The window's record made from its trials (its whole cycles), or None where its kombalt
    said too little for one (an older kombalt, or no counted trial)."""
    whole = whole_cycles(window, whole)
    taken = [t for t in window.trials if t.cycle > 0 and (whole is None or t.cycle <= whole)]
    if not taken or any(t.facts is None for t in taken):
        return None
    parts = {}
    for t in taken:
        parts.setdefault(t.part, {"direct": [], "bios": []})[t.method].append(t)
    hello = window.hello + ["", "", "", ""]
    columns, _, rows = hello[1].partition("x")
    return {"program": "kombalt", "schema": 3, "version": hello[3] if hello[3] != "0" else "",
            "label": window.name,
            "drawing": int(hello[2]) if hello[2].isdigit() else 1,
            "date": datetime.datetime.now().astimezone().isoformat(timespec="seconds"),
            "host": host(), "terminal": {"columns": int(columns or 0), "rows": int(rows or 0)},
            "trials": True, "repeat": None,
            "parts": {p: {m: part_record(ts) if ts else None for m, ts in methods.items()}
                      for p, methods in parts.items()},
            "made_from_trials": True}


def host():
    """This machine as kombalt's record names it: kernel, hardware, CPU model, cores."""
    out = {"kernel": f"{platform.system()} {platform.release()}", "machine": platform.machine(),
           "cpu": None, "cores": os.cpu_count() or 1}
    try:
        with open("/proc/cpuinfo", encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("model name"):
                    out["cpu"] = line.partition(":")[2].strip()
                    break
    except OSError:
        pass
    out["cpus_allowed"] = len(os.sched_getaffinity(0))
    return out
