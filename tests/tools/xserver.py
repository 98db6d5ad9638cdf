"""An X server of a test's own: Xvfb on a free display, found by -displayfd."""
import os
import subprocess
import sys
import time


def start_x(work, size="1920x1080x24"):
    """The server and its display name; exits 77 (skipped) only where none can start."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", size,
                               "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
