"""kombalt's JSON Lines records read as data, never as code: every field the tools use is
checked for its type and range, and a record that fails is refused with its file, line and
field named. Labels keep only characters that XML and Markdown allow."""
import json
import math
import sys
import unicodedata
from dataclasses import dataclass, field

from . import stats
from .cli import Failure, clean, say

METHODS = ("direct", "bios")
# What a record without a schema field is: the records of kombalt 1.3.0 and before.
OLDEST_SCHEMA = 1


class _Rated:
    """A part's figures whose rate is their count over the median of their kept durations, as
    the program's own rates are; and those durations by cycle of a survey's trials."""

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


@dataclass
class PartFigures(_Rated):
    """One timed part of one method in one run: what one repetition drew, every sample's
    duration, whether it counts (the program's `kept`; in records before schema 3 the
    undisturbed ones, else all), and in a survey's trials each one's cycle."""
    unit: str            # "characters" or "lines"
    count: int           # what one repetition drew, in that unit
    durations: list      # every sample, in run order
    counted: list        # True where it counts toward the figures
    cycles: list = None  # each sample's cycle, in a survey's trials
    bound: str = None    # "writer" or "terminal": what bounded its figures; None: not known
    margins: bool = False  # its windows scrolled inside left/right margins

    @property
    def samples(self):
        return len(self.durations)


@dataclass
class ShownFigures(_Rated):
    """What the window showed of one part and method: each repetition's outcome ("shown",
    "unsettled", "no_frame"), its shown duration (0 where none), the frames the watcher saw,
    and in a survey's trials each one's cycle."""
    unit: str
    count: int
    durations: list
    outcomes: list
    frames: list
    cycles: list = None
    settles: dict = None  # a survey's trials: "before_ms", "after_ms" and "ends", one a trial

    @property
    def counted(self):
        return [o == "shown" for o in self.outcomes]

    @property
    def samples(self):
        return len(self.outcomes)


@dataclass
class Run:
    source: str          # "file:line", for messages
    label: str
    date: str
    drawing: int
    schema: int
    version: str
    columns: int
    rows: int
    repeat: int          # the --repeat given; None under --min-time
    min_time_ms: int     # the --min-time given; 0 under --repeat
    survey_round: int    # 0: not a survey's rounds (a survey before cycles of trials)
    trials: bool         # a survey's interleaved trials: each sample has its cycle
    host: dict
    parts: dict          # part -> {method: PartFigures or None}
    points: dict         # method -> points or None (the method did not run)
    raw: dict = field(repr=False, default_factory=dict)
    # What the window showed: None where the run was not watched (or the record is no
    # survey's), else part -> {method: ShownFigures or None}; why it could not be watched.
    shown: dict = None
    unwatched: str = ""
    # How a survey of trials went, as it wrote into each of its records: "seconds", "load" (the
    # load averages as it began), "why" (its cycles stopped); None outside one.
    survey: dict = None


class BadRecord(Exception):
    pass


def label_text(text):
    """A label as charts and tables may carry it: no control characters, no noncharacters and no
    lone surrogates; what is left is valid in XML 1.0 and Markdown."""
    kept = []
    for c in str(text):
        o = ord(c)
        if 0xD800 <= o <= 0xDFFF or o in (0xFFFE, 0xFFFF) or (0xFDD0 <= o <= 0xFDEF):
            continue
        if unicodedata.category(c) == "Cc":
            continue
        kept.append(c)
    return "".join(kept).strip()


def _refuse_constant(name):
    raise BadRecord(f"{name} is not a number JSON allows")


def _get(obj, key, where):
    if not isinstance(obj, dict) or key not in obj:
        raise BadRecord(f"{where}{key}: missing")
    return obj[key]


def _string(obj, key, where, optional=False):
    v = obj.get(key) if isinstance(obj, dict) else None
    if v is None and optional:
        return None
    v = _get(obj, key, where)
    if not isinstance(v, str):
        raise BadRecord(f"{where}{key}: not a string")
    return v


