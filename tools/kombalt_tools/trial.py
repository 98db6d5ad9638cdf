"""One trial of one part and method in one terminal's window: the settle before it (the window
quiet after its start screen was drawn, or after it was raised), the survey's go, kombalt's two
stamps, the settle after, and what the window showed. A settle ends once the window has been
quiet for as long as its own frames justify (three times the longest gap between two of its
changes seen so far, at least 50 ms), and never later than its limit; a window that is not
watched gets the limit as a fixed settle."""
import time
from dataclasses import dataclass

from .shown import NO_FRAME, SHOWN
from .windows import now_us

QUIET_LEAST_US = 50_000
QUIET_GAPS = 3


@dataclass
class Settle:
    began: int   # µs of CLOCK_MONOTONIC
    ended: int
    how: str     # "quiet", "limit" (the window still changing as it ended), "fixed"

    @property
    def ms(self):
        return round((self.ended - self.began) / 1000, 1)


@dataclass
class Trial:
    part: str
    method: str
    cycle: int
    start: int = 0
    end: int = 0
    before: Settle = None
    after: Settle = None
    outcome: str = ""     # "shown" or "no_frame", "unsettled" once the window changed after
                          # its settle; "" where not watched
    shown_us: int = None  # the last change before the settle's end, less the start stamp
    frames: int = 0       # the changes the watcher saw from the start stamp to the settle's end
    taken: int = 1        # the how-manieth time this cycle's trial of it was taken
    # What kombalt said of the sample with it (None from an older kombalt): what disturbed
    # it (bits), the writer's share busy (thousandths, -1 unknown), bytes, writes, windows
    # scrolled in margins, lines and characters drawn.
    facts: tuple = None


def quiet_us(window):
    """How long the window must not change for a settle to end."""
    return max(QUIET_LEAST_US, QUIET_GAPS * window.longest_gap)


def settle(window, began, limit_us):
    """Waits until the window has been quiet long enough since `began`, or the limit."""
    if not window.watched:
        left = began + limit_us - now_us()
        if left > 0:
            time.sleep(left / 1e6)
        return Settle(began, max(began + limit_us, now_us()), "fixed")
    while True:
        window.wait_changes(0)
        now = now_us()
        last = max(began, window.changes[-1] if window.changes else 0)
        if now - last >= quiet_us(window):
            return Settle(began, now, "quiet")
        if now - began >= limit_us:
            return Settle(began, now, "limit")
        due = min(last + quiet_us(window), began + limit_us)
        window.wait_changes(min(0.02, max(0.0, (due - now) / 1e6)))


def take(window, part, method, cycle, limit_us, timeout, stage=None):
    """One trial, from kombalt's word that the start screen is drawn to the end of the settle
    after it, the window brought on the stage first where there is one; raises channel.Closed
    where kombalt does not answer. `timeout`: a number of seconds, or a callable that gives
    them as the trial goes (the budget's bound)."""
    wait = timeout if callable(timeout) else lambda: timeout
    window.chan.expect(f"ready {part} {method}", wait())
    if stage is not None:
        stage.show(window)
    trial = Trial(part, method, cycle)
    trial.before = settle(window, now_us(), limit_us)
    window.chan.send(f"go {cycle}")
    done = window.chan.expect(f"done {part} {method} ", wait()).split()
    trial.start, trial.end = int(done[3]), int(done[4])
    if len(done) >= 12 and all(w.lstrip("-").isdigit() for w in done[5:12]):
        trial.facts = tuple(int(w) for w in done[5:12])
    trial.after = settle(window, trial.end, limit_us)
    if window.watched:
        judge(window, trial)
    return trial


def judge(window, trial):
    """What the window showed of the trial, and its frames' longest gap kept for the quiet."""
    seen = window.changes_between(trial.start, trial.after.ended)
    trial.frames = len(seen)
    if not seen:
        trial.outcome = NO_FRAME
    else:
        trial.outcome, trial.shown_us = SHOWN, max(1, seen[-1] - trial.start)
    # Between the trial's own frames only: the last before its end stamp and the first after it
    # are two of them.
    for a, b in zip(seen, seen[1:]):
        window.longest_gap = max(window.longest_gap, b - a)


def late(window, trial):
    """Whether the window changed after the trial's settle ended, while it could be seen: it was
    not settled after all."""
    window.wait_changes(0)
    seen_until = window.hidden_at if window.hidden_at is not None else now_us()
    return bool(window.watched and window.changes_between(trial.after.ended + 1, seen_until))
