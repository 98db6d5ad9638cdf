"""What a terminal's window showed, set beside what it took in: the watcher's changes of the
window's pixels joined with kombalt's stamps. A repetition's shown time is its last change
between its start stamp and the end of its settle, less the start stamp; where the pixels were
still changing as the settle ended it is unsettled, and where the window never changed in it,
no frame was shown (neither 0 nor unsettled)."""
from dataclasses import dataclass

from . import stats

SHOWN, UNSETTLED, NO_FRAME = "shown", "unsettled", "no_frame"
# A change in the last quarter of the settle: the window was still changing as it ended.
UNSETTLED_PART = 0.25


@dataclass
class Repetition:
    outcome: str
    shown_us: int = None  # for SHOWN only
    frames: int = 0       # the changes the watcher saw between the stamps and the settle's end


def read_changes(text):
    """The times of the changes a watcher's log names (its comment lines left out)."""
    times = []
    for line in text.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        first = line.split()[0]
        if first.isdigit():
            times.append(int(first))
    return sorted(times)


def repetition(changes, start, end, settle_us):
    inside = [t for t in changes if start <= t <= end + settle_us]
    if not inside:
        return Repetition(NO_FRAME)
    last = inside[-1]
    if settle_us > 0 and last > end + settle_us * (1 - UNSETTLED_PART):
        return Repetition(UNSETTLED, frames=len(inside))
    return Repetition(SHOWN, last - start, len(inside))


def join(record, changes):
    """The `shown` object of a survey's record: for every part and method that ran, each
    counted repetition's outcome, shown time and frames, and the median of the shown ones."""
    settle_us = int(record.get("settle_ms", 0)) * 1000
    parts = {}
    for name, methods in record["parts"].items():
        parts[name] = {}
        for m, figures in methods.items():
            if figures is None or "stamps_us" not in figures:
                parts[name][m] = None
                continue
            reps = [repetition(changes, int(s), int(e), settle_us)
                    for s, e in figures["stamps_us"]]
            median = stats.median(r.shown_us for r in reps if r.outcome == SHOWN)
            parts[name][m] = {
                "outcomes": [r.outcome for r in reps],
                "samples_us": [r.shown_us for r in reps],
                "frames": [r.frames for r in reps],
                "median_us": median,
            }
    return {"watched": True, "settle_ms": settle_us // 1000, "parts": parts}


def unwatched(why):
    return {"watched": False, "why": why}
