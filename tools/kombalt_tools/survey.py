"""kombalt-survey: every terminal emulator installed here, all at one size and font, each window
opened once and kept for the whole survey, measured in interleaved trials (trials.py) until the
ranking is sure enough or the budget is spent; then the ranking, the tables and the chart."""
import os
import shutil
import signal
import sys
import tempfile
import time

from . import (cli, display, from_records, results_dir, survey_records, survey_signals,
               terminals, trials, version, whole_file, windows)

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
    p.add_argument("--budget", type=cli.count(1, 600), metavar="MINUTES",
                   help=f"the survey's time, start-ups included (default {DEFAULT_BUDGET})")
    p.add_argument("--cycles", "--rounds", dest="cycles", type=cli.count(1, trials.MOST_CYCLES),
                   metavar="N", help="at most N cycles, however sure the ranking is before")
    p.add_argument("--control", metavar="NAME", help="one terminal twice, as NAME and "
                   "'NAME (control)': the survey says whether it tells the two apart, which it "
                   "should almost never do")
    p.add_argument("--settle", type=cli.count(50, version.MAX_SETTLE_MS), metavar="MS",
                   help=f"the longest settle around a trial (default {DEFAULT_SETTLE}); the "
                   "fixed one of a window not watched")
    p.add_argument("--no-watch", action="store_true", help="no watcher of the windows: the "
                   "figures taken in only (the display may then be shared), the terminals one "
                   "at a time so that no window covers another")
    p.add_argument("--no-margins", action="store_true", help="passed on to kombalt: the "
                   "side-by-side panes repainted in every terminal, none scrolled inside "
                   "left/right margins, so that all are driven alike")
    p.add_argument("--timeout", type=cli.count(1, 3600), default=240,
                   help="seconds kombalt may take to answer in a trial (default 240)")
    p.add_argument("--only", metavar="LIST", help="only these terminals, by name, comma-separated "
                   "(see --list)")
    p.add_argument("--list", action="store_true", help="the known terminals and whether each is "
                   "installed and can start here")
    p.add_argument("--out", metavar="DIR", help="where the results go (default "
                   "kombalt-survey-DATE)")
    p.add_argument("--program", metavar="PATH", help="the kombalt to run (default: the one beside "
                   "this tool or, from a build, the build's, else on PATH)")
    p.add_argument("--from", dest="source", metavar="FILE", nargs="+", action="extend",
                   help="run nothing: the ranking, tables and chart of an earlier survey.jsonl, "
                   "or of your own kombalt --json runs (each run a unit: Welch's interval over "
                   "each label's runs); several files, or --from again, add up; - reads "
                   "standard input. Without --out, the results go beside the first file")
    p.add_argument("--mixed-sizes", action="store_true", help="with --from: rank labels whose "
                   "records differ in size all the same (rates grow with the screen)")
    for gone in ("--repeat", "--min-time"):
        p.add_argument(gone, dest=gone[2:].replace("-", "_"), metavar="N", help="refused: a "
                       "survey's trials are one repetition each (see --budget)")
    return p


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
                                      ("--no-margins", args.no_margins or None),
                                      ("--timeout", args.timeout if args.timeout != 240 else None))
                       if v is not None]
        if conflicting:
            raise cli.usage_error(PROG, f"--from runs nothing: it cannot go with "
                                  f"{', '.join(conflicting)}")
        return from_records.report_again(args, PROG)
    if args.mixed_sizes:
        raise cli.usage_error(PROG, "--mixed-sizes goes with --from: a survey's terminals all "
                              "run at one size")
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
    # Beside this tool once installed; in a build, build/src/kombalt beside build/tools.
    candidates = [given] if given else [os.path.join(here, "kombalt"),
                                        os.path.join(here, "..", "src", "kombalt"),
                                        shutil.which("kombalt")]
    for c in candidates:
        if c and os.path.isfile(c) and os.access(c, os.X_OK):
            return os.path.realpath(c)
    raise cli.Failure(f"{cli.clean(given)}: not an executable file" if given else
                      "no kombalt to run: give it with --program PATH")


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
    watcher = None if args.no_watch else display.watcher_for(
        wayland and not os.environ.get("DISPLAY"), PROG)
    out = results_dir.out_dir(args.out, prog=PROG)
    whole_file.check_writable(out)
    present = present_terminals(chosen, args.control, wayland)
    lock = display.hold(watcher is not None, PROG)
    load = list(os.getloadavg())
    limit_ms = args.settle or DEFAULT_SETTLE
    say = lambda text: cli.say(PROG, text)  # noqa: E731
    survey_signals.arm()
    work = tempfile.mkdtemp(prefix="ks-", dir=results_dir.work_root())
    budget_s = (args.budget or DEFAULT_BUDGET) * 60
    # Unwatched, nothing places the windows: each terminal is then surveyed alone, so that no
    # window covers another (a covered one draws less and measures fast).
    alone = watcher is None and len(present) > 1
    batches = [[name] for name in present] if alone else [present]
    if alone:
        say(f"not watched: the {len(present)} terminals one at a time, so that no window "
            "covers another")
    opened, taken, stopped, failed = [], [], None, None
    try:
        ctx = terminals.Context(work, os.path.join(work, "tmux"), os.path.join(work, "tmux.conf"),
                                f"kombalt-survey-{os.getpid()}", wayland)
        terminals.prepare(ctx)
        how = How(program, watcher, ["--no-margins"] if args.no_margins else [])
        for k, batch in enumerate(batches):
            # Each batch its share of what is left of the budget.
            now = time.monotonic()
            share = (started + budget_s - now) / (len(batches) - k) if alone else budget_s
            begun = now if alone else started
            outcome = trials.Outcome()
            try:
                open_windows(batch, ctx, how, opened, (k, len(batches)) if alone else None,
                             begun + share + trials.CLOSE_S)
                plan = trials.Plan(begun, share, args.cycles or trials.MOST_CYCLES,
                                   limit_ms * 1000, args.timeout, windows.place_all(opened), say)
                trials.run(opened, plan, lambda: survey_records.neighbours_now(opened, limit_ms),
                           say, outcome)
            except survey_signals.Interrupted as e:
                stopped = e.sig
                say(f"{signal.Signals(e.sig).name}: ending every terminal; "
                    + (f"the {outcome.cycles} cycle(s) taken whole are kept" if outcome.cycles
                       else "no cycle was taken whole: nothing of it is kept"))
            except cli.Failure as f:  # a terminal of its own batch that could not start
                if not alone:
                    raise
                say(str(f))
                continue
            tell_held = survey_signals.hold(say)
            tell_held()
            tell(outcome)
            say(f"closing the windows ({len(opened)}); the records follow" if not alone else
                f"closing {batch[0]}")
            if stopped is None or outcome.cycles:
                why = (f"{signal.Signals(stopped).name}, after {outcome.cycles} cycle(s)"
                       if stopped else outcome.why or "the end of the trials")
                info = survey_records.info(load, why, budget_s, outcome.cycles,
                                           not stopped and not outcome.cut, alone)
                for raw in survey_records.take_all(
                        opened, limit_ms, outcome.cycles if stopped or outcome.cut else None,
                        say):
                    raw["survey"] = info
                    taken.append(raw)
            else:  # nothing of it is kept: its windows end without their records
                for w in opened:
                    w.close(quit_first=False)
            opened = []
            stopped = stopped or survey_signals.held()
            if stopped:
                break
            survey_signals.release()
        survey_signals.hold(say)()
        for raw in taken:
            raw["survey"]["seconds"] = round(time.monotonic() - started, 1)
        runs = survey_records.write(taken, out)
        if runs:
            results_dir.report_whole(runs, out, say)
    except survey_signals.Interrupted as e:  # between a batch's trials and the hold
        stopped = e.sig
    except cli.Failure as f:
        failed = f
    finally:
        survey_signals.hold(None)
        for w in opened:
            w.close(quit_first=False)
        shutil.rmtree(work, ignore_errors=True)
        lock.close()
    stopped = stopped or survey_signals.held()
    if failed is not None and stopped:
        say(str(failed))
    if stopped:
        survey_signals.die_by(stopped)
    if failed is not None:
        raise failed
    if not taken:
        raise cli.Failure("no terminal gave a record")
    return 0


def open_windows(present, ctx, how, opened, place=None, deadline=None):
    """Each terminal's window, one after the other (each watcher takes the next window mapped);
    `place`: (k, n) of a terminal surveyed alone, the k-th of n; none waited for past
    `deadline`."""
    for name in present:
        w = windows.Window(name, ctx, how)
        k, n = place if place else (len(opened), len(present))
        cli.say(PROG, f"starting {name} ({k + 1}/{n})")
        opened.append(w)  # ended on every way out, a signal's included
        why = w.open(deadline)
        if why:
            cli.say(PROG, f"{name}: {why}, skipped")
            opened.pop().close(quit_first=False)
            continue
        if how.watcher and not w.watched:
            cli.say(PROG, f"{name}: {w.why_unwatched}: its figures taken in only")
    if not opened:
        raise cli.Failure("no terminal could start its trials")


def tell(outcome):
    for name, t in outcome.counted_out:
        cli.say(PROG, f"{name}: {t.part} {t.method} of cycle {t.cycle} was still changing "
                f"after its settle {t.taken} times, counted out")