def _integer(obj, key, where, optional=False, minimum=0, default=None):
    v = obj.get(key) if isinstance(obj, dict) else None
    if v is None and optional:
        return default
    v = _get(obj, key, where)
    if isinstance(v, bool) or not isinstance(v, int) or v < minimum:
        raise BadRecord(f"{where}{key}: not an integer of at least {minimum}")
    return v


def _rate(obj, key, where):
    v = _get(obj, key, where)
    if isinstance(v, bool) or not isinstance(v, (int, float)) or not math.isfinite(v) or v < 0:
        raise BadRecord(f"{where}{key}: not a finite number of at least 0")
    return float(v)


def _part(figures, where, schema, trials):
    if figures is None:
        return None
    if not isinstance(figures, dict):
        raise BadRecord(f"{where}: not an object")
    where += "."
    unit = "characters" if "characters" in figures else "lines"
    count = _integer(figures, unit, where)
    # The record's own rate is checked though the tools take theirs from the kept samples, so
    # that a record with a hostile one is refused whole.
    _rate(figures, unit + "_per_second", where)
    samples = _get(figures, "samples_us", where)
    if not isinstance(samples, list) or not samples or not all(
            isinstance(s, int) and not isinstance(s, bool) and s >= 0 for s in samples):
        raise BadRecord(f"{where}samples_us: not a list of integers of at least 0")
    disturbed = figures.get("disturbed", [None] * len(samples))
    if not isinstance(disturbed, list) or len(disturbed) != len(samples) or not all(
            d is None or isinstance(d, str) for d in disturbed):
        raise BadRecord(f"{where}disturbed: not a list of null or text, one a sample")
    bound = figures.get("bound")
    if bound not in (None, "writer", "terminal"):
        raise BadRecord(f"{where}bound: not \"writer\", \"terminal\" or null")
    margins = figures.get("margins", False)
    if not isinstance(margins, bool):
        raise BadRecord(f"{where}margins: not true or false")
    return PartFigures(unit, count, list(samples),
                       _kept(figures, samples, disturbed, schema, where),
                       _cycles(figures, len(samples), trials, where), bound, margins)


def _kept(figures, samples, disturbed, schema, where):
    """Whether each sample counts toward the program's figures: from schema 3 each sample's
    `kept`, true or why not; before it the undisturbed ones, else all of them."""
    if schema < 3:
        counted = [d is None for d in disturbed]
        return counted if any(counted) else [True] * len(samples)
    marks = _get(figures, "kept", where)
    if not isinstance(marks, list) or len(marks) != len(samples) or not all(
            k is True or isinstance(k, str) for k in marks):
        raise BadRecord(f"{where}kept: not a list of true or text, one a sample")
    if True not in marks:
        raise BadRecord(f"{where}kept: no sample kept")
    return [k is True for k in marks]


def _cycles(figures, n, trials, where):
    """In a survey's trials, each sample's cycle (from 1); None outside them."""
    if not trials:
        return None
    cycles = _get(figures, "cycles", where)
    if not isinstance(cycles, list) or len(cycles) != n or not all(
            isinstance(c, int) and not isinstance(c, bool) and 1 <= c <= 9999 for c in cycles):
        raise BadRecord(f"{where}cycles: not one cycle from 1 to 9999 a sample")
    return cycles


def _points(result, method, parts, where):
    ran = any(p.get(method) is not None for p in parts.values())
    figures = result.get(method) if isinstance(result, dict) else None
    if figures is None or not ran:
        return None  # schema 1 wrote zeros for a method that did not run
    return _rate(figures, "points", f"{where}{method}.")


