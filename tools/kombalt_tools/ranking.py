"""The survey's ranking: the terminals whose windows were watched ranked by what they showed,
the figures they took in beside; the ones that could not be watched listed apart, by what they
took in, never in the same ranking. Each terminal against the one ranked next above it: clearly
faster only where the 95 % interval of their ratio excludes 1."""
from dataclasses import dataclass, field

from . import compare, figures, stats


@dataclass
class Ranking:
    measure: str                 # what the ranking stands on: figures.SHOWN or figures.TAKEN
    standings: list              # compare.Standing, fastest first
    columns: list                # the parts and methods the geometric mean takes
    apart: list = field(default_factory=list)  # compare.Standing of the unwatched, by taken in
    taken: dict = field(default_factory=dict)  # group name -> its taken-in score beside

    @property
    def groups(self):
        return [s.group for s in self.standings] + [s.group for s in self.apart]

    def places(self):
        """Rank and verdict of each group, in the order of `groups`."""
        return self.standings + self.apart


def rank(groups, cols):
    watched = [g for g in groups if figures.watched(g)]
    if not watched:
        standings, used = compare.rank(groups, cols, figures.TAKEN)
        return Ranking(figures.TAKEN, standings, used)
    standings, used = compare.rank(watched, cols, figures.SHOWN)
    unwatched = [g for g in groups if not figures.watched(g)]
    taken, _ = compare.rank(groups, cols, figures.TAKEN)
    by_name = {s.group.name: s.score for s in taken}
    apart = [s for s in taken if s.group in unwatched]
    for s in apart:  # listed apart: no rank, no verdict against a terminal of the other list
        s.to_above, s.clearly, s.rank = None, False, None
    return Ranking(figures.SHOWN, standings, used, apart, by_name)


def points(group):
    """The result box's points of the group, DIRECT and BIOS added, median of its rounds."""
    return stats.median([figures.points(r) for r in group.runs])


@dataclass
class Control:
    """A terminal run twice a round under two labels: how often the survey tells the two apart,
    which it should almost never do."""
    name: str
    overall: compare.Interval
    columns: list   # (column, compare.Interval) of every part and method both have

    @property
    def clearly_different(self):
        return [c for c, i in self.columns if i and i.excludes_one()]


def control(groups, cols, name, measure):
    by = {g.label: g for g in groups}
    a, b = by.get(name), by.get(name + " (control)")
    if a is None or b is None:
        return None
    each = [(c, compare.ratio([compare.rounds_of(a, c, measure)],
                              [compare.rounds_of(b, c, measure)]))
            for c in cols]
    each = [(c, i) for c, i in each if i is not None]
    overall = compare.ratio([compare.rounds_of(a, c, measure) for c, _ in each],
                            [compare.rounds_of(b, c, measure) for c, _ in each])
    return Control(name, overall, each)
