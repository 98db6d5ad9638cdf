"""kombalt's JSON Lines records read as data, never as code: every field the tools use is
checked for its type and range (record_fields), and a record that fails is refused with its
file, line and field named. Labels keep only characters that XML and Markdown allow, part and
method names only their own form. Files are read a line at a time, and a run keeps its figures,
not its record."""
import array
import json
import sys
from dataclasses import dataclass

from . import record_fields as fields
from . import records_shown
from .cli import Failure, clean, say
from .record_fields import BadRecord, label_text  # noqa: F401 (the readers' names for them)

METHODS = ("direct", "bios")
# What a record without a schema field is: the records of kombalt 1.3.0 and before.
OLDEST_SCHEMA = 1
NEWEST_SCHEMA = 3  # the newest these tools know; a newer one is read as this, with a warning


class Methods:
    """A part's figures of each method (or a run's points): two slots, where a dict would take
    four times the room in 100,000 records; read as a dict of the two methods."""
    __slots__ = ("direct", "bios")

    def __init__(self, direct=None, bios=None):
        self.direct, self.bios = direct, bios

    def __getitem__(self, method):
        if method not in METHODS:
            raise KeyError(method)
        return getattr(self, method)

    def __setitem__(self, method, value):
        if method not in METHODS:
            raise KeyError(method)
        setattr(self, method, value)

    def get(self, method, default=None):
        return getattr(self, method) if method in METHODS else default

    def keys(self):
        return METHODS

    def values(self):
        return (self.direct, self.bios)

    def items(self):
        return (("direct", self.direct), ("bios", self.bios))

    def __iter__(self):
        return iter(METHODS)


@dataclass(slots=True)
class PartFigures(fields.Rated):
    """One timed part of one method in one run: what one repetition drew, every sample's
    duration, whether it counts (the program's `kept`; in records before schema 3 the
    undisturbed ones, else all), in a survey's trials each one's cycle; what bounded it, whether
    it scrolled inside margins, and the writes of one repetition."""
    unit: str            # "characters" or "lines"
    count: int           # what one repetition drew, in that unit
    durations: array.array  # every sample, in run order (64-bit integers: compact)
    counted: bytes          # 1 where it counts toward the figures
    cycles: array.array = None  # each sample's cycle, in a survey's trials
    bound: str = None    # "writer" or "terminal": what bounded its figures; None: not known
    margins: bool = False  # its windows scrolled inside left/right margins
    writes: int = 0      # the writes of one repetition (one a step)

    @property
    def samples(self):
        return len(self.durations)


@dataclass(slots=True)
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
    settle_ms: int       # the --settle given
    host: dict
    parts: dict          # part -> {method: PartFigures or None}
    points: dict         # method -> points or None (the method did not run)
    # What the window showed: None where the run was not watched (or the record is no
    # survey's), else part -> {method: ShownFigures or None}; why it could not be watched.
    shown: dict = None
    unwatched: str = ""
    # How a survey of trials went (records_shown.survey); None outside one.
    survey: dict = None
    multiplexer: str = ""  # "tmux" or "screen" where the run was inside one


def _part(figures, where, schema, trials):
    if figures is None:
        return None
    if not isinstance(figures, dict):
        raise BadRecord(f"{where}: not an object")
    where += "."
    unit = "characters" if "characters" in figures else "lines"
    count = fields.integer(figures, unit, where)
    # The record's own rate is checked though the tools take theirs from the kept samples, so
    # that a record with a hostile one is refused whole.
    fields.number(figures, unit + "_per_second", where)
    samples = fields.get(figures, "samples_us", where)
    if not isinstance(samples, list) or not samples or not all(
            fields.is_integer(s, 1) for s in samples):
        raise BadRecord(f"{where}samples_us: not a list of integers from 1 to 2^63-1")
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
    writes = fields.integer(figures, "writes_per_run", where, optional=True, default=0)
    return PartFigures(unit, count, array.array("q", samples),
                       bytes(_kept(figures, samples, disturbed, schema, where)),
                       _cycles(figures, len(samples), trials, where), bound, margins, writes)


def _kept(figures, samples, disturbed, schema, where):
    """Whether each sample counts toward the program's figures: from schema 3 each sample's
    `kept`, true or why not; before it the undisturbed ones, else all of them."""
    if schema < 3:
        counted = [d is None for d in disturbed]
        return counted if any(counted) else [True] * len(samples)
    marks = fields.get(figures, "kept", where)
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
    cycles = fields.get(figures, "cycles", where)
    if not isinstance(cycles, list) or len(cycles) != n or not all(
            fields.is_integer(c, 1) and c <= 9999 for c in cycles):
        raise BadRecord(f"{where}cycles: not one cycle from 1 to 9999 a sample")
    return array.array("H", cycles)


def _points(result, method, parts, where):
    ran = any(p.get(method) is not None for p in parts.values())
    figures = result.get(method) if isinstance(result, dict) else None
    if figures is None or not ran:
        return None  # schema 1 wrote zeros for a method that did not run
    return fields.number(figures, "points", f"{where}{method}.")


