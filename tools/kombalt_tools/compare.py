"""Terminals compared with a stated confidence: each one's rate of a part and method as a ratio
to the best terminal's, an overall figure that multiplies no noise (the geometric mean of the
ratios over the parts and methods every ranked terminal has), and 95 % intervals paired by round:
a round puts every terminal in the same minutes of the machine, so each round gives one ratio
(the geometric mean over the columns of the two terminals' rates in that round), and the interval
is Student's t over the logarithms of those ratios. The rounds are what is repeated
independently; the samples within a round share its minutes and would make it look surer than
it is. One round gives no interval."""
from dataclasses import dataclass

from . import figures, stats

@dataclass
class Interval:
    value: float
    low: float = None
    high: float = None

    @property
    def known(self):
        return self.low is not None

    def excludes_one(self):
        return self.known and (self.low > 1 or self.high < 1)

    def text(self):
        if not self.known:
            return f"{self.value:.2f}×"
        return f"{self.value:.2f}× ({self.low:.2f}–{self.high:.2f})"


def rounds_of(group, column, measure):
    """round -> the figures of one part and method; a run outside a survey is a round of its
    own."""
    out = {}
    for k, r in enumerate(group.runs):
        f = figures.figures_of(r, column, measure)
        if f is not None and f.kept_us:
            out[r.survey_round or -(k + 1)] = f
    return out


def rate(rounds):
    """The figure of a terminal from its rounds: the median of the rounds' rates (each from its
    median)."""
    rates = [f.rate for f in rounds.values()]
    rates = [x for x in rates if x]
    return stats.median(rates) if rates else None


def per_round(cols):
    """The ratio of each round the two share: the geometric mean over the columns both have in
    that round of a's rate over b's. A part one of them has not in a round (no frame shown)
    leaves that round to the others, so that it does not take the whole round away."""
    keys = sorted(set().union(*[set(ra) & set(rb) for ra, rb in cols]))
    ratios = []
    for k in keys:
        each = [ra[k].rate / rb[k].rate for ra, rb in cols if k in ra and k in rb]
        ratios.append(stats.geometric_mean(each))
    return ratios


def ratio(a, b):
    """a's figure over b's (a and b: pairs of columns' rounds, one column or several whose
    ratios the geometric mean joins), with its interval; None where they share no column."""
    cols = [(ra, rb) for ra, rb in zip(a, b) if ra and rb]
    if not cols:
        return None
    point = stats.geometric_mean([rate(ra) / rate(rb) for ra, rb in cols])
    bounds = stats.t_interval(per_round(cols))
    if bounds is None:
        return Interval(point)
    # The figure is the median of the rounds' rates, the interval lies about their mean: where
    # one round stands far from the others the two part, and the interval is widened to hold
    # the figure, which makes "clearly" rarer, never more frequent.
    return Interval(point, min(bounds[0], point), max(bounds[1], point))


@dataclass
class Standing:
    group: figures.Group
    score: float            # the geometric mean of the ratios to the best (1: the best)
    to_above: Interval = None  # the ratio of the one ranked next above to this one
    clearly: bool = False   # that ratio's interval excludes 1

    @property
    def verdict(self):
        if self.to_above is None:
            return ""
        above = self.above_name
        if self.clearly:
            return f"{above} clearly faster: {self.to_above.text()}"
        return f"no clear difference from {above}: {self.to_above.text()}"

    above_name = ""
    rank = None  # its place in the ranking, from 1; None where it stands apart


def shared_columns(groups, cols, measure):
    return [c for c in cols if all(rate(rounds_of(g, c, measure)) for g in groups)]


def rank(groups, cols, measure):
    """The groups fastest first by the geometric mean of their ratios to the best over the
    columns all of them have, each with its verdict against the one ranked next above; and
    the columns used."""
    used = shared_columns(groups, cols, measure)
    if not groups or not used:
        return [Standing(g, None) for g in groups], used
    best = {c.title: max(rate(rounds_of(g, c, measure)) for g in groups) for c in used}
    standings = [Standing(g, stats.geometric_mean(
        [rate(rounds_of(g, c, measure)) / best[c.title] for c in used])) for g in groups]
    standings.sort(key=lambda s: -s.score)
    for i, s in enumerate(standings, 1):
        s.rank = i
    for above, s in zip(standings, standings[1:]):
        s.to_above = ratio([rounds_of(above.group, c, measure) for c in used],
                           [rounds_of(s.group, c, measure) for c in used])
        s.above_name = above.group.name
        s.clearly = s.to_above.excludes_one()
    return standings, used


def to_best(group, column, groups, measure):
    """One part and method of a group as a ratio to the best group's, with its interval."""
    rounds = rounds_of(group, column, measure)
    if not rate(rounds):
        return None
    rated = [(rate(rounds_of(g, column, measure)), g) for g in groups]
    best = max((x for x in rated if x[0]), key=lambda x: x[0])[1]
    if best is group:
        return Interval(1.0)
    return ratio([rounds], [rounds_of(best, column, measure)])
