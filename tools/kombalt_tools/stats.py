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


# Student's t, two-sided 95 %, by degrees of freedom; beyond the table its expansion about the
# normal quantile, which meets the table's last entry within 0.001.
_T975 = (12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228, 2.201, 2.179,
         2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086, 2.080, 2.074, 2.069, 2.064,
         2.060, 2.056, 2.052, 2.048, 2.045, 2.042)
_Z975 = statistics.NormalDist().inv_cdf(0.975)


def t975(df):
    """Student's t quantile of 97.5 % for `df` degrees of freedom (at least 1)."""
    if df <= len(_T975):
        return _T975[df - 1]
    z = _Z975
    return (z + (z ** 3 + z) / (4 * df) + (5 * z ** 5 + 16 * z ** 3 + 3 * z) / (96 * df ** 2)
            + (3 * z ** 7 + 19 * z ** 5 + 17 * z ** 3 - 15 * z) / (384 * df ** 3))


def t_interval(ratios):
    """(low, high) at 95 % of the geometric mean of the ratios, Student's t over their
    logarithms; None for fewer than two."""
    n = len(ratios)
    if n < 2:
        return None
    logs = [math.log(x) for x in ratios]
    mean = statistics.fmean(logs)
    half = t975(n - 1) * statistics.stdev(logs) / math.sqrt(n)
    return math.exp(mean - half), math.exp(mean + half)
