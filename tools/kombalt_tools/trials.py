"""The survey's trials in cycles. In each cycle every terminal takes each part and method once:
the parts in the program's order in every terminal, the terminals their turns in a new random
order at every step, so that a step lasts seconds and a changing machine falls on all of them
alike. Cycle 0 is the warm-up. A trial whose window changed after its settle ended is taken
again at the terminal's next turn, at most twice, then counted out. Cycles go on until every
pair of neighbours in the ranking as it stands is known to within ±3 % (a rule on the
interval's width, never on whether it excludes 1), the cap is reached, or the budget would be
spent before another cycle ended."""
import random
import time
from dataclasses import dataclass, field

from . import channel, shown, trial

PARTS = ("paging", "full_scroll", "stacked_scroll", "side_by_side_scroll")
COLUMNS = [(p, m) for p in PARTS for m in ("direct", "bios")]
TARGET = 1.03        # each neighbour's interval within ±3 %
LEAST_CYCLES = 3     # counted cycles before the width is asked
MOST_CYCLES = 30     # kombalt keeps at most 100 samples a part, retakes included
MOST_TAKES = 3       # a trial and two retakes
CLOSE_S = 20         # s past the budget a last trial may wait: the survey ends within 30 s of it


@dataclass
class Plan:
    started: float          # time.monotonic() at the survey's start
    budget_s: float         # the whole survey, start-ups included
    cap: int = MOST_CYCLES  # the most counted cycles
    limit_us: int = 300_000
    timeout: float = 240
    stage: object = None  # windows.Stage where they do not fit the screen side by side
    say: object = print   # the progress, and what befell a window on the way

    def wait_s(self, now=None):
        """How long a trial may wait for kombalt: its --timeout, and never past the budget with
        the time to close every window (a terminal that stops answering cannot hold the survey
        past its budget by more than that)."""
        now = time.monotonic() if now is None else now
        return max(1.0, min(self.timeout, self.started + self.budget_s + CLOSE_S - now))


@dataclass
class Outcome:
    cycles: int = 0                                  # counted cycles taken whole
    why: str = ""                                    # why they stopped
    counted_out: list = field(default_factory=list)  # (window name, Trial) unsettled 3 times
    dropped: list = field(default_factory=list)      # (window name, why) left out on the way
    unwatched: list = field(default_factory=list)    # (window name, why) its watcher gone
    cut: bool = False                                # the last cycle cut short by the budget


def stop_reason(cycles, plan, elapsed, cycle_s, neighbours):
    """Why no further cycle starts, or "" to go on: the cap, the width reached by every
    neighbour, or a budget that another cycle of `cycle_s` seconds would overrun."""
    if cycles >= plan.cap:
        return f"{cycles} cycles, the most asked for"
    if cycles >= LEAST_CYCLES and neighbours and all(
            i is not None and i.half_width() <= TARGET for i in neighbours):
        return f"every neighbour known to ±{(TARGET - 1) * 100:.0f} %"
    if cycles >= 2 and elapsed + cycle_s > plan.budget_s:
        return "the budget spent"
    return ""


def cycle_seconds(windows):
    """One cycle's time from each terminal's own time a turn so far."""
    return sum(w.busy_s / w.turns * len(COLUMNS) for w in windows if w.turns)


def time_left(seconds):
    return f"{round(seconds / 60)} min" if seconds >= 90 else f"{max(1, round(seconds))} s"


def run(windows, plan, ranking_now, say, out):
    """Every cycle the plan gives, into `out` as they are taken whole (so that what an interrupt
    finds there stands). `ranking_now()` gives the neighbours' intervals as they stand; `say` the
    progress."""
    active = list(windows)
    for w in active:
        w.queue, w.last = [], None
    cycle = 0
    while active:
        left = plan.budget_s - (time.monotonic() - plan.started)
        estimate = cycle_seconds(active)
        if cycle == 0:
            say(f"warm-up: each part and method once in each of {len(active)} terminals")
        else:
            cycles_left = min(plan.cap - cycle + 1, max(1, int(left / estimate)) if estimate
                              else plan.cap)
            say(f"cycle {cycle} of at most {cycle + cycles_left - 1}, about "
                f"{time_left(min(left, cycles_left * estimate))} left")
        if not _cycle(active, cycle, plan, out):
            # A terminal that stopped answering held the cycle past the budget: the cycles
            # before it stand, this one is cut.
            out.why, out.cut = f"the budget spent in cycle {cycle}, cut short", True
            break
        if cycle > 0:
            out.cycles = cycle
            out.why = stop_reason(cycle, plan, time.monotonic() - plan.started,
                                  cycle_seconds(active), ranking_now())
            if out.why:
                break
        cycle += 1
    time.sleep(plan.limit_us / 1e6)  # the last trials' windows have had their chance to change
    for w in list(active):
        while w.last is not None and _turn(w, w.last.cycle, plan, out, active):
            pass


def _cycle(active, cycle, plan, out):
    """Every active window's trials of one cycle; False where the budget ran out first (no
    trial is started after it)."""
    for w in active:
        w.queue = list(COLUMNS)
    while any(w.queue for w in active):
        ready = [w for w in active if w.queue]
        for w in random.sample(ready, len(ready)):
            if time.monotonic() > plan.started + plan.budget_s:
                return False
            _turn(w, cycle, plan, out, active)
    return True


def _turn(w, cycle, plan, out, active):
    """The window's last trial checked (and taken again where its window changed since), else
    its next trial; whether it took a trial."""
    began = time.monotonic()
    try:
        took = _check_or_next(w, cycle, plan, out)
    except channel.Closed as e:
        out.dropped.append((w.name, str(e)))
        plan.say(f"{w.name}: {e}, left out")
        active.remove(w)
        w.queue, w.last, w.dropped = [], None, cycle  # the cycle it could not finish
        return False
    gone = w.watcher_gone()
    if gone:
        # Its figures taken in stand; what its window showed is no longer known.
        w.watched, w.why_unwatched = False, f"{gone} in cycle {cycle}"
        out.unwatched.append((w.name, w.why_unwatched))
        plan.say(f"{w.name}: {w.why_unwatched}: its figures taken in only, left out of the "
                 "ranking by what was shown")
    w.busy_s += time.monotonic() - began
    w.turns += took
    return took


def _check_or_next(w, cycle, plan, out):
    if w.last is not None:
        if w.last.cycle > 0 and trial.late(w, w.last):
            w.last.outcome = shown.UNSETTLED
            if w.last.taken < MOST_TAKES:
                w.chan.send("again")
                _take(w, w.last.part, w.last.method, w.last.cycle, plan, w.last.taken + 1)
                return True
            out.counted_out.append((w.name, w.last))
        if not w.queue:  # the survey's last check: kombalt waits for its "quit"
            w.last = None
            return False
        w.last = None
        w.chan.send("next")
    if not w.queue:
        return False
    if len(w.queue) == len(COLUMNS):
        w.chan.send("pass " + " ".join(PARTS))
    part, method = w.queue.pop(0)
    _take(w, part, method, cycle, plan, 1)
    return True


def _take(w, part, method, cycle, plan, taken):
    t = trial.take(w, part, method, cycle, plan.limit_us, plan.wait_s, plan.stage)
    t.taken = taken
    w.trials.append(t)
    w.last = t
