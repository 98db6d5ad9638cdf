"""kombalt-plot: kombalt's JSON Lines results as a chart (SVG, or PNG) or a Markdown table."""
import os
import sys

from . import chart, cli, figures, ranking, records, table

PROG = "kombalt-plot"


def parser():
    p = cli.Parser(PROG, "Draws kombalt --json results as a chart: one row a label (the runs of one "
                   "label together),\none panel a timed part, a median mark a method with "
                   "whiskers, on logarithmic axes.\nReads standard input where no FILE is given "
                   "(or for -).",
                   epilog=f"Report problems and read more: {cli.readme_path(__file__)}")
    form = p.add_mutually_exclusive_group()
    form.add_argument("--png", action="store_true", help="a PNG image instead of SVG")
    form.add_argument("--table", action="store_true",
                      help="a Markdown table: each rate and its ratio to the first label's")
    p.add_argument("-o", "--output", metavar="FILE", default="-",
                   help="write to FILE instead of standard output")
    p.add_argument("--skip-bad", action="store_true",
                   help="leave out, with a warning, records that are not sound")
    p.add_argument("files", nargs="*", metavar="FILE.jsonl", default=["-"])
    return p


def captions(runs, ranked):
    day = figures.shared_day(runs)
    lines = [f"{len(runs)} run{'s' if len(runs) != 1 else ''}"
             + (f", {day}" if day else "") + ": each mark the median rate of its part and method"]
    if ranked:
        lines.append("Rows in the order of the ranking, each label's ratio to the best with its "
                     "95 % interval over its cycles or runs")
    return lines


def _ranks(groups):
    """Whether the groups can be ranked with intervals: some label has several units (a
    survey's cycles or rounds, or repeated runs)."""
    return any(len(figures.units(g, c)) > 1 for g in groups for c in figures.columns(g.runs))


def render(runs, as_table=False, as_png=False):
    groups = figures.group_runs(runs)
    cols = figures.columns(runs)
    if as_table:
        return "\n".join(table.rate_table(groups, cols)) + "\n"
    places = None
    if len(groups) > 1 and _ranks(groups):
        rk = ranking.rank(groups, cols)
        groups, places = rk.groups, rk.places()
    both = chart.with_shown(groups)
    title = ("KOMBALT: how fast each terminal shows (dots) and takes in (rings) its screens"
             if both else "KOMBALT: how fast each terminal takes in its screens")
    text = chart.svg(groups, cols, title, captions(runs, places is not None), places)
    return chart.png(text) if as_png else text


def emit(data, output):
    data = data if isinstance(data, bytes) else data.encode("utf-8")
    if output == "-":
        try:
            sys.stdout.buffer.write(data)
            sys.stdout.buffer.flush()
        except BrokenPipeError:
            raise
        except OSError as e:
            raise cli.Failure(f"standard output: {e.strerror}")
        return
    try:
        with open(output, "wb") as f:
            f.write(data)
    except OSError as e:
        raise cli.Failure(f"{cli.clean(output)}: {e.strerror}")


def main(argv):
    args = parser().parse_args(argv)
    if args.png and args.output == "-" and sys.stdout.isatty():
        raise cli.usage_error(PROG, "--png: standard output is a terminal: give -o FILE.png, "
                              "or send it to a file or a pipe")
    if "-" in args.files and sys.stdin.isatty():
        raise cli.usage_error(PROG, "no FILE.jsonl given, and standard input is a terminal: "
                              "give the results of kombalt --json, or pipe them in")
    runs = records.read_runs(args.files, PROG, args.skip_bad)
    if not runs:
        names = "standard input" if args.files == ["-"] else ", ".join(args.files)
        raise cli.Failure(f"no kombalt results in {cli.clean(names)}")
    if args.output != "-":
        folder = os.path.dirname(args.output) or "."
        if not os.path.isdir(folder):
            raise cli.Failure(f"{cli.clean(args.output)}: no directory {cli.clean(folder)}")
    emit(render(runs, args.table, args.png), args.output)
    return 0
