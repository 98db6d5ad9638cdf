"""The arithmetic of comparing runs, each figure defined here once: the median, the rate a
median gives, spreads, the geometric mean and Student's t interval of a ratio."""
import math
import statistics

CONFIDENCE = 0.95


def median(values):
    """The middle value; for an even count the mean of the two middle ones, rounded down where
    both are integers (as kombalt's median_us is); None for none."""
    v = sorted(values)
    n = len(v)
    if n == 0:
        return None
    if n % 2:
        return v[n // 2]
    low, high = v[n // 2 - 1], v[n // 2]
    if isinstance(low, int) and isinstance(high, int):
        return (low + high) // 2
    return (low + high) / 2


def rate(count, micros):
    """`count` a second over a duration of `micros` microseconds; None for no duration."""
    return count * 1e6 / micros if micros else None


def geometric_mean(values):
    """The geometric mean; None for none, or where a value is not above 0."""
    v = list(values)
    if not v or any(x <= 0 for x in v):
        return None
    return math.exp(sum(math.log(x) for x in v) / len(v))


def spread(values):
    """(least, most) of the values, or None for none."""
    v = list(values)
    return (min(v), max(v)) if v else None


# Student's t by degrees of freedom, two-sided 95 % (the 97.5 % quantile) and two-sided 90 %
# (the 95 % quantile); beyond the tables the expansion about the normal quantile, which meets
# each table's last entry within 0.001.
_T975 = (12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228, 2.201, 2.179,
         2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086, 2.080, 2.074, 2.069, 2.064,
         2.060, 2.056, 2.052, 2.048, 2.045, 2.042)
_T95 = (6.314, 2.920, 2.353, 2.132, 2.015, 1.943, 1.895, 1.860, 1.833, 1.812, 1.796, 1.782,
        1.771, 1.761, 1.753, 1.746, 1.740, 1.734, 1.729, 1.725, 1.721, 1.717, 1.714, 1.711,
        1.708, 1.706, 1.703, 1.701, 1.699, 1.697)


def _t(table, p, df):
    if df <= len(table):
        return table[df - 1]
    z = statistics.NormalDist().inv_cdf(p)
    return (z + (z ** 3 + z) / (4 * df) + (5 * z ** 5 + 16 * z ** 3 + 3 * z) / (96 * df ** 2)
            + (3 * z ** 7 + 19 * z ** 5 + 17 * z ** 3 - 15 * z) / (384 * df ** 3))


def t975(df):
    """Student's t quantile of 97.5 % for `df` degrees of freedom (at least 1)."""
    return _t(_T975, 0.975, df)


def t95(df):
    """Student's t quantile of 95 % for `df` degrees of freedom (at least 1)."""
    return _t(_T95, 0.95, df)


def t_interval(ratios, quantile=t975):
    """(low, high) of the geometric mean of the ratios, Student's t over their logarithms: at
    95 % with t975, at 90 % with t95; None for fewer than two."""
    n = len(ratios)
    if n < 2:
        return None
    logs = [math.log(x) for x in ratios]
    mean = statistics.fmean(logs)
    half = quantile(n - 1) * statistics.stdev(logs) / math.sqrt(n)
    return math.exp(mean - half), math.exp(mean + half)


def welch_interval(xs, ys, quantile=t975):
    """(low, high) of exp(mean xs - mean ys), Welch's interval for two samples of logarithms
    with variances of their own (degrees of freedom by Welch and Satterthwaite, rounded down,
    so never narrower than its due); None where either has fewer than two."""
    nx, ny = len(xs), len(ys)
    if nx < 2 or ny < 2:
        return None
    diff = statistics.fmean(xs) - statistics.fmean(ys)
    vx, vy = statistics.variance(xs) / nx, statistics.variance(ys) / ny
    if vx + vy == 0:
        return math.exp(diff), math.exp(diff)
    df = (vx + vy) ** 2 / (vx ** 2 / (nx - 1) + vy ** 2 / (ny - 1))
    half = quantile(max(1, math.floor(df + 1e-9))) * math.sqrt(vx + vy)
    return math.exp(diff - half), math.exp(diff + half)
