"""kombalt-survey --from: nothing run, the ranking, tables and chart of records read as data,
from files or standard input: an earlier survey's, or the user's own kombalt --json runs; what
sets the labels apart said first, labels of different sizes ranked only when asked."""
import io
import os
import sys

from . import cli, differences, records, results_dir, whole_file

def report_again(args, prog):
    sources = args.source
    if sources.count("-") > 1:
        raise cli.usage_error(prog, "--from: standard input (-) is read once")
    if "-" in sources and sys.stdin.isatty():
        raise cli.usage_error(prog, "--from -: standard input is a terminal: pipe the records "
                              "in, or give their file")
    piped = io.BytesIO(sys.stdin.buffer.read()) if "-" in sources else None
    runs = records.read_runs(sources, prog, stdin=piped, offer_skip=False)
    names = ", ".join("standard input" if s == "-" else s for s in sources)
    if not runs:
        raise cli.Failure(f"{cli.clean(names)}: no kombalt results")
    sizes = {(r.columns, r.rows) for r in runs}
    if len(sizes) > 1 and not args.mixed_sizes:
        each = "; ".join(f"{label}: {', '.join(seen['size'])}"
                         for label, seen in differences.by_label(runs).items())
        raise cli.Failure(f"the records are of {len(sizes)} sizes ({cli.clean(each)}): rates "
                          "grow with the rows and columns drawn, so they are not ranked "
                          "together; run each terminal at one size (80 x 25), or give "
                          "--mixed-sizes to rank them all the same")
    first = next((s for s in sources if s != "-"), None)
    out = results_dir.out_dir(args.out, sources, os.path.dirname(first) if first else ".", prog)
    copy = os.path.join(out, "survey.jsonl")
    if not os.path.exists(copy):
        whole_file.write(copy, b"".join(_ended(piped.getvalue() if s == "-" else _read(s))
                                        for s in sources), exclusive=True)
    results_dir.report_whole(runs, out, lambda text: cli.say(prog, text), differences.lines(runs))
    return 0


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        raise cli.Failure(f"{cli.clean(path)}: cannot be read: {e.strerror}")


def _ended(data):
    return data if not data or data.endswith(b"\n") else data + b"\n"
