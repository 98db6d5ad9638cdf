"""Fixed records for the tools' tests: a run is built from the rates its parts should show."""
import copy
import json

from kombalt_tools import stats

PARTS = {"paging": ("characters", 462900), "full_scroll": ("lines", 465),
         "stacked_scroll": ("lines", 1960), "side_by_side_scroll": ("lines", 1864)}


def figures(unit, count, samples_us, disturbed=None):
    f = {"lines": count if unit == "lines" else count // 30, "bytes": 1000, "bytes_per_run": 1000,
         "writes_per_run": 10}
    if unit == "characters":
        f["characters"] = count
    return set_samples(f, samples_us, disturbed)


def set_samples(f, samples_us, disturbed=None, kept=None):
    """The part's samples, what disturbed them and which count (by default the undisturbed,
    else all), and every figure they give."""
    disturbed = disturbed or [None] * len(samples_us)
    if kept is None:
        kept = [d is None for d in disturbed]
        kept = kept if any(kept) else [True] * len(kept)
    marks = [True if k is True else (k or d or "resized") for k, d in zip(kept, disturbed)]
    counted = [s for s, k in zip(samples_us, marks) if k is True]
    median = stats.median(counted)
    f.update({"repetitions": len(samples_us), "samples_us": list(samples_us),
              "disturbed": list(disturbed), "kept": marks, "median_us": median,
              "min_us": min(counted), "max_us": max(counted), "stddev_us": 0})
    for unit in ("characters", "lines"):
        if unit in f:
            f[unit + "_per_second"] = int(stats.rate(f[unit], median))
    return f


def record(label, micros, date="2026-12-20T10:00:00+00:00", methods=("direct", "bios"),
           survey_round=None, samples=1, host=None):
    """A run whose every part and method took `micros` (a number, or a dict of part to a pair
    (direct, bios)); `samples` samples each, 5 % apart."""
    parts = {}
    for part, (unit, count) in PARTS.items():
        pair = micros[part] if isinstance(micros, dict) else (micros, micros)
        parts[part] = {}
        for m, base in zip(("direct", "bios"), pair):
            spread = [base + base * k // 20 for k in range(samples)]
            parts[part][m] = figures(unit, count, spread) if m in methods else None
    r = {"program": "kombalt", "schema": 3, "version": "1.6.0", "label": label, "drawing": 2,
         "date": date, "host": host or {"kernel": "Linux 6.18", "machine": "x86_64",
                                        "cpu": "Test CPU", "cores": 4},
         "terminal": {"rows": 25, "columns": 80}, "repeat": samples, "parts": parts}
    r["result"] = {m: ({"characters_per_second": 1, "lines_per_second": 1,
                        "points": points_of(parts, m)} if m in methods else None)
                   for m in ("direct", "bios")}
    if survey_round:
        r["survey_round"] = survey_round
    return r


def trials_record(label, durations, cycles=3, watched=False):
    """A survey's record of interleaved trials: every part and method took durations(k) µs in
    cycle k (one trial each, or a list of them); where watched, each trial shown 10 % later
    than it was taken in."""
    r = record(label, 1000)
    r.update({"trials": True, "repeat": None, "survey": {"seconds": 300.0, "load": [0.5, 0.4, 0.3],
                                                         "why": "the budget spent"}})
    shown = {}
    for part, methods in r["parts"].items():
        shown[part] = {}
        for m, f in methods.items():
            us, cyc = [], []
            for k in range(1, cycles + 1):
                each = durations(k)
                each = each if isinstance(each, list) else [each]
                us += each
                cyc += [k] * len(each)
            set_samples(f, us)
            f["cycles"] = cyc
            seen = [round(u * 1.1) for u in us]
            shown[part][m] = {"outcomes": ["shown"] * len(us), "samples_us": seen,
                              "frames": [3] * len(us), "median_us": stats.median(seen),
                              "settle_before_ms": [50.0] * len(us),
                              "settle_after_ms": [60.0] * len(us),
                              "settle_ends": ["quiet"] * len(us)}
    if watched:
        r["shown"] = {"watched": True, "settle_ms": 300, "parts": shown}
    return r


def points_of(parts, method):
    chars = parts["paging"][method]["characters_per_second"]
    lines = sum(parts[p][method]["lines"] for p in PARTS if p != "paging")
    micros = sum(parts[p][method]["median_us"] for p in PARTS if p != "paging")
    return chars * int(stats.rate(lines, micros)) // 20000


def lines(*records):
    return "".join(json.dumps(r, ensure_ascii=False) + "\n" for r in records)


def changed(r, path, value):
    """A copy of record r with the field at the dotted path set to value."""
    r = copy.deepcopy(r)
    *head, last = path.split(".")
    target = r
    for key in head:
        target = target[key]
    target[last] = value
    return r
