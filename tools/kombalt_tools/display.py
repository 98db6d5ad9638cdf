"""The display a survey runs on: its watcher, and its lock. A watched survey needs the display to
itself (the watcher takes the next window mapped, so another survey's windows would be taken for
this one's); an unwatched one may share it with other unwatched ones, never with a watched one.
The lock is keyed on the X server itself (its number, whatever host or screen DISPLAY names), or
on the Wayland display's socket."""
import fcntl
import os
import re
import shutil
import sys
import tempfile

from . import cli

X_DISPLAY = re.compile(r"^[^:]*:(\d+)(?:\.\d+)?$")


def key():
    """What names the display for the lock: "x93" for DISPLAY ":93", "localhost:93.0" and
    "unix:93"; the Wayland socket's name where there is no X display."""
    x = os.environ.get("DISPLAY", "")
    m = X_DISPLAY.match(x)
    if m:
        return f"x{int(m.group(1))}"
    wayland = os.environ.get("WAYLAND_DISPLAY", "")
    if wayland:
        return "wayland-" + "".join(c if c.isalnum() else "_" for c in os.path.basename(wayland))
    return "x-" + "".join(c if c.isalnum() else "_" for c in x)


def hold(watched, prog):
    """The display's lock, held until the file is closed: alone where `watched`, else shared with
    other unwatched surveys."""
    path = os.path.join(tempfile.gettempdir(), f".kombalt-survey-display-{key()}.lock")
    lock = open(path, "a+")
    try:
        fcntl.flock(lock, (fcntl.LOCK_EX if watched else fcntl.LOCK_SH) | fcntl.LOCK_NB)
    except OSError:
        lock.seek(0)
        holder = lock.read().strip() or "another survey"
        lock.close()
        shown = cli.clean(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))
        if watched:
            raise cli.Failure(f"the display {shown} is in use by another survey ({holder}): a "
                              "watched survey needs a display of its own (or --no-watch)")
        raise cli.Failure(f"the display {shown} is watched by another survey ({holder}): its "
                          "watcher would take this survey's windows for its own")
    if watched:
        lock.seek(0)
        lock.truncate()
        lock.write(f"{prog}, process {os.getpid()}\n")
        lock.flush()
    return lock


def watcher_for(wayland_only, prog):
    """kombalt-watch beside this tool, else on PATH; none under Wayland alone, which it cannot
    watch (the survey then says so and gives the figures taken in)."""
    if wayland_only:
        cli.say(prog, "Wayland has no way to watch another program's window: figures taken in "
                "only")
        return None
    here = os.path.dirname(os.path.realpath(sys.argv[0]))
    for c in (os.path.join(here, "kombalt-watch"), shutil.which("kombalt-watch")):
        if c and os.access(c, os.X_OK):
            return c
    raise cli.Failure("no kombalt-watch beside this tool or on PATH; --no-watch measures "
                      "without it")
