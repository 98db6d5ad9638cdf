"""The checks every field of a record goes through before a tool reads it: its type and range
(integers within what kombalt writes, numbers finite), names of parts and methods in their form,
texts without what would reach a terminal, a chart or a table as anything but text; and what a
part's figures are, whichever record they came from."""
import math
import re
import unicodedata

from . import stats

# kombalt writes 64-bit integers: a larger one is no figure of its, and beyond a float's range
# it would break every rate taken from it.
MOST = 2 ** 63 - 1
# A part or method of kombalt's: lower-case letters, digits and "_", so that a new part needs no
# list of names here and no name can carry markup or a control character.
NAME = re.compile(r"[a-z0-9_]{1,40}\Z")
# Controls of the text's direction, which would turn what follows them round in a table.
BIDI = {0x061C, 0x200E, 0x200F, *range(0x202A, 0x202F), *range(0x2066, 0x206A)}


class BadRecord(Exception):
    pass


def label_text(text):
    """A label as charts and tables may carry it: no control characters, no controls of the
    text's direction, no noncharacters and no lone surrogates; what is left is valid in XML 1.0
    and Markdown."""
    kept = []
    for c in str(text):
        o = ord(c)
        if 0xD800 <= o <= 0xDFFF or o in (0xFFFE, 0xFFFF) or (0xFDD0 <= o <= 0xFDEF):
            continue
        if o in BIDI or unicodedata.category(c) == "Cc":
            continue
        kept.append(c)
    return "".join(kept).strip()


def refuse_constant(name):
    raise BadRecord(f"{name} is not a number JSON allows")


def name(text, where):
    """A part's or a method's name, refused unless it has their form."""
    if not isinstance(text, str) or not NAME.match(text):
        raise BadRecord(f"{where}: not a name of lower-case letters, digits and _ (at most 40)")
    return text


def get(obj, key, where):
    if not isinstance(obj, dict) or key not in obj:
        raise BadRecord(f"{where}{key}: missing")
    return obj[key]


def string(obj, key, where, optional=False):
    v = obj.get(key) if isinstance(obj, dict) else None
    if v is None and optional:
        return None
    v = get(obj, key, where)
    if not isinstance(v, str):
        raise BadRecord(f"{where}{key}: not a string")
    return v


def is_integer(v, minimum=0):
    return isinstance(v, int) and not isinstance(v, bool) and minimum <= v <= MOST


def integer(obj, key, where, optional=False, minimum=0, default=None):
    v = obj.get(key) if isinstance(obj, dict) else None
    if v is None and optional:
        return default
    v = get(obj, key, where)
    if not is_integer(v, minimum):
        raise BadRecord(f"{where}{key}: not an integer from {minimum} to 2^63-1")
    return v


def is_finite(v):
    return (isinstance(v, float) and math.isfinite(v)) or is_integer(v, -MOST)


def number(obj, key, where):
    """A finite number of at least 0."""
    v = get(obj, key, where)
    if not is_finite(v) or v < 0:
        raise BadRecord(f"{where}{key}: not a finite number of at least 0")
    return float(v)


def numbers(obj, key, n, where):
    """A list of n finite numbers of at least 0."""
    v = get(obj, key, where)
    if not isinstance(v, list) or len(v) != n or not all(is_finite(x) and x >= 0 for x in v):
        raise BadRecord(f"{where}{key}: not {n} finite numbers of at least 0")
    return [float(x) for x in v]


class Rated:
    """A part's figures whose rate is their count over the median of their kept durations, as
    the program's own rates are; and those durations by cycle of a survey's trials."""
    __slots__ = ()

    @property
    def kept_us(self):
        return [s for s, k in zip(self.durations, self.counted) if k]

    @property
    def rate(self):
        return stats.rate(self.count, stats.median(self.kept_us))

    def rate_of(self, micros):
        return stats.rate(self.count, micros)

    def by_cycle(self):
        """cycle -> the kept durations of that cycle's trials; empty outside a survey's
        trials."""
        out = {}
        for s, k, c in zip(self.durations, self.counted, self.cycles or ()):
            if k:
                out.setdefault(c, []).append(s)
        return out
