"""A result file written whole: its text written aside in the same directory and flushed to the
disk, then renamed into place, so that a full disk, a failed write or a signal leaves the whole
file or none, and never a cut one. A failure names the file and why."""
import os
import tempfile

from . import cli


def write(path, data, exclusive=False):
    """Writes `data` (text or bytes) as the file `path`; with `exclusive`, never over a file (or
    a link) already there."""
    data = data.encode("utf-8") if isinstance(data, str) else data
    folder = os.path.dirname(path) or "."
    try:
        fd, aside = tempfile.mkstemp(prefix=f".{os.path.basename(path)}.", suffix=".part",
                                     dir=folder)
    except OSError as e:
        raise cli.Failure(f"{cli.clean(path)}: cannot be written: {e.strerror}")
    try:
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
            os.fchmod(fd, 0o666 & ~_umask())
            os.fsync(fd)
        finally:
            os.close(fd)
        if exclusive:
            os.link(aside, path)  # fails where anything is there already, a link included
        else:
            os.replace(aside, path)
    except OSError as e:
        why = "a file of that name is there already" if isinstance(e, FileExistsError) else \
            e.strerror
        raise cli.Failure(f"{cli.clean(path)}: cannot be written: {why}")
    finally:
        try:
            os.unlink(aside)
        except FileNotFoundError:
            pass


def check_writable(folder):
    """Fails, naming the directory, where no file can be made in it."""
    try:
        fd, probe = tempfile.mkstemp(prefix=".kombalt-probe.", dir=folder)
        os.close(fd)
        os.unlink(probe)
    except OSError as e:
        raise cli.Failure(f"{cli.clean(folder)}: no file can be written there: {e.strerror}")


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask
