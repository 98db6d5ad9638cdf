"""What a survey adds to each terminal's record, read as data like the rest: `shown` (what the
window showed of each trial, and how its settles ended) and `survey` (how the survey went)."""
from dataclasses import dataclass

from . import record_fields as fields
from .record_fields import BadRecord

METHODS = ("direct", "bios")
OUTCOMES = ("shown", "unsettled", "no_frame")
SETTLE_ENDS = ("quiet", "limit", "fixed")


@dataclass
class ShownFigures(fields.Rated):
    """What the window showed of one part and method: each trial's outcome ("shown",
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


def shown(obj, parts):
    """The survey's `shown` object checked like the rest; (None, why) where not watched."""
    if obj is None:
        return None, ""
    if not isinstance(obj, dict) or not isinstance(obj.get("watched"), bool):
        raise BadRecord("shown: not an object with watched true or false")
    if not obj["watched"]:
        why = obj.get("why", "")
        return None, fields.label_text(why) if isinstance(why, str) else ""
    out = {}
    each = fields.get(obj, "parts", "shown.")
    if not isinstance(each, dict):
        raise BadRecord("shown.parts: not an object")
    for name, methods in each.items():
        if name not in parts or not isinstance(methods, dict):
            raise BadRecord(f"shown.parts.{fields.name(name, 'shown.parts')}: no such part, or "
                            "not an object")
        out[name] = {m: _part(methods.get(m), parts[name][m], f"shown.parts.{name}.{m}.")
                     for m in METHODS}
    return out, ""


def _part(f, taken, where):
    if f is None or taken is None:
        return None
    outcomes = fields.get(f, "outcomes", where)
    n = len(outcomes) if isinstance(outcomes, list) else -1
    if n < 1 or not all(o in OUTCOMES for o in outcomes):
        raise BadRecord(f"{where}outcomes: not a list of {', '.join(OUTCOMES)}")
    samples, frames = fields.get(f, "samples_us", where), fields.get(f, "frames", where)
    if not isinstance(samples, list) or len(samples) != n or not all(
            (s is None) == (o != "shown") and (s is None or fields.is_integer(s, 1))
            for s, o in zip(samples, outcomes)):
        raise BadRecord(f"{where}samples_us: not one duration of at least 1 µs a shown trial, "
                        "else null")
    if not isinstance(frames, list) or len(frames) != n or not all(
            fields.is_integer(x) for x in frames):
        raise BadRecord(f"{where}frames: not one count a trial")
    return ShownFigures(taken.unit, taken.count, [s or 0 for s in samples], list(outcomes),
                        list(frames), taken.cycles, _settles(f, n, where))


def _settles(f, n, where):
    """How a survey's trials settled: None in records before them."""
    if "settle_ends" not in f:
        return None
    before = fields.numbers(f, "settle_before_ms", n, where)
    after = fields.numbers(f, "settle_after_ms", n, where)
    ends = f["settle_ends"]
    if not isinstance(ends, list) or len(ends) != n or not all(e in SETTLE_ENDS for e in ends):
        raise BadRecord(f"{where}settle_ends: not one of {', '.join(SETTLE_ENDS)} a trial")
    return {"before_ms": before, "after_ms": after, "ends": ends}


def survey(info):
    """The `survey` object: its time, the machine's load as it began, why its cycles stopped,
    how many it took whole and whether it ran to its end; None outside a survey of trials."""
    if info is None:
        return None
    if not isinstance(info, dict):
        raise BadRecord("survey: not an object")
    why = fields.string(info, "why", "survey.")
    cycles = fields.integer(info, "cycles", "survey.", optional=True, default=None)
    complete = info.get("complete", True)
    if not isinstance(complete, bool):
        raise BadRecord("survey.complete: not true or false")
    alone = info.get("one_at_a_time", False)
    if not isinstance(alone, bool):
        raise BadRecord("survey.one_at_a_time: not true or false")
    return {"seconds": fields.number(info, "seconds", "survey."),
            "load": fields.numbers(info, "load", 3, "survey."), "why": fields.label_text(why),
            "cycles": cycles, "complete": complete, "one_at_a_time": alone}
