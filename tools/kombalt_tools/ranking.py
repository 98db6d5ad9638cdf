"""The survey's ranking: the terminals whose windows were watched ranked by what they showed,
the figures they took in beside; the ones that could not be watched listed apart, by what they
took in, never in the same ranking. Each terminal against the one ranked next above it: clearly
faster, about equal or not sure yet (compare)."""
from dataclasses import dataclass, field

from . import compare, figures


@dataclass
class Ranking:
    measure: str                 # what the ranking stands on: figures.SHOWN or figures.TAKEN
    standings: list              # compare.Standing, fastest first
    columns: list                # the parts and methods the ranking takes
    apart: list = field(default_factory=list)  # compare.Standing of the unwatched, by taken in
    taken: dict = field(default_factory=dict)  # group name -> its taken-in ratio to the best
    left_out: list = field(default_factory=list)  # (column, why) of the parts not ranked

    @property
    def groups(self):
        return [s.group for s in self.standings] + [s.group for s in self.apart]

    def places(self):
        """Rank and verdict of each group, in the order of `groups`."""
        return self.standings + self.apart

    def neighbours(self):
        """The interval of each ranked terminal against the one above it."""
        return [s.to_above for s in self.standings[1:]]


def rank(groups, cols):
    # A watched terminal none of whose trials settled has no shown figure to be ranked by.
    watched = [g for g in groups if figures.watched(g) and
               any(figures.units(g, c, figures.SHOWN) for c in cols)]
    if not watched:
        standings, used = compare.rank(groups, cols, figures.TAKEN)
        return Ranking(figures.TAKEN, standings, used,
                       left_out=compare.left_out(groups, cols, figures.TAKEN))
    standings, used = compare.rank(watched, cols, figures.SHOWN)
    unwatched = [g for g in groups if g not in watched]
    taken, _ = compare.rank(groups, cols, figures.TAKEN)
    by_name = {s.group.name: s.score for s in taken}
    apart = [s for s in taken if s.group in unwatched]
    for s in apart:  # listed apart: no rank, no verdict against a terminal of the other list
        s.to_above, s.rank, s.above_name = None, None, ""
    return Ranking(figures.SHOWN, standings, used, apart, by_name,
                   compare.left_out(watched, cols, figures.SHOWN))


@dataclass
class Control:
    """A terminal surveyed twice under two labels: how often the survey tells the two apart,
    which it should almost never do."""
    name: str
    overall: compare.Interval
    columns: list   # (column, compare.Interval) of every part and method both have

    @property
    def clearly_different(self):
        return [c for c, i in self.columns if i and i.kind() == "clearly"]


def control(groups, cols, name, measure):
    by = {g.label: g for g in groups}
    a, b = by.get(name), by.get(name + " (control)")
    if a is None or b is None:
        return None
    each = [(c, compare.pair(a, b, [c], measure)) for c in cols]
    each = [(c, i) for c, i in each if i is not None]
    overall = compare.pair(a, b, [c for c, _ in each], measure)
    return Control(name, overall, each)
