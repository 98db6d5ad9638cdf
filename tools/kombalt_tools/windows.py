"""The survey's terminals and their windows: each started once for the whole survey with
`kombalt --trials` inside (through the runner), its window watched by kombalt-watch, whose
changes are read as they come; raised and placed through the watcher; and ended, with every
process it started, however the survey ends."""
import dataclasses
import json
import math
import os
import select
import signal
import subprocess
import sys
import time

from . import channel, cli, records, terminals

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "runner.py")
CONTROL = " (control)"
START_WAIT = 60  # seconds a terminal may take to start and connect


def now_us():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


class Window:
    """One terminal of the survey, from its start to its end."""

    def __init__(self, name, ctx, how):
        tag = "".join(c if c.isalnum() else "-" for c in name)
        # Each window its own tmux server and screen session: a terminal and its control run
        # side by side.
        ctx = dataclasses.replace(ctx, tmux_socket=os.path.join(ctx.work, f"tmux-{tag}"),
                                  screen_session=f"{ctx.screen_session}-{tag}")
        self.name, self.ctx, self.how = name, ctx, how
        self.files = {k: os.path.join(ctx.work, f"{tag}.{k}")
                      for k in ("pid", "done", "log", "jsonl", "ready", "out", "sock", "werr")}
        self.changes = []        # the watcher's change times, in µs of CLOCK_MONOTONIC
        self.longest_gap = 0     # µs between two changes within a trial, the longest so far
        self.watched = False
        self.why_unwatched = "not watched (--no-watch)" if not how.watcher else ""
        self.geometry = None     # (width, height, screen width, screen height) once watched
        self.term = self.watcher = self.chan = None
        self._pending = b""
        self.trials = []         # every trial taken, the warm-up's included
        self.hidden_at = None    # µs: moved off the screen then, its pixels no longer seen
        self.busy_s = 0.0        # time spent in this window's turns
        self.dropped = None      # the cycle it was left out in: kombalt stopped answering
        self.turns = 0
        self.hello = []          # kombalt's first line: "hello 80x25 DRAWING VERSION"

    # Start-up -----------------------------------------------------------------------------

    def open(self, deadline=None):
        """Starts the watcher, the terminal and its kombalt; None once kombalt said hello at the
        survey's size, else why not. `deadline` (time.monotonic()): the most it may take, the
        budget's end."""
        deadline = min(deadline or math.inf, time.monotonic() + START_WAIT)
        self.chan = channel.Channel(self.files["sock"])
        if self.how.watcher and not self._start_watcher():
            return "its watcher could not start: " + self._last(self.files["werr"])
        command = [sys.executable, RUNNER, self.files["pid"], self.files["done"],
                   self.files["log"], "--", self.how.program, "--trials", self.files["sock"],
                   "--json", self.files["jsonl"], "--label", self.name, *self.how.options]
        base = self.name.removesuffix(CONTROL)
        builder = dict((n, b) for n, _, b in terminals.TERMINALS)[base]
        env = dict(terminals.environment(self.ctx), **terminals.extra_environment(base, self.ctx))
        with open(self.files["out"], "wb") as out:
            try:
                self.term = subprocess.Popen(builder(command, self.ctx), env=env,
                                             stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                             start_new_session=True)
            except OSError as e:
                return f"failed to start: {e.strerror}"
        while not self.chan.accept(0.2):
            if time.monotonic() > deadline:
                return f"no kombalt started in {START_WAIT} s, or before the budget's end"
            if os.path.exists(self.files["done"]):
                return "kombalt ended at once: " + self._last(self.files["log"])
            if self.term.poll() is not None and not os.path.exists(self.files["pid"]):
                return "failed to start: " + self._last(self.files["out"])
        try:
            hello = self.chan.expect("hello ", max(1.0, min(30, deadline - time.monotonic())))
        except channel.Closed as e:
            return f"kombalt did not start its trials: {e}"
        size = f"{terminals.COLUMNS}x{terminals.ROWS}"
        self.hello = hello.split()
        if self.hello[1] != size:
            return f"ran at {self.hello[1]}, not {size}"
        if self.watcher:
            self._await_header()
        return None

    def _start_watcher(self):
        self.watcher = subprocess.Popen(
            [self.how.watcher, "--next-window", "--ready", self.files["ready"]],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=open(self.files["werr"], "wb"))
        os.set_blocking(self.watcher.stdout.fileno(), False)
        for _ in range(200):
            if os.path.exists(self.files["ready"]):
                return True
            if self.watcher.poll() is not None:
                break
            time.sleep(0.05)
        return False

    def _await_header(self):
        """The watcher's first line once it reads the window: its size and the screen's."""
        end = time.monotonic() + 10
        while self.geometry is None and time.monotonic() < end:
            self.wait_changes(0.1)
            if self.watcher.poll() is not None:
                break
        if self.geometry is None:
            self.why_unwatched = "the watcher saw no window: " + self._last(self.files["werr"])
        self.watched = self.geometry is not None

    # The watcher's changes ---------------------------------------------------------------

    def wait_changes(self, timeout):
        """Reads what the watcher wrote, waiting at most `timeout` seconds for it."""
        if not self.watcher:
            time.sleep(timeout)
            return
        if timeout > 0:
            select.select([self.watcher.stdout], [], [], timeout)
        try:
            chunk = os.read(self.watcher.stdout.fileno(), 65536)
        except BlockingIOError:
            return
        lines = (self._pending + chunk).split(b"\n")
        self._pending = lines.pop()
        for line in lines:
            words = line.split()
            if line.startswith(b"# kombalt-watch") and b"screen" in words:
                w, h = (int(v) for v in words[words.index(b"window") + 2].split(b"x"))
                sw, sh = (int(v) for v in words[words.index(b"screen") + 1].split(b"x"))
                self.geometry = (w, h, sw, sh)
            elif words and words[0].isdigit():
                self.changes.append(int(words[0]))

    def watcher_gone(self):
        """Why the watcher of a watched window is no longer there (it ended, or was killed);
        "" while it is. Its frames stop with it: nothing after is "no frame shown"."""
        if not self.watched or self.watcher is None or self.watcher.poll() is None:
            return ""
        status = self.watcher.returncode
        how = (f"killed by {signal.Signals(-status).name}" if status < 0 and
               -status in signal.valid_signals() else f"status {status}")
        last = self._last(self.files["werr"])
        return f"its watcher ended ({how}{'' if last == '(nothing said)' else ': ' + last})"

    def changes_between(self, first, last):
        return [t for t in self.changes if first <= t <= last]

    def command(self, line):
        """A line for the watcher: "raise", "place X Y"."""
        if self.watcher and self.watcher.poll() is None:
            try:
                self.watcher.stdin.write(line.encode("ascii") + b"\n")
                self.watcher.stdin.flush()
            except OSError:
                pass

    # The end ----------------------------------------------------------------------------

    def close(self, quit_first=True, whole=None):
        """Ends kombalt (by its channel, so that it writes its record, of the first `whole`
        cycles alone where given), the terminal, its tmux server or screen session and the
        watcher; the record, or None."""
        if quit_first and self.chan and self.chan.conn:
            try:
                self.chan.send("quit" if whole is None else f"quit {whole}")
                # One that stopped answering gets a moment: the survey's end is bounded.
                for _ in range(30 if self.dropped is not None else 150):
                    if os.path.exists(self.files["done"]):
                        break
                    time.sleep(0.1)
            except channel.Closed:
                pass
        stop_group(self.files["pid"], self.term, self.name, self.ctx)
        if self.watcher:
            try:
                self.watcher.stdin.close()
                self.watcher.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.watcher.kill()
                self.watcher.wait()
            self.wait_changes(0)
        if self.chan:
            self.chan.close()
        return self.record()

    def record(self):
        """kombalt's record of its trials as JSON, or None where it wrote none that is sound."""
        status = _read(self.files["done"]).strip()
        lines = _read(self.files["jsonl"]).strip().splitlines()
        if status != "0" or not lines:
            return None
        try:
            obj = json.loads(lines[-1])
            records.parse_record(obj, self.name)
            return obj
        except (ValueError, records.BadRecord):
            return None

    def _last(self, path):
        lines = _read(path).strip().splitlines()
        return cli.clean(lines[-1]) if lines else "(nothing said)"


