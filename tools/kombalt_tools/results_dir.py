"""Where a survey's files go: the --out directory (never one that holds a survey), a new one
beside where none is given, the work directory for its sockets, and the report written there."""
import os
import sys
import time

from . import cli, report


def out_dir(given, sources=(), beside=".", prog="kombalt-survey"):
    """The directory the results go to, made where needed. One that holds a survey already is
    refused (status 2), unless it holds the very records `--from` reads, alone. Where none is
    given, a new one beside: kombalt-survey-DATE, or -2, -3 after it where that is taken."""
    if not given:
        return new_dir(os.path.join(beside, time.strftime("kombalt-survey-%Y%m%d-%H%M%S")))
    path = given
    records_file = os.path.join(path, "survey.jsonl")
    own = (len(sources) == 1 and sources[0] != "-" and os.path.exists(records_file)
           and os.path.samefile(records_file, sources[0]))
    if os.path.lexists(records_file) and not own:
        raise cli.usage_error(prog, f"--out: {cli.clean(path)} holds a survey already "
                              f"({cli.clean(records_file)}): give a directory of its own")
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as e:
        raise cli.Failure(f"{cli.clean(path)}: cannot be made: {e.strerror}")
    return os.path.realpath(path)


def new_dir(base):
    """A directory made new (never one there already, whoever made it at the same second)."""
    for k in range(1, 1000):
        path = base if k == 1 else f"{base}-{k}"
        try:
            os.mkdir(path)
            return os.path.realpath(path)
        except FileExistsError:
            continue
        except OSError as e:
            raise cli.Failure(f"{cli.clean(path)}: cannot be made: {e.strerror}")
    raise cli.Failure(f"{cli.clean(base)}: a thousand of that name are there already")


def work_root():
    """Where the survey's own work directory goes: TMPDIR where its path is short enough for
    the sockets in it (about 100 bytes at most), else /tmp."""
    root = os.environ.get("TMPDIR", "")
    return root if root and len(root) <= 48 and os.path.isdir(root) else "/tmp"


def report_whole(runs, out, say, first=()):
    """The report, the lines `first` before it on standard output; a reader of standard output
    gone (| head) takes nothing from the files."""
    for step in (lambda: [print(line) for line in first], lambda: report.write(runs, out, say)):
        try:
            step()
        except BrokenPipeError:
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
