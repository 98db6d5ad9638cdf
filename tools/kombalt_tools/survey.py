"""kombalt-survey: one unattended run of kombalt a round in every terminal emulator installed,
in rounds of a new order each, all at one size and font; then the ranking, the tables and the
chart of the runs."""
import fcntl
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from . import chart, cli, compare, figures, ranking, records, shown, table, terminals, version

PROG = "kombalt-survey"
# The default rule of repetitions: each part until 200 ms, with which the README's three surveys
# reversed no verdict and the control held.
DEFAULT_MIN_TIME = version.SURVEY_MIN_TIME
CONTROL = " (control)"
RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "runner.py")


def parser():
    p = cli.Parser(PROG, f"Runs 'kombalt --batch' once a round in each terminal emulator installed "
                   f"here\n({terminals.COLUMNS} x {terminals.ROWS}, {terminals.FONT} "
                   f"{terminals.SIZE}) and writes DIR/survey.jsonl (every run), DIR/survey.md\n"
                   "(the ranking and the rates) and DIR/survey.svg (the chart); the ranking also "
                   "goes to\nstandard output, the progress to standard error.",
                   epilog=f"Report problems and read more: {cli.readme_path(__file__)}")
    p.add_argument("--rounds", type=_count(1, 99), help="rounds, each terminal once a round in a "
                   "new order (default 3)")
    p.add_argument("--min-time", type=_count(1, version.MAX_MIN_TIME_MS), metavar="MS",
                   help="passed on to kombalt: each timed part repeated until its repetitions "
                   f"add up to MS milliseconds and number at least "
                   f"{version.MIN_TIME_REPETITIONS} (default {DEFAULT_MIN_TIME})")
    p.add_argument("--repeat", type=_count(1, version.MAX_REPEAT), help="passed on to kombalt instead of "
                   "--min-time: each timed part N times")
    p.add_argument("--control", metavar="NAME", help="one terminal twice a round, as NAME and "
                   "'NAME (control)': the survey says whether it tells the two apart, which it "
                   "should almost never do")
    p.add_argument("--settle", type=_count(0, version.MAX_SETTLE_MS), help="passed on to kombalt: milliseconds "
                   "of nothing sent around each repetition, in which the window shows its last "
                   "frame (default 300)")
    p.add_argument("--no-watch", action="store_true", help="no watcher of the windows: the "
                   "figures taken in only (the display may then be shared)")
    p.add_argument("--timeout", type=_count(1, 3600), default=240,
                   help="seconds one run may take before it is stopped (default 240)")
    p.add_argument("--only", metavar="LIST", help="only these terminals, by name, comma-separated "
                   "(see --list)")
    p.add_argument("--list", action="store_true", help="the known terminals and whether each is "
                   "installed")
    p.add_argument("--out", metavar="DIR", help="where the results go (default "
                   "kombalt-survey-DATE)")
    p.add_argument("--program", metavar="PATH", help="the kombalt to run (default: the one beside "
                   "this tool, else on PATH)")
    p.add_argument("--from", dest="source", metavar="FILE", help="run nothing: the ranking, tables "
                   "and chart of an earlier survey.jsonl")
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
    if args.repeat is not None and args.min_time is not None:
        raise cli.usage_error(PROG, "--repeat and --min-time: give one rule for the repetitions, "
                              "not both")
    if args.control is not None and args.control not in terminals.NAMES:
        raise cli.usage_error(PROG, f"--control: unknown terminal {args.control!r}; known: "
                              f"{', '.join(terminals.NAMES)}")
    if args.list:
        wayland = bool(os.environ.get("WAYLAND_DISPLAY"))
        for name, needs, _ in terminals.TERMINALS:
            state = "installed" if terminals.installed(name, needs, wayland) else "not installed"
            print(f"{name}: {state}")
        return 0
    chosen = choose(args.only)
    if args.source:
        conflicting = [o for o, v in (("--only", args.only), ("--rounds", args.rounds),
                                      ("--repeat", args.repeat), ("--program", args.program),
                                      ("--min-time", args.min_time),
                                      ("--settle", args.settle),
                                      ("--no-watch", args.no_watch or None))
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


def survey(args, chosen):
    if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        raise cli.Failure("no display: DISPLAY and WAYLAND_DISPLAY are unset; run it in a desktop "
                          "session or under X, e.g. xvfb-run -a -s '-screen 0 1920x1080x24' "
                          + PROG)
    program = find_program(args.program)
    watcher = None if args.no_watch else watcher_for(wayland_only())
    lock = hold_display() if watcher else None
    out = out_dir(args.out)
    wayland = bool(os.environ.get("WAYLAND_DISPLAY"))
    needs = {name: n for name, n, _ in terminals.TERMINALS}
    present = []
    for name in chosen:
        if terminals.installed(name, needs[name], wayland):
            present.append(name)
        else:
            cli.say(PROG, f"{name}: not installed, skipped")
    if not present:
        raise cli.Failure("none of the terminals asked for is installed (see --list)")
    if args.control:
        if args.control not in present:
            raise cli.Failure(f"--control: {args.control} is not among the terminals measured")
        present.append(args.control + CONTROL)
    rounds = args.rounds or 3
    rule = (["--repeat", str(args.repeat)] if args.repeat else
            ["--min-time", str(args.min_time or DEFAULT_MIN_TIME)])
    settle = 0 if args.no_watch else (300 if args.settle is None else args.settle)
    jsonl = os.path.join(out, "survey.jsonl")
    open(jsonl, "w").close()
    # A short directory of its own: tmux's socket path must stay under about 100 bytes.
    work = tempfile.mkdtemp(prefix="ks-", dir="/tmp")
    try:
        ctx = terminals.Context(work, os.path.join(work, "tmux"), os.path.join(work, "tmux.conf"),
                                f"kombalt-survey-{os.getpid()}", wayland)
        terminals.prepare(ctx)
        how = Runs(program, rule, settle, watcher, args.timeout)
        runs = measure(ctx, present, rounds, how, jsonl)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if lock:
            lock.close()
    if not runs:
        raise cli.Failure("no terminal gave a result")
    return write_report(runs, out)


class Runs:
    """How each run goes: the program and its options, and the watcher of its window."""

    def __init__(self, program, rule, settle, watcher, timeout):
        self.program, self.rule, self.settle = program, rule, settle
        self.watcher, self.timeout = watcher, timeout


def wayland_only():
    return bool(os.environ.get("WAYLAND_DISPLAY")) and not os.environ.get("DISPLAY")


def watcher_for(wayland):
    """kombalt-watch beside this tool, else on PATH; none under Wayland alone, which it cannot
    watch (the survey then says so and gives the figures taken in)."""
    if wayland:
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


def measure(ctx, names, rounds, how, jsonl):
    runs, took = [], []
    total = rounds * len(names)
    for rnd in range(1, rounds + 1):
        order = random.sample(names, len(names))
        for k, name in enumerate(order, 1):
            done = (rnd - 1) * len(names) + k - 1
            left = "" if not took else (f", about {time_left(sum(took) / len(took) * (total - done))}"
                                        " left")
            cli.say(PROG, f"round {rnd}/{rounds}, terminal {k}/{len(names)} ({name}){left}")
            start = time.monotonic()
            run, why = run_one(ctx, name, rnd, how)
            took.append(time.monotonic() - start)
            if run is None:
                cli.say(PROG, f"{name}: {why}, skipped")
                continue
            with open(jsonl, "a", encoding="utf-8") as f:
                f.write(json.dumps(dict(run.raw, survey_round=rnd), ensure_ascii=False) + "\n")
            run.survey_round = rnd
            runs.append(run)
    return runs


def time_left(seconds):
    return f"{round(seconds / 60)} min" if seconds >= 90 else f"{max(1, round(seconds))} s"


def run_one(ctx, name, rnd, how):
    tag = "".join(c if c.isalnum() else "-" for c in name) + f"-{rnd}"
    files = {k: os.path.join(ctx.work, f"{tag}.{k}")
             for k in ("pid", "done", "log", "jsonl", "ready", "watch")}
    command = [sys.executable, RUNNER, files["pid"], files["done"], files["log"], "--",
               how.program, "--batch", *how.rule, "--settle", str(how.settle),
               "--json", files["jsonl"], "--label", name]
    base = name.removesuffix(CONTROL)  # the control is the same terminal under another label
    builder = dict((n, b) for n, _, b in terminals.TERMINALS)[base]
    env = dict(terminals.environment(ctx), **terminals.extra_environment(base, ctx))
    watch = start_watcher(how.watcher, files) if how.watcher else None
    if how.watcher and watch is None:
        return None, "its watcher could not start"
    with open(os.path.join(ctx.work, f"{tag}.out"), "wb") as out:
        try:
            term = subprocess.Popen(builder(command, ctx), env=env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=out, start_new_session=True)
        except OSError as e:
            stop_watcher(watch)
            return None, f"failed to start: {e.strerror}"
        ended = wait_for(files["done"], term, how.timeout)
        stop(files["pid"], term, name, ctx)
    watched = stop_watcher(watch) == 0 and "# kombalt-watch" in read(files["watch"])
    if not os.path.exists(files["done"]):
        if ended == "timeout":
            return None, f"no result in {how.timeout} s, stopped"
        return None, "failed to start: " + last_line(os.path.join(ctx.work, f"{tag}.out"))
    run, why = check_run(read(files["done"]), read(files["jsonl"]), last_line(files["log"]),
                         name)
    if os.environ.get("KOMBALT_SURVEY_KEEP"):  # a developer's look at the watcher's log
        shutil.copy(files["watch"], os.path.join(os.environ["KOMBALT_SURVEY_KEEP"], tag + ".watch"))
    if run is not None:
        run.raw["shown"] = (shown.join(run.raw, shown.read_changes(read(files["watch"])))
                            if watched else
                            shown.unwatched("the watcher saw no window: " +
                                            last_line(files["watch"] + ".err")))
        run = records.parse_record(run.raw, name)
    return run, why


def start_watcher(tool, files):
    """The watcher of the next window mapped, once it is ready to see it."""
    watch = subprocess.Popen([tool, "--next-window", "--ready", files["ready"], "--out",
                              files["watch"]], stdin=subprocess.PIPE,
                             stderr=open(files["watch"] + ".err", "wb"))
    for _ in range(100):
        if os.path.exists(files["ready"]):
            return watch
        if watch.poll() is not None:
            break
        time.sleep(0.05)
    stop_watcher(watch)
    return None


def stop_watcher(watch):
    """Ends the watcher by closing its input; its status (0 where it watched to the end)."""
    if watch is None:
        return None
    try:
        watch.stdin.close()
        return watch.wait(timeout=10)
    except subprocess.TimeoutExpired:
        watch.kill()
        return watch.wait()


def wait_for(done, term, timeout):
    """Until the run's done-file is there (some terminals hand their window to a server and
    return at once), the terminal ended without ever starting the run, or the time is up."""
    end = time.monotonic() + timeout
    gone_since = None
    while not os.path.exists(done):
        if time.monotonic() > end:
            return "timeout"
        if term.poll() is not None:
            gone_since = gone_since or time.monotonic()
            if time.monotonic() - gone_since > 10:
                return "ended"
        time.sleep(0.1)
    return "done"


def stop(pid_file, term, name, ctx):
    """Ends what this run started, and only that: the runner's process group, the terminal's,
    then this survey's own tmux server or GNU screen session."""
    try:
        with open(pid_file) as f:
            pgid = int(f.read().split()[1])
        os.killpg(pgid, signal.SIGTERM)
    except (OSError, ValueError, IndexError):
        pass
    for sig in (signal.SIGTERM, signal.SIGKILL):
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
    name = name.removesuffix(CONTROL)
    if name == "tmux in xterm":
        subprocess.run(["tmux", "-S", ctx.tmux_socket, "kill-server"], **quiet)
    if name == "GNU screen in xterm":
        subprocess.run(["screen", "-S", ctx.screen_session, "-X", "quit"], **quiet)


def check_run(done, json_text, log_line, name):
    """The run's record where it ran whole at the survey's size; else None and why not."""
    status = done.strip()
    if status != "0" or not json_text.strip():
        return None, f"kombalt ended with status {status or '?'}: {log_line}"
    try:
        run = records.parse_line(json_text.strip().splitlines()[-1].encode("utf-8"), name)
    except records.BadRecord as why:
        return None, f"its record is not sound: {why}"
    if (run.columns, run.rows) != (terminals.COLUMNS, terminals.ROWS):
        return None, f"ran at {run.columns}x{run.rows}, not {terminals.COLUMNS}x{terminals.ROWS}"
    return run, ""


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def last_line(path):
    lines = read(path).strip().splitlines()
    return cli.clean(lines[-1]) if lines else "(nothing said)"


def report_again(args):
    runs = records.read_runs([args.source], PROG)
    if not runs:
        raise cli.Failure(f"{cli.clean(args.source)}: no kombalt results")
    out = out_dir(args.out)
    copy = os.path.join(out, "survey.jsonl")
    if not os.path.exists(copy) or not os.path.samefile(copy, args.source):
        shutil.copyfile(args.source, copy)
    return write_report(runs, out)


def header(runs):
    rounds = max((r.survey_round for r in runs), default=0)
    cols = {(r.columns, r.rows) for r in runs}
    size = "{} x {}".format(*cols.pop()) if len(cols) == 1 else "several sizes of"
    hosts = {json.dumps(r.host, sort_keys=True) for r in runs}
    host = json.loads(hosts.pop()) if len(hosts) == 1 else None
    where = ("several machines" if host is None else
             " ".join(str(host[k]) for k in ("kernel", "machine") if k in host) or "machine unknown")
    if host and host.get("cpu"):
        where += f", {host['cpu']}" + (f" ({host['cores']} cores)" if host.get("cores") else "")
    what = (f"{rounds} round{'s' if rounds != 1 else ''}" if rounds else
            f"{len(runs)} run{'s' if len(runs) != 1 else ''} (not a survey)")
    rules = sorted({f"--min-time {r.min_time_ms}" if r.min_time_ms else f"--repeat {r.repeat}"
                    for r in runs})
    settles = sorted({int(r.raw.get("settle_ms", 0)) for r in runs})
    settle = f", --settle {'/'.join(map(str, settles))}" if any(settles) else ""
    day = figures.shared_day(runs) or "several days"
    return f"Survey of {size} terminals, {what}, {'/'.join(rules)}{settle}, {where}, {day}"


def score(x):
    return f"{x:.2f}" if x is not None else "–"


def ranking_table(rk):
    measure = "shown" if rk.measure == figures.SHOWN else "taken in"
    lines = [f"| rank | terminal | {measure}: to the best | against the one above |"
             + (" taken in: to the best |" if rk.measure == figures.SHOWN else "")
             + " points, median of the rounds | rounds |",
             "|---:|---|---:|---|" + ("---:|" if rk.measure == figures.SHOWN else "")
             + "---:|---:|"]
    for i, s in enumerate(rk.standings, 1):
        taken = f" {score(rk.taken.get(s.group.name))} |" if rk.measure == figures.SHOWN else ""
        lines.append(f"| {i} | {table.md(s.group.name)} | {score(s.score)} | "
                     f"{table.md(s.verdict)} |{taken} {table.thousands(ranking.points(s.group))} | "
                     f"{len(s.group.runs)} |")
    return lines


def apart_table(rk):
    lines = ["| terminal | taken in: to the best | points, median of the rounds | why not watched |",
             "|---|---:|---:|---|"]
    for s in rk.apart:
        why = {r.unwatched for r in s.group.runs if r.unwatched} or {"not watched"}
        lines.append(f"| {table.md(s.group.name)} | {score(s.score)} | "
                     f"{table.thousands(ranking.points(s.group))} | {table.md(', '.join(sorted(why)))} |")
    return lines


def ratio_table(groups, cols, measure, ranked):
    """Each part and method's rate and its ratio to the best terminal's, with its interval."""
    head = "| terminal | " + " | ".join(f"{c.title} ({c.unit}/s)" for c in cols) + " |"
    lines = [head, "|---|" + "|".join("---:" for _ in cols) + "|"]
    for g in groups:
        cells = []
        for c in cols:
            m = figures.mark(g, c, measure)
            if m.value is None:
                cells.append(m.note)
                continue
            r = compare.to_best(g, c, ranked, measure)
            cells.append(f"{table.thousands(m.value)}" + (f" ({r.text()})" if r else ""))
        lines.append(f"| {table.md(g.name)} | " + " | ".join(cells) + " |")
    return lines


CAPTION = ("Ratios are to the best terminal of each part and method (below 1 is slower); an "
           "overall figure is the geometric mean of the ratios over the parts and methods every "
           "ranked terminal has. Intervals are 95 %, paired by round: Student's t over the "
           "logarithms of the per-round ratios of the two terminals (each round one ratio; one "
           "round gives no interval); \"clearly\" only where the interval excludes 1.")


def control_lines(ctrl):
    if ctrl is None:
        return []
    n, bad = len(ctrl.columns), ctrl.clearly_different
    verdict = "clearly different" if ctrl.overall and ctrl.overall.excludes_one() else \
        "no clear difference"
    return ["", f"Control: {table.md(ctrl.name)} run twice a round as {table.md(ctrl.name)} and "
            f"{table.md(ctrl.name)} (control): {verdict} overall "
            f"({ctrl.overall.text() if ctrl.overall else '–'}); clearly different in {len(bad)} "
            f"of {n} parts and methods" + (f" ({', '.join(c.title for c in bad)})" if bad else "")
            + "."]


def write_report(runs, out):
    groups = figures.group_runs(runs)
    cols = figures.columns(runs)
    rk = ranking.rank(groups, cols)
    controls = [g.label.removesuffix(CONTROL) for g in groups if g.label.endswith(CONTROL)]
    control_name = controls[0] if controls else None
    ctrl = ranking.control(groups, cols, control_name or "", rk.measure) if control_name else None
    ordered = rk.groups
    shown_ranked = rk.measure == figures.SHOWN
    text = [header(runs), ""]
    text += ["Ranked by what the windows showed (the last change of each repetition's pixels); "
             "taken in (the terminal's answer to a request after the last byte) beside:"
             if shown_ranked else "Ranked by what the terminals took in (the answer to a request "
             "after the last byte); no window was watched:", ""]
    text += ranking_table(rk)
    if rk.apart:
        text += ["", "Not watched (listed apart, never in the ranking above):", ""] + apart_table(rk)
    text += control_lines(ctrl)
    text += ["", CAPTION]
    if shown_ranked:
        text += ["", "Rates shown, median of the rounds, and their ratio to the best:", ""]
        text += ratio_table(ordered, cols, figures.SHOWN, [s.group for s in rk.standings])
        text += ["", "Frames shown of the steps drawn (at the watcher's sampling):", ""]
        text += table.frames_table(ordered, cols)
    text += ["", "Rates taken in, median of the rounds, and their ratio to the best:", ""]
    text += ratio_table(ordered, cols, figures.TAKEN, ordered)
    with open(os.path.join(out, "survey.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(text) + "\n")
    what = "shown" if shown_ranked else "taken in"
    captions = [header(runs),
                f"Rows in the order of the ranking by what was {what} (the geometric mean of the "
                "ratios to the best); each mark the median of the rounds"]
    svg = chart.svg(ordered, cols, f"KOMBALT survey: how fast each terminal "
                    f"{'shows' if shown_ranked else 'takes in'} its screens", captions,
                    rk.places())
    with open(os.path.join(out, "survey.svg"), "w", encoding="utf-8") as f:
        f.write(svg)
    for i, s in enumerate(rk.standings, 1):
        beside = f", taken in {score(rk.taken.get(s.group.name))}" if shown_ranked else ""
        verdict = f"  {s.verdict}" if s.verdict else ""
        print(f"{i:>2}. {s.group.name}  {what} {score(s.score)}{beside}{verdict}")
    for s in rk.apart:
        print(f" -. {s.group.name}  not watched, taken in {score(s.score)}")
    for line in control_lines(ctrl)[1:]:
        print(line)
    cli.say(PROG, f"results: {os.path.join(out, 'survey.jsonl')}, tables: "
            f"{os.path.join(out, 'survey.md')}, chart: {os.path.join(out, 'survey.svg')}")
    return 0
