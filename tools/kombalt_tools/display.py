"""The display a survey runs on: its watcher, and its lock. A watched survey needs the display to
itself (the watcher takes the next window mapped, so another survey's windows would be taken for
this one's); an unwatched one may share it with other unwatched ones, never with a watched one.
The lock is keyed on the X server itself (its number, whatever host or screen DISPLAY names), or
on the Wayland display's socket."""
import fcntl
import os
import re
import shutil
import stat
import sys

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


LOCK_ROOT = "/tmp"  # every survey on the machine, whatever its TMPDIR, meets the others here


def lock_dir(root=LOCK_ROOT):
    """The directory of this user's display locks: made 0700 by this user, and used only where
    it is still a real directory of this user's that no one else can write (never through a
    link), so that no other account can plant a file or link in it."""
    path = os.path.join(root, f"kombalt-survey-{os.getuid()}")
    try:
        os.mkdir(path, 0o700)
    except FileExistsError:
        pass
    except OSError as e:
        raise cli.Failure(f"{cli.clean(path)}: cannot be made for the display lock: {e.strerror}")
    st = os.lstat(path)
    if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.getuid() or st.st_mode & 0o077:
        raise cli.Failure(f"{cli.clean(path)}: not a directory of this user's alone; the display "
                          "lock is kept nowhere else: remove it")
    return path


def hold(watched, prog, root=LOCK_ROOT):
    """The display's lock, held until the file is closed: alone where `watched`, else shared with
    other unwatched surveys. Opened without following a link, in this user's own directory."""
    path = os.path.join(lock_dir(root), f"display-{key()}.lock")
    try:
        fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
    except OSError as e:
        raise cli.Failure(f"{cli.clean(path)}: the display lock cannot be opened: {e.strerror}")
    lock = os.fdopen(fd, "r+")
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        lock.close()
        raise cli.Failure(f"{cli.clean(path)}: the display lock is not a regular file")
    try:
        fcntl.flock(lock, (fcntl.LOCK_EX if watched else fcntl.LOCK_SH) | fcntl.LOCK_NB)
    except OSError:
        lock.seek(0)
        holder = cli.clean(lock.read(200).strip()) or "another survey"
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
