"""The arithmetic of comparing runs: medians, spreads and group figures."""
import math


def median(values):
    """The middle value; the mean of the two middle ones for an even count; None for none."""
    v = sorted(values)
    n = len(v)
    if n == 0:
        return None
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def geometric_mean(values):
    v = list(values)
    if not v or any(x <= 0 for x in v):
        return None
    return math.exp(sum(math.log(x) for x in v) / len(v))


def spread(values):
    """(least, most) of the values, or None for none."""
    v = list(values)
    return (min(v), max(v)) if v else None
