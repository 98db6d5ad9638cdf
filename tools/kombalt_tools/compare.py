"""Terminals compared with a stated confidence: each one's rate of a part and method as a ratio
to the best terminal's, an overall figure that multiplies no noise (the geometric mean of the
ratios over the parts and methods every ranked terminal has), and 95 % intervals paired by round:
a round puts every terminal in the same minutes of the machine, so each round gives one ratio
(the geometric mean over the columns of the two terminals' rates in that round), and the interval
is Student's t over the logarithms of those ratios. The rounds are what is repeated
independently; the samples within a round share its minutes and would make it look surer than
it is. One round gives no interval."""
import math
from dataclasses import dataclass

from . import figures, stats

CONFIDENCE = 0.95

# Student's t, two-sided 95 %, by degrees of freedom; beyond the table its expansion about the
# normal quantile, which meets the table's last entry within 0.001.
_T975 = (12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228, 2.201, 2.179,
         2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086, 2.080, 2.074, 2.069, 2.064,
         2.060, 2.056, 2.052, 2.048, 2.045, 2.042)
_Z975 = 1.959964


def t975(df):
    if df <= len(_T975):
        return _T975[df - 1]
    z = _Z975
    return (z + (z ** 3 + z) / (4 * df) + (5 * z ** 5 + 16 * z ** 3 + 3 * z) / (96 * df ** 2)
            + (3 * z ** 7 + 19 * z ** 5 + 17 * z ** 3 - 15 * z) / (384 * df ** 3))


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
    """round -> (count, the kept durations) of one part and method; a run outside a survey is
    a round of its own."""
    out = {}
    for k, r in enumerate(group.runs):
        f = figures.figures_of(r, column, measure)
        if f is not None and f.kept_us:
            out[r.survey_round or -(k + 1)] = (f.count, sorted(f.kept_us))
    return out


def _rate(count, durations):
    m = stats.median(durations)
    return count * 1e6 / m if m else None


def rate(rounds):
    """The figure of a terminal from its rounds: the median of the rounds' rates (each from its
    median)."""
    rates = [_rate(c, d) for c, d in rounds.values()]
    rates = [x for x in rates if x]
    return stats.median(rates) if rates else None


def per_round(cols):
    """The ratio of each round the two share: the geometric mean over the columns both have in
    that round of a's rate over b's. A part one of them has not in a round (no frame shown)
    leaves that round to the others, so that it does not take the whole round away."""
    keys = sorted(set().union(*[set(ra) & set(rb) for ra, rb in cols]))
    ratios = []
    for k in keys:
        each = [_rate(*ra[k]) / _rate(*rb[k]) for ra, rb in cols if k in ra and k in rb]
        ratios.append(stats.geometric_mean(each))
    return ratios


def t_interval(ratios):
    """(low, high) of the geometric mean of the ratios at 95 %; None for fewer than two."""
    n = len(ratios)
    if n < 2:
        return None
    logs = [math.log(x) for x in ratios]
    mean = sum(logs) / n
    sd = math.sqrt(sum((x - mean) ** 2 for x in logs) / (n - 1))
    half = t975(n - 1) * sd / math.sqrt(n)
    return math.exp(mean - half), math.exp(mean + half)


def ratio(a, b):
    """a's figure over b's (a and b: pairs of columns' rounds, one column or several whose
    ratios the geometric mean joins), with its interval; None where they share no column."""
    cols = [(ra, rb) for ra, rb in zip(a, b) if ra and rb]
    if not cols:
        return None
    point = stats.geometric_mean([rate(ra) / rate(rb) for ra, rb in cols])
    bounds = t_interval(per_round(cols))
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
