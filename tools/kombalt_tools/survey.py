"""kombalt-survey: every terminal emulator installed here, all at one size and font, each window
opened once and kept for the whole survey, measured in interleaved trials (trials.py) until the
ranking is sure enough or the budget is spent; then the ranking, the tables and the chart."""
import fcntl
import json
import os
import shutil
import sys
import tempfile
import time

from . import cli, figures, ranking, records, report, shown, terminals, trials, version, windows

PROG = "kombalt-survey"
DEFAULT_BUDGET = 5      # minutes: every terminal here, start-ups included
DEFAULT_SETTLE = 300    # ms: the longest settle, and the fixed one of a window not watched
CONTROL = windows.CONTROL


def parser():
    p = cli.Parser(PROG, f"Opens each terminal emulator installed here once ({terminals.COLUMNS} x "
                   f"{terminals.ROWS}, {terminals.FONT} {terminals.SIZE}) with kombalt\n"
                   "inside, and takes every part and method in each in turn, in cycles of "
                   "seconds, until\nthe ranking is sure or the budget is spent. Writes "
                   "DIR/survey.jsonl (a record a terminal),\nDIR/survey.md (the ranking and the "
                   "rates) and DIR/survey.svg (the chart); the ranking\nalso goes to standard "
                   "output, the progress to standard error.",
                   epilog=f"Report problems and read more: {cli.readme_path(__file__)}")
    p.add_argument("--budget", type=_count(1, 600), metavar="MINUTES",
                   help=f"the survey's time, start-ups included (default {DEFAULT_BUDGET})")
    p.add_argument("--cycles", "--rounds", dest="cycles", type=_count(1, trials.MOST_CYCLES),
                   metavar="N", help="at most N cycles, however sure the ranking is before")
    p.add_argument("--control", metavar="NAME", help="one terminal twice, as NAME and "
                   "'NAME (control)': the survey says whether it tells the two apart, which it "
                   "should almost never do")
    p.add_argument("--settle", type=_count(50, version.MAX_SETTLE_MS), metavar="MS",
                   help=f"the longest settle around a trial (default {DEFAULT_SETTLE}); the "
                   "fixed one of a window not watched")
    p.add_argument("--no-watch", action="store_true", help="no watcher of the windows: the "
                   "figures taken in only (the display may then be shared)")
    p.add_argument("--no-margins", action="store_true", help="passed on to kombalt: the "
                   "side-by-side panes repainted in every terminal, none scrolled inside "
                   "left/right margins, so that all are driven alike")
    p.add_argument("--timeout", type=_count(1, 3600), default=240,
                   help="seconds kombalt may take to answer in a trial (default 240)")
    p.add_argument("--only", metavar="LIST", help="only these terminals, by name, comma-separated "
                   "(see --list)")
    p.add_argument("--list", action="store_true", help="the known terminals and whether each is "
                   "installed and can start here")
    p.add_argument("--out", metavar="DIR", help="where the results go (default "
                   "kombalt-survey-DATE)")
    p.add_argument("--program", metavar="PATH", help="the kombalt to run (default: the one beside "
                   "this tool, else on PATH)")
    p.add_argument("--from", dest="source", metavar="FILE", help="run nothing: the ranking, tables "
                   "and chart of an earlier survey.jsonl")
    for gone in ("--repeat", "--min-time"):
        p.add_argument(gone, dest=gone[2:].replace("-", "_"), metavar="N", help="refused: a "
                       "survey's trials are one repetition each (see --budget)")
    return p


def _count(low, high):
    def parse(text):
        if not text.isdigit() or not low <= int(text) <= high:
            raise ValueError
        return int(text)
    parse.__name__ = f"number from {low} to {high}"
    return parse


def main(argv):
    args = parser().parse_args(argv)
    for gone in ("repeat", "min_time"):
        if getattr(args, gone) is not None:
            raise cli.usage_error(PROG, f"--{gone.replace('_', '-')}: a survey's trials are one "
                                  "repetition each, interleaved; --budget MINUTES sets how long "
                                  "it measures and --cycles N caps its cycles")
    if args.control is not None and args.control not in terminals.NAMES:
        raise cli.usage_error(PROG, f"--control: unknown terminal {args.control!r}; known: "
                              f"{', '.join(terminals.NAMES)}")
    if args.list:
        wayland = bool(os.environ.get("WAYLAND_DISPLAY"))
        for name, needs, _ in terminals.TERMINALS:
            why = terminals.cannot_start(name, wayland)
            state = ("not installed" if not terminals.installed(name, needs, wayland) else
                     f"installed, but {why}" if why else "installed")
            print(f"{name}: {state}")
        return 0
    chosen = choose(args.only)
    if args.source:
        conflicting = [o for o, v in (("--only", args.only), ("--budget", args.budget),
                                      ("--cycles", args.cycles), ("--program", args.program),
                                      ("--settle", args.settle), ("--control", args.control),
                                      ("--no-watch", args.no_watch or None),
                                      ("--no-margins", args.no_margins or None))
                       if v is not None]
        if conflicting:
            raise cli.usage_error(PROG, f"--from runs nothing: it cannot go with "
                                  f"{', '.join(conflicting)}")
        return report_again(args)
    return survey(args, chosen)


