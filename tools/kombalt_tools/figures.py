"""Runs grouped by what they measured (one label and drawing), and each group's figure for every
timed part and method: a median mark and what its whiskers span."""
from dataclasses import dataclass, field

from . import stats
from .records import METHODS


@dataclass
class Mark:
    value: float = None   # None: the method did not run in this group
    low: float = None     # the whiskers, where there is more than one figure to span
    high: float = None
    spans: str = ""       # "runs" (a survey's rounds, repeated runs) or "samples"
    count: int = 0        # how many runs or samples the whiskers span


@dataclass
class Group:
    label: str
    drawing: int
    runs: list = field(default_factory=list)

    @property
    def name(self):
        return self.label if not self.old else f"{self.label} (drawing {self.drawing})"

    old = False  # set where the group's drawing is not the newest of the set


@dataclass
class Column:
    part: str
    method: str
    unit: str

    @property
    def title(self):
        return f"{self.part.replace('_', ' ')} {self.method.upper()}"


def group_runs(runs):
    """Groups in the order their first run comes; runs of an older drawing stand apart."""
    groups = {}
    for r in runs:
        groups.setdefault((r.label, r.drawing), Group(r.label, r.drawing)).runs.append(r)
    newest = max((g.drawing for g in groups.values()), default=1)
    for g in groups.values():
        g.old = g.drawing != newest
    return list(groups.values())


def columns(runs):
    """Every part and method that some run measured, parts in the order the runs give them."""
    parts = []
    for r in runs:
        for p in r.parts:
            if p not in parts:
                parts.append(p)
    out = []
    for p in parts:
        for m in METHODS:
            figures = [r.parts[p][m] for r in runs if p in r.parts and r.parts[p][m] is not None]
            if figures:
                out.append(Column(p, m, figures[0].unit))
    return out


def mark(group, column):
    figures = [r.parts[column.part][column.method] for r in group.runs
               if column.part in r.parts and r.parts[column.part][column.method] is not None]
    if not figures:
        return Mark()
    if len(figures) > 1:
        rates = [f.rate for f in figures]
        low, high = stats.spread(rates)
        return Mark(stats.median(rates), low, high, "runs", len(rates))
    f = figures[0]
    if len(f.kept_us) < 2:
        return Mark(f.rate)
    return Mark(f.rate, f.rate_of(max(f.kept_us)), f.rate_of(min(f.kept_us)), "samples",
                len(f.kept_us))


def points(run):
    """The result box's points of the run, DIRECT and BIOS added (a method not run adds none)."""
    return sum(p for p in run.points.values() if p is not None)


def shared_day(runs):
    """The day every run was made on, or None where they differ."""
    days = {r.date[:10] for r in runs}
    return days.pop() if len(days) == 1 and "" not in days else None
