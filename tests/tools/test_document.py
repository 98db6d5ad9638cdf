"""docs/results-json.md lists every field kombalt writes, and only those: two real unattended
runs through a pty, one on a terminal that answers at once and one on a terminal that never
answers (so that the fields of an unanswered stamp are written too), and a real run of a
survey's trials over a channel of the test's own, with what a survey adds to it."""
import fcntl
import json
import os
import pty
import re
import select
import socket
import struct
import tempfile
import termios
import time
import unittest

DOC = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "results-json.md")
KOMBALT = os.environ["KOMBALT_EXE"]
from kombalt_tools import shown, survey_records  # noqa: E402
from kombalt_tools.trial import Settle, Trial  # noqa: E402
ANSWERS = {b"\x1b[5n": b"\x1b[0n", b"\x1b[6n": b"\x1b[1;2R", b"\x1b[c": b"\x1b[?62;22c"}


# A survey's words for two passes of one part (the warm-up, then cycle 1), one method each.
TRIALS = ["pass paging", "go 0", "next", "pass paging", "go 1", "quit"]


def real_record(answering, trials=False):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "out.jsonl")
        args = ["--batch"]
        if trials:
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(os.path.join(d, "s"))
            listener.listen(1)
            args = ["--trials", os.path.join(d, "s")]
        pid, master = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.execv(KOMBALT, [KOMBALT, *args, "/BIOS", "--json", out])
        if trials:
            conn = listener.accept()[0]
            words = iter(TRIALS)
            # After its hello and after each done, the program waits for the survey's words.
            conn.setblocking(False)
        seen, heard = b"", b""
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            ready = select.select([master] + ([conn] if trials else []), [], [], 0.1)[0]
            if trials and conn in ready:
                heard += conn.recv(4096)
                while b"\n" in heard:
                    line, heard = heard.split(b"\n", 1)
                    if line.startswith((b"hello", b"done")):
                        for word in words:
                            conn.sendall(word.encode() + b"\n")
                            if word.startswith("go"):
                                break
            if master not in ready:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break  # the program closed the pty
            if not chunk:
                break
            seen = (seen + chunk)[-8:]
            for request, reply in ANSWERS.items():
                if answering and request in seen + chunk[:8]:
                    os.write(master, reply * (seen + chunk).count(request))
            seen = chunk[-8:]
        os.waitpid(pid, 0)
        os.close(master)
        if trials:
            conn.close()
            listener.close()
        with open(out) as f:
            return json.loads(f.readline())


def paths(value, prefix=""):
    """Every key of a record as a dotted path, the parts and methods by their placeholders."""
    out = set()
    if isinstance(value, dict):
        for key, v in value.items():
            if prefix.endswith("parts.") and prefix in ("parts.", "shown.parts."):
                key = "<part>"
            elif prefix in ("parts.<part>.", "shown.parts.<part>.", "result."):
                key = "<method>"
            path = prefix + key
            out.add(path)
            out |= paths(v, path + ".")
    return out


def documented():
    """The fields of the document's tables, and those only a survey writes (absent from a
    run of kombalt's own)."""
    fields, survey = set(), set()
    heading = ""
    with open(DOC, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                heading = line
            m = re.match(r"\| `([^`]+)` \|", line)
            if m:
                fields.add(m.group(1))
                if "absent outside" in line or "a survey's records" in heading:
                    survey.add(m.group(1))
    return fields, survey


class TheDocument(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.answered, cls.silent = real_record(True), real_record(False)
        cls.trials = real_record(True, trials=True)

    def test_every_field_of_a_real_run_is_documented_and_every_documented_one_written(self):
        written = paths(self.answered) | paths(self.silent)
        fields, survey = documented()
        self.assertEqual(sorted(written - fields), [], "written but not in the document")
        self.assertEqual(sorted(fields - survey - written), [], "documented but never written")

    def test_so_is_every_field_a_survey_adds(self):
        start, end = self.trials["parts"]["paging"]["bios"]["stamps_us"][0]
        counted = [Trial("paging", "bios", 1, start, end, Settle(0, 50_000, "quiet"),
                         Settle(end, end + 60_000, "quiet"), "shown", end - start, 2)]
        info = survey_records.info([0.1, 0.2, 0.3], "the budget spent", 300, 1, True,
                                   one_at_a_time=True)
        watched = dict(self.trials, survey=info,
                       shown=shown.shown_object(counted, self.trials["parts"], True, "", 300))
        unwatched = dict(self.trials, survey=info,
                         shown=shown.shown_object([], self.trials["parts"], False, "no window",
                                                  300))
        older = dict(self.answered, survey_round=1)
        written = paths(watched) | paths(unwatched) | paths(older)
        fields, survey = documented()
        self.assertEqual(sorted(written - fields), [], "written but not in the document")
        self.assertEqual(sorted(survey - written), [], "documented but never written")

    def test_the_runs_were_what_they_were_meant_to_be(self):
        self.assertTrue(self.answered["stamps_at_terminal_answer"])
        self.assertIsNone(self.answered["unanswered_stamp"])
        self.assertIsNone(self.answered["result"]["direct"], "a method not run is null")
        self.assertEqual(self.silent["terminal"]["probe_answered"], False)
        self.assertIsNotNone(self.silent["unanswered_stamp"])
        self.assertEqual(self.answered["schema"], 3)
        self.assertEqual(self.trials["trials"], True)
        self.assertEqual(self.trials["parts"]["paging"]["bios"]["cycles"], [1])
        self.assertNotIn(os.uname().nodename, json.dumps(self.answered["host"]),
                         "the host's name is never written")


if __name__ == "__main__":
    unittest.main()
