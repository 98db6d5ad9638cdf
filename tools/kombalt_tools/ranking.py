"""The survey's ranking: each terminal's points (DIRECT and BIOS added) as the median of its
rounds, fastest first, with the range of the rounds; two terminals whose ranges overlap show no
clear difference."""
from dataclasses import dataclass, field

from . import figures, stats


@dataclass
class Place:
    group: figures.Group
    median: float
    low: float
    high: float
    rounds: int
    close: list = field(default_factory=list)  # the names ranked above with overlapping ranges

    @property
    def verdict(self):
        return "no clear difference from " + ", ".join(self.close) if self.close else ""


def rank(groups):
    places = []
    for g in groups:
        p = [figures.points(r) for r in g.runs]
        low, high = stats.spread(p)
        places.append(Place(g, stats.median(p), low, high, len(p)))
    places.sort(key=lambda pl: -pl.median)
    for i, pl in enumerate(places):
        pl.close = [o.group.name for o in places[:i] if o.low <= pl.high and pl.low <= o.high]
    return places