def stop_group(pid_file, term, name, ctx):
    """Ends what one terminal's start began, and only that: the runner's process group, the
    terminal's, then this survey's own tmux server or GNU screen session."""
    try:
        with open(pid_file) as f:
            os.killpg(int(f.read().split()[1]), signal.SIGTERM)
    except (OSError, ValueError, IndexError):
        pass
    for sig in (signal.SIGTERM, signal.SIGKILL):
        if term is None:
            break
        try:
            os.killpg(term.pid, sig)
        except OSError:
            break
        try:
            term.wait(timeout=5)
            break
        except subprocess.TimeoutExpired:
            continue
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = name.removesuffix(CONTROL)
    if base == "tmux in xterm":
        subprocess.run(["tmux", "-S", ctx.tmux_socket, "kill-server"], **quiet)
    if base == "GNU screen in xterm":
        subprocess.run(["screen", "-S", ctx.screen_session, "-X", "quit"], **quiet)


def place_all(windows):
    """Side by side where every watched window fits the screen; else a Stage; None where no
    window is watched."""
    shown = [w for w in windows if w.geometry]
    if not shown:
        return None
    width = max(w.geometry[0] for w in shown) + 4
    height = max(w.geometry[1] for w in shown) + 4
    screen_w, screen_h = shown[0].geometry[2:]
    across = max(1, screen_w // width)
    if across * max(1, screen_h // height) < len(shown):
        return Stage(shown, screen_w)
    for k, w in enumerate(shown):
        w.command(f"place {(k % across) * width} {(k // across) * height}")
    return None


class Stage:
    """Where windows that do not fit the screen side by side take their turns: the one whose
    trial it is at the top left, every other one moved off the screen. A covered window's pixels
    cannot be read (the server gives those of the window above), so no watched window is ever
    covered, and one off the screen is not read at all."""

    def __init__(self, windows, screen_width):
        self.off = f"place {screen_width + 8} 0"
        self.on = None
        for w in windows:
            w.command(self.off)
            w.hidden_at = now_us()

    def show(self, window):
        if self.on is window or not window.geometry:
            return
        if self.on is not None:
            self.on.command(self.off)
            self.on.hidden_at = now_us()
        window.command("place 0 0")
        window.hidden_at = None
        self.on = window


def _read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""
