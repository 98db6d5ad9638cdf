"""The survey's end of one terminal's trial channel: a Unix stream socket in the survey's own
work directory, which `kombalt --trials` connects to; one line a message each way."""
import os
import select
import socket
import time


class Closed(Exception):
    """The other end went away, or said nothing in time."""


class Channel:
    def __init__(self, path):
        self.path = path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        os.chmod(path, 0o600)
        self.listener.listen(1)
        self.conn = None
        self.buffer = b""

    def accept(self, timeout):
        """Whether kombalt connected within `timeout` seconds."""
        if not select.select([self.listener], [], [], timeout)[0]:
            return False
        self.conn, _ = self.listener.accept()
        return True

    def send(self, line):
        try:
            self.conn.sendall(line.encode("ascii") + b"\n")
        except OSError as e:
            raise Closed(f"the channel broke: {e.strerror}") from None

    def receive(self, timeout):
        """The next line, waited for at most `timeout` seconds."""
        end = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.conn], [], [], left)[0]:
                raise Closed(f"no answer in {timeout:.0f} s")
            chunk = self.conn.recv(4096)
            if not chunk:
                raise Closed("kombalt closed the channel")
            self.buffer += chunk
            if len(self.buffer) > 65536:
                raise Closed("a line longer than any of kombalt's")
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode("ascii", "replace")

    def expect(self, prefix, timeout):
        """The next line, which must start with `prefix` (a word and its arguments)."""
        line = self.receive(timeout)
        if not line.startswith(prefix):
            raise Closed(f"kombalt said {line[:60]!r} where {prefix.strip()!r} was due")
        return line

    def close(self):
        for s in (self.conn, self.listener):
            if s is not None:
                s.close()
        self.conn = None