def parse_record(obj, source):
    """A Run from one decoded JSON object; BadRecord names the field at fault."""
    if not isinstance(obj, dict):
        raise BadRecord("not a JSON object")
    if obj.get("program") != "kombalt":
        raise BadRecord("program: not \"kombalt\"")
    schema = _integer(obj, "schema", "", optional=True, minimum=1, default=OLDEST_SCHEMA)
    trials = obj.get("trials") is True
    parts_obj = _get(obj, "parts", "")
    if not isinstance(parts_obj, dict) or not parts_obj:
        raise BadRecord("parts: not an object of timed parts")
    parts = {}
    for name, methods in parts_obj.items():
        if not isinstance(methods, dict):
            raise BadRecord(f"parts.{name}: not an object")
        parts[name] = {m: _part(methods.get(m), f"parts.{name}.{m}", schema, trials)
                       for m in METHODS}
    if all(f is None for p in parts.values() for f in p.values()):
        raise BadRecord("parts: no method ran")
    terminal = obj.get("terminal") if isinstance(obj.get("terminal"), dict) else {}
    host = obj.get("host")
    if host is not None and not isinstance(host, dict):
        raise BadRecord("host: not an object")
    label = obj.get("label")
    if label is not None and not isinstance(label, str):
        raise BadRecord("label: not a string")
    if label is None:
        label = default_label(terminal)
    run = Run(
        source=source,
        label=label_text(label) or "(no label)",
        date=_string(obj, "date", "", optional=True) or "",
        drawing=_integer(obj, "drawing", "", optional=True, minimum=1, default=1),
        schema=schema,
        version=_string(obj, "version", "", optional=True) or "",
        columns=_integer(terminal, "columns", "terminal.", optional=True, default=0),
        rows=_integer(terminal, "rows", "terminal.", optional=True, default=0),
        repeat=(None if obj.get("min_time_ms") is not None and obj.get("repeat") is None else
                _integer(obj, "repeat", "", optional=True, minimum=1, default=1)),
        min_time_ms=_integer(obj, "min_time_ms", "", optional=True, minimum=1, default=0),
        survey_round=_integer(obj, "survey_round", "", optional=True, minimum=1, default=0),
        trials=trials,
        host=_host(host or {}),
        parts=parts,
        points={m: _points(obj.get("result"), m, parts_obj, "result.") for m in METHODS},
        raw=obj,
    )
    run.shown, run.unwatched = _shown(obj.get("shown"), parts)
    run.survey = _survey(obj.get("survey"))
    return run


def _survey(info):
    if info is None:
        return None
    if not isinstance(info, dict):
        raise BadRecord("survey: not an object")
    seconds, load, why = info.get("seconds"), info.get("load"), info.get("why")
    if not _finite(seconds) or seconds < 0:
        raise BadRecord("survey.seconds: not a finite number of at least 0")
    if not isinstance(load, list) or len(load) != 3 or not all(_finite(x) and x >= 0
                                                                for x in load):
        raise BadRecord("survey.load: not three finite numbers of at least 0")
    if not isinstance(why, str):
        raise BadRecord("survey.why: not a string")
    return {"seconds": float(seconds), "load": [float(x) for x in load], "why": label_text(why)}


def _finite(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)


OUTCOMES = ("shown", "unsettled", "no_frame")


def _shown(shown, parts):
    """The survey's `shown` object checked like the rest; (None, why) where not watched."""
    if shown is None:
        return None, ""
    if not isinstance(shown, dict) or not isinstance(shown.get("watched"), bool):
        raise BadRecord("shown: not an object with watched true or false")
    if not shown["watched"]:
        why = shown.get("why", "")
        return None, label_text(why) if isinstance(why, str) else ""
    out = {}
    obj = _get(shown, "parts", "shown.")
    if not isinstance(obj, dict):
        raise BadRecord("shown.parts: not an object")
    for name, methods in obj.items():
        if name not in parts or not isinstance(methods, dict):
            raise BadRecord(f"shown.parts.{name}: no such part, or not an object")
        out[name] = {}
        for m in METHODS:
            out[name][m] = _shown_part(methods.get(m), parts[name][m],
                                       f"shown.parts.{name}.{m}.")
    return out, ""


