"""Runs grouped by what they measured (one label and drawing), and each group's figure for every
timed part and method: a median mark and what its whiskers span."""
from dataclasses import dataclass, field

from . import stats
from .records import METHODS


TAKEN, SHOWN = "taken", "shown"  # the two measures: the terminal's answer, the window's pixels


@dataclass
class Mark:
    value: float = None   # None: no figure (see `note`)
    low: float = None     # the whiskers, where there is more than one figure to span
    high: float = None
    spans: str = ""       # "cycles" (a survey's), "runs" (an earlier survey's rounds, repeated
                          # runs) or "samples"
    count: int = 0        # how many cycles, runs or samples the whiskers span
    note: str = "not run"  # why there is no value: "not run", "not watched", "no frame shown",
                           # "unsettled"


@dataclass
class Group:
    label: str
    drawing: int
    runs: list = field(default_factory=list)
    # Each column's units once made (the tables, the chart and the ranking ask again and again);
    # a group's runs are all read before any is asked for.
    cache: dict = field(default_factory=dict, repr=False, compare=False)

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
    units = {}  # (part, method) -> unit, in the order first met: a dict, so no pass is quadratic
    for r in runs:
        for p, methods in r.parts.items():
            for m in METHODS:
                if methods[m] is not None:
                    units.setdefault((p, m), methods[m].unit)
    order = {p: k for k, p in enumerate(dict.fromkeys(p for p, _ in units))}
    keys = sorted(units, key=lambda pm: (order[pm[0]], METHODS.index(pm[1])))
    return [Column(p, m, units[(p, m)]) for p, m in keys]


def figures_of(run, column, measure=TAKEN):
    """The run's figures of one part and method in one measure; None where it has none."""
    if measure == SHOWN:
        return (run.shown or {}).get(column.part, {}).get(column.method)
    return run.parts.get(column.part, {}).get(column.method)


def units(group, column, measure=TAKEN):
    """The group's rate of one part and method in each unit a comparison pairs: a survey's
    cycle, a round of an earlier survey, else each run on its own. Made once a column."""
    key = (column.part, column.method, measure)
    if key not in group.cache:
        group.cache[key] = _units(group, column, measure)
    return group.cache[key]


def _units(group, column, measure):
    out = {}
    for k, r in enumerate(group.runs):
        f = figures_of(r, column, measure)
        if f is None:
            continue
        if r.trials:
            # An interrupted survey keeps the cycles it took whole, not the one it cut short.
            whole = (r.survey["cycles"] if r.survey and not r.survey["complete"]
                     and r.survey["cycles"] is not None else None)
            # Terminals surveyed one at a time share no moment: their cycles pair with nothing.
            kind = "run" if r.survey and r.survey["one_at_a_time"] else "cycle"
            for cycle, durations in f.by_cycle().items():
                if whole is None or cycle <= whole:
                    out[(kind, cycle)] = stats.rate(f.count, stats.median(durations))
        elif f.kept_us:
            out[("round", r.survey_round) if r.survey_round else ("run", k)] = f.rate
    return {key: rate for key, rate in out.items() if rate}


def writer_bound(group, column):
    """Whether every run of the group that took the part and method in was bound by the writer
    there: its figure taken in is then the pty's pace, a lower bound on the terminal's."""
    found = [f for f in (figures_of(r, column) for r in group.runs) if f is not None]
    return bool(found) and all(f.bound == "writer" for f in found)


def margins(group, column):
    """Whether the group's runs scrolled inside left/right margins in the part and method."""
    return any(f.margins for f in (figures_of(r, column) for r in group.runs) if f is not None)


def ran(group, column):
    return any(figures_of(r, column) is not None for r in group.runs)


def watched(group):
    return any(r.shown is not None for r in group.runs)


def mark(group, column, measure=TAKEN):
    if not ran(group, column):
        return Mark()
    if measure == SHOWN and not watched(group):
        return Mark(note="not watched")
    found = [f for f in (figures_of(r, column, measure) for r in group.runs) if f is not None]
    rated = units(group, column, measure)
    if not rated:
        outcomes = {o for f in found for o in getattr(f, "outcomes", ())}
        return Mark(note="no frame shown" if outcomes == {"no_frame"} else "unsettled")
    if len(rated) > 1:
        rates = list(rated.values())
        low, high = stats.spread(rates)
        spans = "cycles" if all(k[0] == "cycle" for k in rated) else "runs"
        return Mark(stats.median(rates), low, high, spans, len(rates), note="")
    f = next(f for f in found if f.kept_us)
    if len(f.kept_us) < 2:
        return Mark(f.rate, note="")
    return Mark(f.rate, f.rate_of(max(f.kept_us)), f.rate_of(min(f.kept_us)), "samples",
                len(f.kept_us), note="")


def frames_shown(group, column):
    """The frames the watcher saw in the group's repetitions, and the steps they drew (the
    part's writes a repetition): "5 of 600"."""
    seen = drawn = 0
    for r in group.runs:
        f = figures_of(r, column, SHOWN)
        taken = figures_of(r, column)
        if f is None or taken is None:
            continue
        seen += sum(f.frames)
        drawn += taken.writes * len(f.frames)
    return seen, drawn


def points(run):
    """The result box's points of the run, DIRECT and BIOS added (a method not run adds none)."""
    return sum(p for p in run.points.values() if p is not None)


def shared_day(runs):
    """The day every run was made on, or None where they differ."""
    days = {r.date[:10] for r in runs}
    return days.pop() if len(days) == 1 and "" not in days else None
