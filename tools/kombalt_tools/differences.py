"""What sets the labels' records apart besides the terminal: the size (rates grow with the
rows and columns drawn), a multiplexer in between (its answers are its own), the methods run
and the program's version. Said before a comparison, since each decides the figures as much as
the terminal does; labels of different sizes are ranked only when asked."""
from collections import defaultdict

ASPECTS = ("size", "multiplexer", "methods", "version")


def facts(run):
    methods = [m for m in ("direct", "bios")
               if any(p.get(m) is not None for p in run.parts.values())]
    return {"size": f"{run.columns}x{run.rows}",
            "multiplexer": f"inside {run.multiplexer}" if run.multiplexer else "no multiplexer",
            "methods": " and ".join(m.upper() for m in methods) or "none",
            "version": f"kombalt {run.version}" if run.version else "kombalt (version unknown)"}


def by_label(runs):
    """Each label's values of each aspect, in the order the labels first come."""
    found = {}
    for r in runs:
        seen = found.setdefault(r.label, defaultdict(list))
        for aspect, value in facts(r).items():
            if value not in seen[aspect]:
                seen[aspect].append(value)
    return found


def differing(runs):
    """The aspects whose values are not one for all the runs."""
    labels = by_label(runs)
    return [a for a in ASPECTS if len({v for s in labels.values() for v in s[a]}) > 1]


def lines(runs):
    """What differs, a line a label; none where nothing does."""
    apart = differing(runs)
    if not apart:
        return []
    out = [f"The labels' records differ in {', '.join(apart)}:"]
    for label, seen in by_label(runs).items():
        out.append(f"  {label}: " + "; ".join(" or ".join(seen[a]) for a in apart))
    return out
