"""Terminals compared with a stated confidence: each one's rate of a part and method as a ratio
to the best terminal's, an overall figure that multiplies no noise (the geometric mean of the
ratios over the parts and methods every ranked terminal has), and 95 % intervals by a bootstrap
paired by round: each resample draws rounds with replacement, the same rounds for both
terminals (a round puts every terminal in the same minutes of the machine), and within each
drawn round each terminal's samples with replacement."""
import hashlib
import math
import random
from dataclasses import dataclass

from . import figures, stats

RESAMPLES = 2000
CONFIDENCE = 0.95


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


class Resampler:
    """Seeded from what it compares, so that the same records give the same intervals."""

    def __init__(self, *names):
        digest = hashlib.sha256("\x00".join(names).encode()).digest()
        self.rng = random.Random(int.from_bytes(digest[:8], "little"))

    def rate(self, rounds, drawn):
        rates = []
        for key in drawn:
            count, d = rounds[key]
            rates.append(_rate(count, self.rng.choices(d, k=len(d))))
        return stats.median(rates)

    def draw(self, keys):
        return self.rng.choices(keys, k=len(keys))


def percentile(sorted_values, p):
    if not sorted_values:
        return None
    k = (len(sorted_values) - 1) * p
    lo, hi = math.floor(k), math.ceil(k)
    return sorted_values[lo] + (sorted_values[hi] - sorted_values[lo]) * (k - lo)


def ratio(a, b, names):
    """a's figure over b's (a and b: pairs of columns' rounds, one column or several whose
    ratios the geometric mean joins), with its interval; None where they share no column."""
    cols = [(ra, rb) for ra, rb in zip(a, b) if ra and rb]
    if not cols:
        return None
    point = stats.geometric_mean([rate(ra) / rate(rb) for ra, rb in cols])
    common = [sorted(set(ra) & set(rb)) for ra, rb in cols]
    if any(not keys for keys in common):
        return Interval(point)
    r = Resampler(*names)
    draws = []
    for _ in range(RESAMPLES):
        ratios = []
        for (ra, rb), keys in zip(cols, common):
            drawn = r.draw(keys)
            ratios.append(r.rate(ra, drawn) / r.rate(rb, drawn))
        draws.append(stats.geometric_mean(ratios))
    draws.sort()
    tail = (1 - CONFIDENCE) / 2
    # With few rounds the resampled medians lean to one side of the figure (a round drawn twice
    # moves a median of three), and the percentiles can leave the figure itself out: such an
    # interval is widened to hold it, which makes "clearly" rarer, never more frequent.
    low, high = percentile(draws, tail), percentile(draws, 1 - tail)
    return Interval(point, min(low, point), max(high, point))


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
                           [rounds_of(s.group, c, measure) for c in used],
                           (measure, above.group.name, s.group.name))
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
    return ratio([rounds], [rounds_of(best, column, measure)],
                 (measure, column.title, group.name, best.name))
