"""Terminals compared with a stated confidence. A survey's trials go in cycles of seconds: in
each cycle every terminal takes each part and method once, in a new random order, so a cycle
gives every pair of terminals one ratio taken within seconds (the geometric mean over the parts
and methods both have in it of their rates' ratios). The figure of a pair is the geometric mean
of those per-cycle ratios and its interval Student's t over their logarithms, so the figure is
the interval's centre. Surveys before cycles paired their rounds the same way. Runs outside a
survey pair with nothing: each is a unit, and Welch's interval over the two labels' runs holds
their ratio. Verdicts: about
equal where the 90 % interval lies within 1/1.05 to 1.05 (two one-sided tests at 5 %), whatever
the 95 % one says; else clearly faster where the 95 % interval excludes 1 (a difference that can
matter); not sure yet otherwise."""
import math
from dataclasses import dataclass

from . import figures, stats

EQUAL_WITHIN = 1.05  # "about equal": the whole 90 % interval within 1/1.05 to 1.05


@dataclass
class Interval:
    value: float
    low: float = None
    high: float = None
    low90: float = None
    high90: float = None
    cycles: int = 1

    @property
    def known(self):
        return self.low is not None

    def excludes_one(self):
        return self.known and (self.low > 1 or self.high < 1)

    def about_equal(self, within=EQUAL_WITHIN):
        return self.known and self.low90 >= 1 / within and self.high90 <= within

    def kind(self):
        """The verdict this interval gives: "equal" first (within the margin, however sure that
        the two differ by less), then "clearly", else "unsure"."""
        return "equal" if self.about_equal() else "clearly" if self.excludes_one() else "unsure"

    def half_width(self):
        """The interval's half on the logarithmic scale, as a factor: 1.03 for ±3 %."""
        return math.sqrt(self.high / self.low) if self.known else math.inf

    def text(self):
        if not self.known:
            return f"{self.value:.2f}×"
        return f"{self.value:.2f}× ({self.low:.2f}–{self.high:.2f})"


def units_of(group, column, measure):
    return figures.units(group, column, measure)


def rate(units):
    """The figure of a group from its units: the median of their rates; None for none."""
    return stats.median(list(units.values())) if units else None


def per_unit(cols):
    """The ratio of each unit the two share: the geometric mean over the columns both have in
    it of a's rate over b's. A part one of them has not in a cycle (no frame shown) leaves that
    cycle to the others. Runs outside a survey pair with nothing: their places in a file are
    no common moment."""
    keys = sorted(k for k in set().union(*[set(ua) & set(ub) for ua, ub in cols])
                  if k[0] != "run")
    return [stats.geometric_mean([ua[k] / ub[k] for ua, ub in cols if k in ua and k in ub])
            for k in keys]


def ratio(a, b, leave=None):
    """a's figure over b's (a and b: lists of one group's units, one a column), with its
    intervals; the columns `leave` marks true are left out; None where they share no column."""
    leave = leave or [False] * len(a)
    cols = [(ua, ub) for ua, ub, out in zip(a, b, leave) if ua and ub and not out]
    if not cols:
        return None
    ratios = per_unit(cols)
    if not ratios:  # nothing paired: runs outside a survey, each on its own
        return unpaired(cols)
    point = stats.geometric_mean(ratios)
    bounds = stats.t_interval(ratios)
    if bounds is None:
        return Interval(point)
    low90, high90 = stats.t_interval(ratios, stats.t95)
    return Interval(point, *bounds, low90, high90, len(ratios))


def _run_logs(units):
    """Each run's mean log-rate over the columns, of the runs that have every one of them."""
    keys = set.intersection(*(set(u) for u in units))
    return [sum(math.log(u[k]) for u in units) / len(units) for k in sorted(keys)]


def unpaired(cols):
    """a's figure over b's where nothing pairs them (the user's own runs in each terminal, taken
    minutes apart): each run one unit, its figure the geometric mean of its rates over the
    columns; Welch's interval on the logarithms, its centre the figure. Fewer than two runs a
    side give the ratio of the medians alone."""
    la, lb = _run_logs([ua for ua, _ in cols]), _run_logs([ub for _, ub in cols])
    bounds = stats.welch_interval(la, lb)
    if bounds is None:
        return Interval(stats.geometric_mean([rate(ua) / rate(ub) for ua, ub in cols]))
    point = math.exp(sum(la) / len(la) - sum(lb) / len(lb))
    low90, high90 = stats.welch_interval(la, lb, stats.t95)
    return Interval(point, *bounds, low90, high90, min(len(la), len(lb)))


