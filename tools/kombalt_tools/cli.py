"""The command-line manners every tool shares with kombalt: --name value and --name=value,
--version, every message prefixed with the tool's name, status 2 for a usage error, status 1 for
a failure, and never a traceback."""
import argparse
import os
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

    def error(self, message):
        raise usage_error(self.prog, message)


def usage_error(prog, message):
    """A wrong command line: the message, and where to read the right one; status 2."""
    return Failure(f"{message}\nTry '{prog} --help' for more information.", USAGE_ERROR)


def say(prog, message):
    print(f"{prog}: {clean(message)}", file=sys.stderr, flush=True)


def run(prog, main, argv=None):
    """Runs main(argv) and turns every way out into a status and a prefixed message."""
    try:
        return main(sys.argv[1:] if argv is None else argv) or 0
    except Failure as f:
        first, _, rest = str(f).partition("\n")
        say(prog, first)
        if rest:
            print(rest, file=sys.stderr)
        return f.status
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        # A reader that went away (kombalt-plot --table | head) is no failure of ours.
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
