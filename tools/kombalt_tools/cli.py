"""The command-line manners every tool shares with kombalt: --name value and --name=value,
--version, every message prefixed with the tool's name, status 2 for a usage error, status 1 for
a failure, and never a traceback."""
import argparse
import os
import re
import sys

from . import version

USAGE_ERROR = 2
FAILED = 1


class Failure(Exception):
    """Ends the tool with a message and a status; what every operation raises for the user."""

    def __init__(self, message, status=FAILED):
        super().__init__(message)
        self.status = status


def clean(text):
    """Text from outside (a path, an argument) as a message may show it: no control characters."""
    return "".join(c if c.isprintable() or c == " " else "\ufffd" for c in str(text))


class Parser(argparse.ArgumentParser):
    """argparse with kombalt's own wording of a usage error."""

    def __init__(self, prog, description, epilog=""):
        super().__init__(prog=prog, description=description, epilog=epilog,
                         formatter_class=argparse.RawDescriptionHelpFormatter, allow_abbrev=False)
        self.add_argument("--version", action="version",
                          version=f"{prog} {version.VERSION}\nLicense: MIT")

    def format_usage(self):
        return super().format_usage().replace("usage:", "Usage:", 1)

    def format_help(self):
        return super().format_help().replace("usage:", "Usage:", 1)

    def parse_args(self, args=None, namespace=None):
        self._typed = list(sys.argv[1:] if args is None else args)
        return super().parse_args(args, namespace)

    def error(self, message):
        # "argument --cycles/--rounds: ..." said as "--rounds: ...", by the name the user typed.
        m = re.match(r"argument ([^:]+): (.*)", message, re.S)
        if m:
            names = m.group(1).split("/")
            typed = [n for n in names
                     if any(a == n or a.startswith(n + "=") for a in getattr(self, "_typed", []))]
            message = f"{(typed or names)[-1]}: {m.group(2)}"
        raise usage_error(self.prog, message)


def count(low, high):
    """A whole number from low to high, as an option's type."""
    def parse(text):
        if not text.isdigit() or not low <= int(text) <= high:
            what = "" if re.fullmatch(r"-?[0-9]+", text) else "a whole number "
            raise argparse.ArgumentTypeError(f"{clean(text)} is not {what}between {low} and "
                                             f"{high}")
        return int(text)
    return parse


def usage_error(prog, message):
    """A wrong command line: the message, and where to read the right one; status 2."""
    return Failure(f"{message}\nTry '{prog} --help' for more information.", USAGE_ERROR)


def say(prog, message):
    _to_stderr(f"{prog}: {clean(message)}")


def _to_stderr(text):
    """A line for standard error. Its reader gone (2>&1 | head) costs the line, never the work
    or the status: standard error then goes to /dev/null."""
    try:
        print(text, file=sys.stderr, flush=True)
    except OSError:  # EPIPE, EIO: the line is lost, nothing else
        try:
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stderr.fileno())
        except OSError:
            pass


def run(prog, main, argv=None):
    """Runs main(argv) and turns every way out into a status and a prefixed message."""
    try:
        return main(sys.argv[1:] if argv is None else argv) or 0
    except Failure as f:
        first, _, rest = str(f).partition("\n")
        say(prog, first)
        if rest:
            _to_stderr(rest)
        return f.status
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        # A reader of standard output that went away (kombalt-plot --table | head) is no failure
        # of ours: every file was written before the output began (standard error never raises).
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 0
    except OSError as e:
        say(prog, f"{e.filename}: {e.strerror}" if e.filename else e.strerror or str(e))
        return FAILED


def readme_path(module_file):
    """The README beside this installation (PREFIX/share/doc/kombalt, the package being in
    PREFIX/share/kombalt/python), or the source tree's where the tools run from a build."""
    package = os.path.dirname(os.path.realpath(module_file))
    installed = os.path.normpath(os.path.join(package, "..", "..", "..", "doc", "kombalt",
                                              "README.md"))
    for candidate in (installed, os.path.join(version.SOURCE_DIR, "README.md")):
        if os.path.exists(candidate):
            return candidate
    return "README.md"
