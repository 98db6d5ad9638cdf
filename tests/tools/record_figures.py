#!/usr/bin/env python3
"""Checks that each record's figures follow from its own samples and kept marks: for every part
and method, `repetitions` is the number of samples, `median_us`, `min_us` and `max_us` are the
median, least and most of the kept samples, the rates are the counts over that median, and the
result box's rates are those of the medians summed. Uses the tools' own statistics, so that the
program's figures and the tools' definitions are held to each other.
Usage: record_figures.py FILE...; status 1 naming the first figure at fault."""
import json
import sys

from kombalt_tools import stats


def problems(record):
    """Each figure of the record that its samples do not give, as text."""
    out = []
    sums = {}
    for part, methods in record["parts"].items():
        for method, f in methods.items():
            if f is None:
                continue
            where = f"{part}.{method}"
            samples, marks = f["samples_us"], f["kept"]
            kept = [s for s, k in zip(samples, marks) if k is True]
            median = stats.median(kept)
            expected = {"repetitions": len(samples), "median_us": median, "min_us": min(kept),
                        "max_us": max(kept)}
            for key, value in expected.items():
                if f[key] != value:
                    out.append(f"{where}.{key} is {f[key]}, its samples give {value}")
            for unit in ("lines", "characters"):
                if unit in f and abs(f[unit + "_per_second"] - stats.rate(f[unit], median)) >= 1:
                    out.append(f"{where}.{unit}_per_second is {f[unit + '_per_second']}, its "
                               f"median gives {stats.rate(f[unit], median):.1f}")
            unit = "characters" if part == "paging" else "lines"
            count, micros = sums.get((method, unit), (0, 0))
            sums[(method, unit)] = (count + f[unit], micros + median)
    for (method, unit), (count, micros) in sums.items():
        if "result" not in record and record.get("made_from_trials"):
            break  # made by the survey from the trials: no result box was shown
        box = record["result"][method][unit + "_per_second"]
        if abs(box - stats.rate(count, micros)) >= 1:
            out.append(f"result.{method}.{unit}_per_second is {box}, the medians give "
                       f"{stats.rate(count, micros):.1f}")
    return out


def main(paths):
    records = 0
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                if not line.strip():
                    continue
                records += 1
                for p in problems(json.loads(line)):
                    print(f"{path}:{number}: {p}")
                    return 1
    print(f"record_figures: {records} record(s), every figure from its samples")
    return 0 if records else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
