"""An X server of a test's own: Xvfb on a free display, found by -displayfd; it ends with the
test's process however that ends (a signal, ctest's time-out), never left running."""
import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_PDEATHSIG = 1


def _ends_with_its_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def start_x(work, size="1920x1080x24"):
    """The server and its display name; exits 77 (skipped) only where none can start."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", size,
                               "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              preexec_fn=_ends_with_its_parent)
    os.close(write)
    number = b""
    deadline = time.monotonic() + 10
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        server.kill()
        print("SKIP: no X server could start here")
        sys.exit(77)
    return server, ":" + number.decode().strip()
