"""kombalt-survey: one unattended run of kombalt a round in every terminal emulator installed,
in rounds of a new order each, all at one size and font; then the ranking, the tables and the
chart of the runs."""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from . import chart, cli, figures, ranking, records, table, terminals

PROG = "kombalt-survey"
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
    p.add_argument("--repeat", type=_count(1, 100),
                   help="passed on to kombalt: each timed part N times (default 1)")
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
    if args.list:
        wayland = bool(os.environ.get("WAYLAND_DISPLAY"))
        for name, needs, _ in terminals.TERMINALS:
            state = "installed" if terminals.installed(name, needs, wayland) else "not installed"
            print(f"{name}: {state}")
        return 0
    chosen = choose(args.only)
    if args.source:
        conflicting = [o for o, v in (("--only", args.only), ("--rounds", args.rounds),
                                      ("--repeat", args.repeat), ("--program", args.program))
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
    rounds, repeat = args.rounds or 3, args.repeat or 1
    jsonl = os.path.join(out, "survey.jsonl")
    open(jsonl, "w").close()
    # A short directory of its own: tmux's socket path must stay under about 100 bytes.
    work = tempfile.mkdtemp(prefix="ks-", dir="/tmp")
    try:
        ctx = terminals.Context(work, os.path.join(work, "tmux"), os.path.join(work, "tmux.conf"),
                                f"kombalt-survey-{os.getpid()}", wayland)
        terminals.prepare(ctx)
        runs = measure(ctx, present, rounds, repeat, program, args.timeout, jsonl)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if not runs:
        raise cli.Failure("no terminal gave a result")
    return write_report(runs, out)


def measure(ctx, names, rounds, repeat, program, timeout, jsonl):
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
            run, why = run_one(ctx, name, rnd, repeat, program, timeout)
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


def run_one(ctx, name, rnd, repeat, program, timeout):
    tag = "".join(c if c.isalnum() else "-" for c in name) + f"-{rnd}"
    files = {k: os.path.join(ctx.work, f"{tag}.{k}") for k in ("pid", "done", "log", "jsonl")}
    command = [sys.executable, RUNNER, files["pid"], files["done"], files["log"], "--", program,
               "--batch", "--repeat", str(repeat), "--json", files["jsonl"], "--label", name]
    builder = dict((n, b) for n, _, b in terminals.TERMINALS)[name]
    env = dict(terminals.environment(ctx), **terminals.extra_environment(name, ctx))
    with open(os.path.join(ctx.work, f"{tag}.out"), "wb") as out:
        try:
            term = subprocess.Popen(builder(command, ctx), env=env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=out, start_new_session=True)
        except OSError as e:
            return None, f"failed to start: {e.strerror}"
        ended = wait_for(files["done"], term, timeout)
        stop(files["pid"], term, name, ctx)
    if not os.path.exists(files["done"]):
        if ended == "timeout":
            return None, f"no result in {timeout} s, stopped"
        return None, "failed to start: " + last_line(os.path.join(ctx.work, f"{tag}.out"))
    return check_run(read(files["done"]), read(files["jsonl"]), last_line(files["log"]), name)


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
    repeats = sorted({r.repeat for r in runs})
    day = figures.shared_day(runs) or "several days"
    return (f"Survey of {size} terminals, {what}, --repeat {'/'.join(map(str, repeats))}, "
            f"{where}, {day}")


def ranking_table(places):
    lines = ["| rank | terminal | points, median of the rounds | range over the rounds | rounds | |",
             "|---:|---|---:|---:|---:|---|"]
    for i, p in enumerate(places, 1):
        lines.append(f"| {i} | {table.md(p.group.name)} | {table.thousands(p.median)} | "
                     f"{table.thousands(p.low)}–{table.thousands(p.high)} | {p.rounds} | "
                     f"{table.md(p.verdict)} |")
    return lines


def write_report(runs, out):
    groups = figures.group_runs(runs)
    places = ranking.rank(groups)
    ordered = [p.group for p in places]
    cols = figures.columns(runs)
    text = [header(runs), ""] + ranking_table(places) + [
        "", "Rates, median of the rounds, and their ratio to the first terminal:", ""]
    text += table.rate_table(ordered, cols)
    with open(os.path.join(out, "survey.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(text) + "\n")
    captions = [header(runs),
                "Rows in the order of the ranking (points, DIRECT and BIOS added, median of the "
                "rounds); each mark the median of the rounds"]
    svg = chart.svg(ordered, cols, "KOMBALT survey: how fast each terminal takes in its screens",
                    captions, places)
    with open(os.path.join(out, "survey.svg"), "w", encoding="utf-8") as f:
        f.write(svg)
    for i, p in enumerate(places, 1):
        verdict = f"  ({p.verdict})" if p.verdict else ""
        print(f"{i:>2}. {p.group.name}  {table.thousands(p.median)} points{verdict}")
    cli.say(PROG, f"results: {os.path.join(out, 'survey.jsonl')}, tables: "
            f"{os.path.join(out, 'survey.md')}, chart: {os.path.join(out, 'survey.svg')}")
    return 0