def parse_record(obj, source):
    """A Run from one decoded JSON object; BadRecord names the field at fault."""
    if not isinstance(obj, dict):
        raise BadRecord("not a JSON object")
    if obj.get("program") != "kombalt":
        raise BadRecord("program: not \"kombalt\"")
    schema = fields.integer(obj, "schema", "", optional=True, minimum=1, default=OLDEST_SCHEMA)
    trials = obj.get("trials") is True
    parts_obj = fields.get(obj, "parts", "")
    if not isinstance(parts_obj, dict) or not parts_obj:
        raise BadRecord("parts: not an object of timed parts")
    parts = {}
    for name, methods in parts_obj.items():
        fields.name(name, "parts: a part's name")
        if not isinstance(methods, dict):
            raise BadRecord(f"parts.{name}: not an object")
        for m in methods:
            fields.name(m, f"parts.{name}: a method's name")
        parts[sys.intern(name)] = Methods(*(_part(methods.get(m), f"parts.{name}.{m}",
                                                  min(schema, NEWEST_SCHEMA), trials)
                                            for m in METHODS))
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
        label=sys.intern(label_text(label) or "(no label)"),
        date=sys.intern(fields.string(obj, "date", "", optional=True) or ""),
        drawing=fields.integer(obj, "drawing", "", optional=True, minimum=1, default=1),
        schema=schema,
        version=sys.intern(fields.string(obj, "version", "", optional=True) or ""),
        columns=fields.integer(terminal, "columns", "terminal.", optional=True, default=0),
        rows=fields.integer(terminal, "rows", "terminal.", optional=True, default=0),
        repeat=(None if obj.get("min_time_ms") is not None and obj.get("repeat") is None else
                fields.integer(obj, "repeat", "", optional=True, minimum=1, default=1)),
        min_time_ms=fields.integer(obj, "min_time_ms", "", optional=True, minimum=1, default=0),
        survey_round=fields.integer(obj, "survey_round", "", optional=True, minimum=1,
                                    default=0),
        trials=trials,
        settle_ms=fields.integer(obj, "settle_ms", "", optional=True, default=0),
        host=_host(host or {}),
        parts=parts,
        points=Methods(*(_points(obj.get("result"), m, parts_obj, "result.") for m in METHODS)),
    )
    multiplexer = terminal.get("multiplexer")
    if multiplexer is not None and multiplexer not in ("tmux", "screen"):
        raise BadRecord("terminal.multiplexer: not \"tmux\", \"screen\" or null")
    run.multiplexer = multiplexer or ""
    run.shown, run.unwatched = records_shown.shown(obj.get("shown"), parts)
    run.survey = records_shown.survey(obj.get("survey"))
    return run


_HOSTS = {}  # one dict a machine, however many records name it


def _host(host):
    out = {}
    for key in ("kernel", "machine", "cpu"):
        v = host.get(key)
        if v is not None and not isinstance(v, str):
            raise BadRecord(f"host.{key}: not a string")
        if v:
            out[key] = label_text(v)
    for key in ("cores", "cpus_allowed"):
        if host.get(key) is not None:
            out[key] = fields.integer(host, key, "host.")
    return _HOSTS.setdefault(tuple(sorted(out.items())), out)


def default_label(terminal):
    name = terminal.get("version") or terminal.get("term_program") or terminal.get("term")
    name = name if isinstance(name, str) and name else "terminal"
    return f"{name} {terminal.get('columns', '?')}x{terminal.get('rows', '?')}"


def read_runs(paths, prog, skip_bad=False, stdin=None, offer_skip=True):
    """Every run of the files ("-": standard input), in order, a line at a time. A line that is
    not UTF-8, not JSON, or not a sound kombalt record fails the whole read (status 1), or with
    skip_bad is left out with a warning; a schema newer than these tools know is warned of once.
    """
    runs, warned = [], False
    for path in paths:
        name = "standard input" if path == "-" else path
        try:
            f = (stdin or sys.stdin.buffer) if path == "-" else open(path, "rb")
        except OSError as e:
            raise Failure(f"{clean(path)}: cannot be read: {e.strerror}")
        try:
            for number, raw in enumerate(f, 1):
                if not raw.strip():
                    continue
                source = f"{clean(name)}:{number}"
                try:
                    run = parse_line(raw, source)
                except BadRecord as why:
                    if not skip_bad:
                        raise Failure(f"{source}: {why}" + (" (--skip-bad leaves such lines out)"
                                                            if offer_skip else ""))
                    say(prog, f"{source}: {why}; left out")
                    continue
                if run.schema > NEWEST_SCHEMA and not warned:
                    warned = True
                    say(prog, f"{source}: schema {run.schema} is newer than these tools know "
                        f"({NEWEST_SCHEMA}): read as {NEWEST_SCHEMA}, its new fields unread")
                runs.append(run)
        except OSError as e:
            raise Failure(f"{clean(path)}: cannot be read: {e.strerror}")
        finally:
            if path != "-":
                f.close()
    return runs


def parse_line(raw, source):
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        raise BadRecord("not UTF-8")
    try:
        obj = json.loads(text, parse_constant=fields.refuse_constant)
    except BadRecord:
        raise
    except RecursionError:
        raise BadRecord("not JSON a tool reads: nested too deep")
    except ValueError as e:
        if "digits" in str(e):  # an integer of thousands of digits, beyond any figure
            raise BadRecord("not JSON a tool reads: an integer of too many digits")
        raise BadRecord(f"not JSON: {e}")
    return parse_record(obj, source)