@dataclass
class Standing:
    group: figures.Group
    score: float               # its ratio to the best, 1.00 for the best
    to_best: Interval = None   # that ratio with its interval
    to_above: Interval = None  # the ratio of the one ranked next above to this one
    above_name: str = ""
    rank: int = None           # its place in the ranking, from 1; None where it stands apart

    @property
    def clearly(self):
        return self.to_above is not None and self.to_above.kind() == "clearly"

    @property
    def equal(self):
        return self.to_above is not None and self.to_above.kind() == "equal"

    @property
    def verdict(self):
        if self.to_above is None:
            # Every part of the two at the writer's limit: nothing of the terminals' own to tell.
            return f"at the writer's limit like {self.above_name}" if self.above_name else ""
        if self.clearly:
            return f"{self.above_name} clearly faster: {self.to_above.text()}"
        if self.equal:
            return f"about equal to {self.above_name}: {self.to_above.text()}"
        return f"not sure yet against {self.above_name}: {self.to_above.text()}"


def shared_columns(groups, cols, measure):
    return [c for c in cols if all(units_of(g, c, measure) for g in groups)]


def left_out(groups, cols, measure):
    """(column, why) of every part and method some group ran but the ranking leaves out."""
    out = []
    for c in cols:
        missing = [g for g in groups if not units_of(g, c, measure)]
        if not missing or len(missing) == len(groups):
            continue
        notes = sorted({figures.mark(g, c, measure).note for g in missing})
        names = ", ".join(g.name for g in missing)
        out.append((c, f"{' or '.join(notes)}: {names}"))
    return out


def _score(group, used, measure):
    """The mean over the columns of the group's mean log-rate in them: its place in the order,
    not a figure of its own."""
    logs = []
    for c in used:
        units = units_of(group, c, measure)
        logs.append(sum(math.log(x) for x in units.values()) / len(units))
    return sum(logs) / len(logs)


def _units(group, used, measure):
    return [units_of(group, c, measure) for c in used]


def both_at_the_writer(a, b, used, measure):
    """The columns a pair's taken-in ratio leaves out: those both took in at the writer's limit
    (their figures are the pty's pace, not the terminals'). Shown figures keep them: the window's
    last frame is each terminal's own."""
    if measure != figures.TAKEN:
        return [False] * len(used)
    return [figures.writer_bound(a, c) and figures.writer_bound(b, c) for c in used]


def pair(a, b, used, measure):
    """a's figure over b's over the columns used, as the ranking takes it."""
    return ratio(_units(a, used, measure), _units(b, used, measure),
                 both_at_the_writer(a, b, used, measure))


def rank(groups, cols, measure):
    """The groups fastest first over the columns all of them have, each with its ratio to the
    best and its verdict against the one ranked next above; and the columns used."""
    used = shared_columns(groups, cols, measure)
    if not groups or not used:
        return [Standing(g, None) for g in groups], used  # nothing to rank them by
    ordered = sorted(groups, key=lambda g: -_score(g, used, measure))
    standings = []
    for i, g in enumerate(ordered):
        to_best = Interval(1.0) if i == 0 else pair(g, ordered[0], used, measure)
        to_best = to_best or Interval(1.0)  # every column at the writer's limit in both
        s = Standing(g, to_best.value, to_best, rank=i + 1)
        if i > 0:
            s.to_above = pair(ordered[i - 1], g, used, measure)
            s.above_name = ordered[i - 1].name
        standings.append(s)
    return standings, used


def to_best(group, column, groups, measure):
    """One part and method of a group as a ratio to the best group's, with its interval."""
    units = units_of(group, column, measure)
    if not rate(units):
        return None
    rated = [(rate(units_of(g, column, measure)), g) for g in groups]
    best = max((x for x in rated if x[0]), key=lambda x: x[0])[1]
    if best is group:
        return Interval(1.0)
    return pair(group, best, [column], measure)