def _shown_part(f, taken, where):
    if f is None or taken is None:
        return None
    outcomes = _get(f, "outcomes", where)
    n = len(outcomes) if isinstance(outcomes, list) else -1
    if n < 1 or not all(o in OUTCOMES for o in outcomes):
        raise BadRecord(f"{where}outcomes: not a list of {', '.join(OUTCOMES)}")
    samples, frames = _get(f, "samples_us", where), _get(f, "frames", where)
    if not isinstance(samples, list) or len(samples) != n or not all(
            (s is None) == (o != "shown") and (s is None or (isinstance(s, int) and
                                                            not isinstance(s, bool) and s >= 0))
            for s, o in zip(samples, outcomes)):
        raise BadRecord(f"{where}samples_us: not one duration a shown repetition, else null")
    if not isinstance(frames, list) or len(frames) != n or not all(
            isinstance(x, int) and not isinstance(x, bool) and x >= 0 for x in frames):
        raise BadRecord(f"{where}frames: not one count a repetition")
    return ShownFigures(taken.unit, taken.count, [s or 0 for s in samples], list(outcomes),
                        list(frames), taken.cycles, _settles(f, n, where))


SETTLE_ENDS = ("quiet", "limit", "fixed")


def _settles(f, n, where):
    """How a survey's trials settled: None in records before them."""
    if "settle_ends" not in f:
        return None
    before, after, ends = f.get("settle_before_ms"), f.get("settle_after_ms"), f["settle_ends"]
    for key, values in (("settle_before_ms", before), ("settle_after_ms", after)):
        if not isinstance(values, list) or len(values) != n or not all(
                _finite(v) and v >= 0 for v in values):
            raise BadRecord(f"{where}{key}: not one duration a trial")
    if not isinstance(ends, list) or len(ends) != n or not all(e in SETTLE_ENDS for e in ends):
        raise BadRecord(f"{where}settle_ends: not one of {', '.join(SETTLE_ENDS)} a trial")
    return {"before_ms": before, "after_ms": after, "ends": ends}


def _host(host):
    out = {}
    for key in ("kernel", "machine", "cpu"):
        v = host.get(key)
        if v is not None and not isinstance(v, str):
            raise BadRecord(f"host.{key}: not a string")
        if v:
            out[key] = label_text(v)
    for key in ("cores", "cpus_allowed"):
        v = host.get(key)
        if v is None:
            continue
        if isinstance(v, bool) or not isinstance(v, int) or v < 0:
            raise BadRecord(f"host.{key}: not an integer of at least 0")
        out[key] = v
    return out


def default_label(terminal):
    name = terminal.get("version") or terminal.get("term_program") or terminal.get("term")
    name = name if isinstance(name, str) and name else "terminal"
    return f"{name} {terminal.get('columns', '?')}x{terminal.get('rows', '?')}"


def read_runs(paths, prog, skip_bad=False, stdin=None):
    """Every run of the files ("-": standard input), in order. A line that is not UTF-8, not
    JSON, or not a sound kombalt record fails the whole read (status 1), or with skip_bad is
    left out with a warning."""
    runs = []
    for path in paths:
        name = "standard input" if path == "-" else path
        try:
            data = (stdin or sys.stdin.buffer).read() if path == "-" else _read_file(path)
        except OSError as e:
            raise Failure(f"{clean(path)}: cannot be read: {e.strerror}")
        for number, raw in enumerate(data.split(b"\n"), 1):
            if not raw.strip():
                continue
            source = f"{clean(name)}:{number}"
            try:
                runs.append(parse_line(raw, source))
            except BadRecord as why:
                if not skip_bad:
                    raise Failure(f"{source}: {why} (--skip-bad leaves such lines out)")
                say(prog, f"{source}: {why}; left out")
    return runs


def _read_file(path):
    with open(path, "rb") as f:
        return f.read()


def parse_line(raw, source):
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        raise BadRecord("not UTF-8")
    try:
        obj = json.loads(text, parse_constant=_refuse_constant)
    except BadRecord:
        raise
    except (ValueError, RecursionError) as e:
        raise BadRecord(f"not JSON: {e}")
    return parse_record(obj, source)
