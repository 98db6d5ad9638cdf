"""The survey's signals: SIGINT, SIGTERM and SIGHUP end what it started and keep what it
measured. While the trials run, a signal cuts them (Interrupted); while the windows close and
the records and the report are written, it is held until they are done; the survey then dies by
it."""
import os
import signal


class Interrupted(Exception):
    """SIGINT, SIGTERM or SIGHUP came: the survey ends what it started, keeps what it measured,
    and dies by the signal."""

    def __init__(self, sig):
        super().__init__(sig)
        self.sig = sig


SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
_held = None  # while the records and the report are written: the signals that came meanwhile


def _interrupt(sig, frame):
    for s in SIGNALS:  # once: the ending itself is not cut short by a second signal
        signal.signal(s, signal.SIG_IGN)
    if _held is not None:
        _held.append(sig)
        return
    raise Interrupted(sig)


def hold(say):
    """From here on a signal waits until the records and the report are written: what a stop
    reaches while the windows close loses nothing."""
    global _held
    if _held is None:
        _held = []
    return lambda: say and _held and say(f"{signal.Signals(_held[0]).name}: ending once the "
                                         "records are written")


def release():
    """After one terminal's records were taken in a survey of one at a time: the next terminal's
    trials may be cut by a signal again."""
    global _held
    _held = None
    for s in SIGNALS:
        if signal.getsignal(s) == signal.SIG_IGN and s in _armed:
            signal.signal(s, _interrupt)


_armed = set()  # the signals the survey took over (one ignored at its start stays ignored)


def arm():
    """The survey's own ending on SIGINT, SIGTERM and SIGHUP; one ignored from the start
    (nohup, a background job's SIGINT) stays ignored."""
    global _held
    _held = None
    for s in SIGNALS:
        if signal.getsignal(s) != signal.SIG_IGN:
            signal.signal(s, _interrupt)  # from here on, the survey's own ending
            _armed.add(s)


def held():
    """The first signal that came while held, or None."""
    return _held[0] if _held else None


def die_by(sig):
    """Ends the process by the signal, as it would have ended without the survey's handler."""
    signal.signal(sig, signal.SIG_DFL)
    os.kill(os.getpid(), sig)
