"""What a terminal's window showed, set beside what it took in: the `shown` object a survey adds
to each terminal's record, from its trials. Each counted trial (the warm-up's are not) in the
order kombalt's samples are: its outcome, its shown time (its last change before the settle
after it ended, less its start stamp), the frames the watcher saw, and how its settles ended."""
from . import stats

SHOWN, UNSETTLED, NO_FRAME = "shown", "unsettled", "no_frame"


def shown_object(trials, parts, watched, why, limit_ms):
    """The `shown` object of one record: `trials` a window's trials, `parts` the record's
    parts; where the trials and the samples of a part and method do not match one for one
    (kombalt keeps at most 100), that part and method is left without."""
    if not watched:
        return {"watched": False, "why": why}
    out = {}
    for part, methods in parts.items():
        out[part] = {}
        for method, figures in methods.items():
            taken = [t for t in trials if (t.part, t.method) == (part, method) and t.cycle > 0]
            if figures is None or len(taken) != len(figures["samples_us"]):
                out[part][method] = None
                continue
            out[part][method] = {
                "outcomes": [t.outcome for t in taken],
                "samples_us": [t.shown_us if t.outcome == SHOWN else None for t in taken],
                "frames": [t.frames for t in taken],
                "median_us": stats.median(t.shown_us for t in taken if t.outcome == SHOWN),
                "settle_before_ms": [t.before.ms for t in taken],
                "settle_after_ms": [t.after.ms for t in taken],
                "settle_ends": [t.after.how for t in taken],
            }
    return {"watched": True, "settle_ms": limit_ms, "parts": out}