def choose(only):
    if only is None:
        return list(terminals.NAMES)
    asked = [n.strip() for n in only.split(",") if n.strip()]
    unknown = [n for n in asked if n not in terminals.NAMES]
    if unknown or not asked:
        raise cli.usage_error(PROG, f"--only: unknown terminal "
                              f"{', '.join(repr(n) for n in unknown) or '(none)'}; "
                              f"known: {', '.join(terminals.NAMES)}")
    return asked


def find_program(given):
    here = os.path.dirname(os.path.realpath(sys.argv[0]))
    candidates = [given] if given else [os.path.join(here, "kombalt"), shutil.which("kombalt")]
    for c in candidates:
        if c and os.path.isfile(c) and os.access(c, os.X_OK):
            return os.path.realpath(c)
    raise cli.Failure(f"{cli.clean(given)}: not an executable file" if given else
                      "no kombalt to run: give it with --program PATH")


def out_dir(given):
    path = given or time.strftime("kombalt-survey-%Y%m%d-%H%M%S")
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as e:
        raise cli.Failure(f"{cli.clean(path)}: cannot be made: {e.strerror}")
    return os.path.realpath(path)


def present_terminals(chosen, control, wayland):
    needs = {name: n for name, n, _ in terminals.TERMINALS}
    present = []
    for name in chosen:
        why = terminals.cannot_start(name, wayland)
        if not terminals.installed(name, needs[name], wayland):
            cli.say(PROG, f"{name}: not installed, skipped")
        elif why:
            cli.say(PROG, f"{name}: {why}, skipped")
        else:
            present.append(name)
    if not present:
        raise cli.Failure("none of the terminals asked for is installed and can start here "
                          "(see --list)")
    if control:
        if control not in present:
            raise cli.Failure(f"--control: {control} is not among the terminals measured")
        present.append(control + CONTROL)
    return present


class How:
    """What every window runs: the program with its options, and the watcher (None: not
    watched)."""

    def __init__(self, program, watcher, options=()):
        self.program, self.watcher, self.options = program, watcher, list(options)


def survey(args, chosen):
    started = time.monotonic()
    if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        raise cli.Failure("no display: DISPLAY and WAYLAND_DISPLAY are unset; run it in a desktop "
                          "session or under X, e.g. xvfb-run -a -s '-screen 0 1920x1080x24' "
                          + PROG)
    program = find_program(args.program)
    wayland = bool(os.environ.get("WAYLAND_DISPLAY"))
    watcher = None if args.no_watch else watcher_for(wayland and not os.environ.get("DISPLAY"))
    lock = hold_display() if watcher else None
    out = out_dir(args.out)
    present = present_terminals(chosen, args.control, wayland)
    load = list(os.getloadavg())
    limit_ms = args.settle or DEFAULT_SETTLE
    # A short directory of its own: a socket's path must stay under about 100 bytes.
    work = tempfile.mkdtemp(prefix="ks-", dir="/tmp")
    opened = []
    try:
        ctx = terminals.Context(work, os.path.join(work, "tmux"), os.path.join(work, "tmux.conf"),
                                f"kombalt-survey-{os.getpid()}", wayland)
        terminals.prepare(ctx)
        how = How(program, watcher, ["--no-margins"] if args.no_margins else [])
        for name in present:
            w = windows.Window(name, ctx, how)
            cli.say(PROG, f"starting {name} ({len(opened) + 1}/{len(present)})")
            why = w.open()
            if why:
                cli.say(PROG, f"{name}: {why}, skipped")
                w.close(quit_first=False)
                continue
            if watcher and not w.watched:
                cli.say(PROG, f"{name}: {w.why_unwatched}: its figures taken in only")
            opened.append(w)
        if not opened:
            raise cli.Failure("no terminal could start its trials")
        plan = trials.Plan(started, (args.budget or DEFAULT_BUDGET) * 60,
                           args.cycles or trials.MOST_CYCLES, limit_ms * 1000, args.timeout,
                           windows.place_all(opened))
        outcome = trials.run(opened, plan, lambda: neighbours_now(opened, limit_ms),
                             lambda text: cli.say(PROG, text))
        for name, why in outcome.dropped:
            cli.say(PROG, f"{name}: {why}, left out")
        for name, t in outcome.counted_out:
            cli.say(PROG, f"{name}: {t.part} {t.method} of cycle {t.cycle} was still changing "
                    f"after its settle {t.taken} times, counted out")
        info = {"seconds": 0, "load": load, "why": outcome.why or "the end of the trials",
                "budget_s": plan.budget_s, "cycles": outcome.cycles}
        runs = close_all(opened, limit_ms, info, started, out)
        opened = []
    finally:
        for w in opened:
            w.close(quit_first=False)
        shutil.rmtree(work, ignore_errors=True)
        if lock:
            lock.close()
    if not runs:
        raise cli.Failure("no terminal gave a record")
    report.write(runs, out, lambda text: cli.say(PROG, text))
    return 0


