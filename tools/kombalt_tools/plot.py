"""kombalt-plot: kombalt's JSON Lines results as a chart (SVG, or PNG) or a Markdown table."""
import os
import sys

from . import chart, cli, figures, records, table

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


def captions(runs):
    day = figures.shared_day(runs)
    lines = [f"{len(runs)} run{'s' if len(runs) != 1 else ''}"
             + (f", {day}" if day else "") + ": each mark the median rate of its part and method"]
    return lines


def render(runs, as_table=False, as_png=False):
    groups = figures.group_runs(runs)
    cols = figures.columns(runs)
    if as_table:
        return "\n".join(table.rate_table(groups, cols)) + "\n"
    text = chart.svg(groups, cols, "KOMBALT: how fast each terminal takes in its screens",
                     captions(runs))
    return chart.png(text) if as_png else text


def emit(data, output):
    if output == "-":
        out = sys.stdout.buffer
        out.write(data if isinstance(data, bytes) else data.encode("utf-8"))
        out.flush()
        return
    with open(output, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def main(argv):
    args = parser().parse_args(argv)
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