def provisional(w, limit_ms):
    """A record of the window's trials so far, as the ranking reads one (counts of 1: only the
    ratios of the rates count for the stop rule)."""
    parts = {}
    for t in w.trials:
        if t.cycle == 0:
            continue
        f = parts.setdefault(t.part, {"direct": None, "bios": None})
        if f[t.method] is None:
            f[t.method] = {"lines": 1, "lines_per_second": 0, "samples_us": [], "kept": [],
                           "cycles": []}
        f[t.method]["samples_us"].append(max(1, t.end - t.start))
        f[t.method]["kept"].append(True)
        f[t.method]["cycles"].append(t.cycle)
    raw = {"program": "kombalt", "schema": 3, "label": w.name, "trials": True, "parts": parts}
    raw["shown"] = shown.shown_object(w.trials, parts, w.watched, w.why_unwatched, limit_ms)
    return raw


def neighbours_now(opened, limit_ms):
    """The intervals of each ranked terminal against the one above, as the trials stand."""
    raws = [provisional(w, limit_ms) for w in opened if any(t.cycle for t in w.trials)]
    if len(raws) < 2:
        return []
    runs = [records.parse_record(r, r["label"]) for r in raws]
    groups = figures.group_runs(runs)
    return ranking.rank(groups, figures.columns(runs)).neighbours()


def close_all(opened, limit_ms, info, started, out):
    """Ends every window, its record with what its window showed and how the survey went
    written to DIR/survey.jsonl; the runs."""
    kept = []
    for w in opened:
        run = w.close()
        if run is None:
            cli.say(PROG, f"{w.name}: kombalt wrote no sound record, left out")
            continue
        run.raw["shown"] = shown.shown_object(w.trials, run.raw["parts"], w.watched,
                                              w.why_unwatched, limit_ms)
        kept.append(run.raw)
    info["seconds"] = round(time.monotonic() - started, 1)
    jsonl = os.path.join(out, "survey.jsonl")
    with open(jsonl, "w", encoding="utf-8") as f:
        for raw in kept:
            raw["survey"] = info
            f.write(json.dumps(raw, ensure_ascii=False) + "\n")
    return [records.parse_record(raw, raw["label"]) for raw in kept]


def watcher_for(wayland_only):
    """kombalt-watch beside this tool, else on PATH; none under Wayland alone, which it cannot
    watch (the survey then says so and gives the figures taken in)."""
    if wayland_only:
        cli.say(PROG, "Wayland has no way to watch another program's window: figures taken in "
                "only")
        return None
    here = os.path.dirname(os.path.realpath(sys.argv[0]))
    for c in (os.path.join(here, "kombalt-watch"), shutil.which("kombalt-watch")):
        if c and os.access(c, os.X_OK):
            return c
    raise cli.Failure("no kombalt-watch beside this tool or on PATH; --no-watch measures "
                      "without it")


def hold_display():
    """A watched survey needs a display of its own: the watcher takes the next window mapped,
    so another survey's windows would be taken for this one's."""
    name = "".join(c if c.isalnum() else "_" for c in os.environ.get("DISPLAY", ""))
    path = os.path.join(tempfile.gettempdir(), f".kombalt-watch-display{name}.lock")
    lock = open(path, "a+")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        lock.seek(0)
        holder = lock.read().strip() or "another process"
        lock.close()
        raise cli.Failure(f"the display {os.environ.get('DISPLAY')} is watched by another "
                          f"survey ({holder}): a watched survey needs a display of its own "
                          "(or --no-watch)")
    lock.seek(0)
    lock.truncate()
    lock.write(f"process {os.getpid()}\n")
    lock.flush()
    return lock


def report_again(args):
    runs = records.read_runs([args.source], PROG)
    if not runs:
        raise cli.Failure(f"{cli.clean(args.source)}: no kombalt results")
    out = out_dir(args.out)
    copy = os.path.join(out, "survey.jsonl")
    if not os.path.exists(copy) or not os.path.samefile(copy, args.source):
        shutil.copyfile(args.source, copy)
    report.write(runs, out, lambda text: cli.say(PROG, text))
    return 0
