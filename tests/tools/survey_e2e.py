#!/usr/bin/env python3
"""kombalt-survey under Xvfb with xterm and tmux inside xterm, from paths with a blank, a quote
and a dollar: two cycles of interleaved trials give one labelled record a terminal at the size
asked for, every trial of each cycle watched (shown, or no frame shown; taken again where its
window changed after its settle), the ranking, the tables and the chart; --from gives the same
tables again; two unwatched surveys at once on one display each measure every terminal, neither
ending the other's windows; a watched survey needs the display alone, on whatever name of it;
an --out that holds a survey is refused; a survey interrupted by SIGINT, SIGTERM or SIGHUP at
three moments leaves nothing of it running and keeps the cycles it took whole, readable.

Usage: survey_e2e.py TOOLS_DIR KOMBALT DATA_FILE
Exits 77 (skipped) only where no X server can start.
"""
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

TOOLS, KOMBALT, DATA = sys.argv.pop(1), sys.argv.pop(1), sys.argv.pop(1)
SURVEY = os.path.join(TOOLS, "kombalt-survey")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xserver import start_x  # noqa: E402
SVG = "{http://www.w3.org/2000/svg}"
ODD = 'a "b" $HOME `c` $(false)'  # a folder name that a shell would take apart


def survey(*args, env):
    return subprocess.Popen([SURVEY, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env)


def finished(p):
    out, err = p.communicate(timeout=900)
    return p.returncode, out.decode(), err.decode()


def stop(p):
    """Ends a survey left running by a failed test the way a user would, by SIGTERM, so that it
    closes its windows."""
    if p.poll() is None:
        p.terminate()
    p.communicate(timeout=120)


def ours(display):
    """The processes whose environment names this display: every one a survey on it started."""
    mark = f"DISPLAY={display}".encode() + b"\0"
    found = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if mark in f.read() + b"\0":
                    with open(f"/proc/{pid}/cmdline", "rb") as c:
                        found.add((int(pid), c.read().replace(b"\0", b" ").decode(errors="replace")))
        except OSError:
            pass
    return {(pid, cmd) for pid, cmd in found if pid != os.getpid()}


def said(p, text, seconds=300):
    """Reads the survey's standard error until a line holds `text`; what it read."""
    got, end = b"", time.monotonic() + seconds
    while text.encode() not in got and time.monotonic() < end:
        if select.select([p.stderr], [], [], 1)[0]:
            chunk = os.read(p.stderr.fileno(), 4096)
            if not chunk:
                break
            got += chunk
    return got.decode()


def records(out):
    with open(os.path.join(out, "survey.jsonl")) as f:
        return [json.loads(line) for line in f if line.strip()]


class Survey(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.server, display = start_x(cls.work)
        # The surveys' work directories go into a folder of this test's own, so that what is
        # left there is theirs alone, whatever else runs on the machine.
        cls.tmp = os.path.join(cls.work, "tmp")
        os.makedirs(cls.tmp)
        cls.env = dict(os.environ, DISPLAY=display, TMPDIR=cls.tmp)
        cls.env.pop("WAYLAND_DISPLAY", None)
        # The program and its test text in a folder whose name a shell would take apart.
        cls.program_dir = os.path.join(cls.work, ODD)
        os.makedirs(cls.program_dir)
        cls.program = os.path.join(cls.program_dir, "kombalt")
        shutil.copy(KOMBALT, cls.program)
        shutil.copy(DATA, cls.program_dir)

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        cls.server.wait()
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_a_survey_of_two_terminals_in_two_cycles(self):
        out = os.path.join(self.work, ODD, "out")
        status, stdout, stderr = finished(survey(
            "--program", self.program, "--only", "xterm,tmux in xterm", "--cycles", "2",
            "--timeout", "400", "--out", out, env=self.env))
        self.assertEqual(status, 0, stderr)
        recs = records(out)
        self.assertEqual(sorted((r["label"], r["terminal"]["columns"], r["terminal"]["rows"],
                                 r["trials"]) for r in recs),
                         [("tmux in xterm", 80, 25, True), ("xterm", 80, 25, True)])
        for r in recs:
            self.assertEqual(r["survey"]["cycles"], 2)
            for part, methods in r["parts"].items():
                for m, f in methods.items():
                    self.assertEqual(sorted(set(f["cycles"])), [1, 2], (r["label"], part, m))
        self.check_what_was_shown(recs)
        self.assertIn("kombalt-survey: warm-up: each part and method once in each of 2 "
                      "terminals", stderr)
        self.assertRegex(stderr, r"cycle 2 of at most 2, about \d+ (s|min) left")
        ranked = [line.split()[1] for line in stdout.splitlines() if line[:3].strip()[:-1].isdigit()]
        self.assertEqual(sorted(ranked), ["tmux", "xterm"], stdout)
        with open(os.path.join(out, "survey.md")) as f:
            md = f.read()
        self.assertIn("| 1 | ", md)
        self.assertIn("| 2 | ", md)
        root = ET.parse(os.path.join(out, "survey.svg")).getroot()
        marks = [g for g in root.iter(SVG + "g") if g.get("class") == "mark"]
        self.assertGreaterEqual(len(marks), 2 * 4 * 2 + 1,
                                "a mark a terminal, part, method taken in, and shown ones")
        # The same tables again from the records alone, with no display and nothing run.
        again = os.path.join(self.work, "again")
        env = dict(self.env)
        env.pop("DISPLAY")
        status, _, stderr = finished(survey("--from", os.path.join(out, "survey.jsonl"), "--out",
                                            again, env=env))
        self.assertEqual(status, 0, stderr)
        with open(os.path.join(again, "survey.md")) as f:
            self.assertEqual(f.read(), md)

    def check_what_was_shown(self, recs):
        """Every trial shown, no frame shown or (taken again) unsettled, and each part and
        method shown in some trial; no median shown before its median taken in; xterm shows
        what it took in at once (in its calmest cycle), tmux's outer terminal redraws at its
        own pace."""
        samples = {}  # (terminal, part, method): every round's samples taken in, and shown
        for r in recs:
            self.assertTrue(r["shown"]["watched"], r["shown"])
            for part, methods in r["parts"].items():
                for m, f in methods.items():
                    seen = r["shown"]["parts"][part][m]
                    where = f"{r['label']} {part} {m}"
                    self.assertEqual(len(seen["outcomes"]), len(f["samples_us"]), where)
                    for outcome in seen["outcomes"]:
                        self.assertIn(outcome, ("shown", "no_frame", "unsettled"), where)
                    self.assertTrue(set(seen["outcomes"]) - {"unsettled"}, where)
                    taken, shown = samples.setdefault((r["label"], part, m), ([], []))
                    taken += f["samples_us"]
                    shown += [s for s in seen["samples_us"] if s is not None]
        median = statistics.median
        # The answer is stamped when kombalt reads it: on a busy machine that read can come a
        # little after xterm, which paints before it answers, last changed its window.
        for (label, part, m), (taken, shown) in samples.items():
            if shown:
                slack = max(1000, median(taken) / 100)
                self.assertGreaterEqual(median(shown), median(taken) - slack,
                                        (label, part, m, median(taken), median(shown)))
        # xterm paints as it reads, so it shows a screen when it answers; on a machine whose
        # every core is busy it may fall behind its reading in a trial, so the calmest trial
        # is held to it.
        gaps = []
        for r in recs:
            if r["label"] != "xterm":
                continue
            taken = r["parts"]["paging"]["direct"]["samples_us"]
            seen = r["shown"]["parts"]["paging"]["direct"]["samples_us"]
            gaps = [abs(s - t) / t for s, t in zip(seen, taken) if s is not None]
        self.assertLess(min(gaps), 0.10, ("xterm paging, each trial's gap to taken in", gaps))
        # tmux's outer terminal shows the screen on tmux's own redraw timer, milliseconds after
        # tmux took it in; a gap of its own, not a share of the taken-in time (which a loaded
        # machine stretches: 1.7 times taken in was seen beside stress-ng).
        taken, shown = samples[("tmux in xterm", "full_scroll", "bios")]
        self.assertGreaterEqual(median(shown) - median(taken), 5000,
                                ("tmux full-screen BIOS", median(taken), median(shown)))

    def test_a_watched_survey_needs_the_display_alone(self):
        first = survey("--program", self.program, "--only", "xterm", "--cycles", "1",
                       "--out", os.path.join(self.work, "alone-1"), env=self.env)
        self.addCleanup(stop, first)
        time.sleep(1)
        status, _, stderr = finished(survey("--program", self.program, "--only", "xterm",
                                            "--out", os.path.join(self.work, "alone-2"),
                                            env=self.env))
        self.assertEqual(status, 1)
        self.assertIn("is in use by another survey", stderr)
        self.assertEqual(finished(first)[0], 0)

    def test_an_interrupted_survey_ends_what_it_started_and_keeps_its_whole_cycles(self):
        display = self.env["DISPLAY"]
        moments = [(signal.SIGINT, "starting tmux in xterm", True),  # Ctrl-C: to its group
                   (signal.SIGHUP, "warm-up", False),
                   (signal.SIGTERM, "cycle 2 of", False),
                   (signal.SIGINT, "closing the windows", False)]
        for sig, moment, group in moments:
            with self.subTest(f"{signal.Signals(sig).name} at {moment}"):
                before, dirs = ours(display), set(os.listdir(self.tmp))
                out = os.path.join(self.work, f"cut-{sig}-{moment.split()[0]}")
                cycles = "1" if moment.startswith("closing") else "4"
                p = subprocess.Popen([SURVEY, "--program", self.program, "--only",
                                      "xterm,tmux in xterm", "--cycles", cycles, "--out", out],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env,
                                     start_new_session=group)
                self.addCleanup(stop, p)
                err = said(p, moment)
                self.assertIn(moment, err)
                os.killpg(p.pid, sig) if group else p.send_signal(sig)
                _, rest = p.communicate(timeout=120)
                err += rest.decode()
                self.assertEqual(p.returncode, -sig, err)
                time.sleep(1)
                self.assertEqual(ours(display) - before, set(), "left running")
                self.assertEqual(set(os.listdir(self.tmp)) - dirs, set(), "work left")
                if moment.startswith("closing"):
                    # Its one cycle taken whole: the signal waits for the records and the report.
                    recs = records(out)
                    self.assertEqual(len(recs), 2, err)
                    for r in recs:
                        self.assertEqual((r["survey"]["complete"], r["survey"]["cycles"]),
                                         (True, 1), r["survey"])
                    self.assertTrue(os.path.exists(os.path.join(out, "survey.svg")), err)
                    continue
                if sig != signal.SIGTERM:
                    self.assertFalse(os.path.lexists(os.path.join(out, "survey.jsonl")),
                                     "no cycle was taken whole: nothing kept")
                    continue
                # Cut in its second cycle: the first kept, marked incomplete, and readable; none
                # of the cut cycle's trials in it.
                recs = records(out)
                self.assertEqual(len(recs), 2, err)
                for r in recs:
                    self.assertEqual((r["survey"]["complete"], r["survey"]["cycles"]),
                                     (False, 1), r["survey"])
                    for part, methods in r["parts"].items():
                        for m, f in methods.items():
                            self.assertEqual(set(f["cycles"]), {1}, (r["label"], part, m))
                            seen = r["shown"]["parts"][part][m]
                            self.assertEqual(len(seen["outcomes"]), len(f["samples_us"]))
                with open(os.path.join(out, "survey.md")) as f:
                    md = f.read()
                self.assertIn("interrupted", md)
                self.assertRegex(md, r"\| 1 \|\n", "the cycles column says the one kept")
                again = os.path.join(self.work, "cut-again")
                status, _, stderr = finished(survey("--from", os.path.join(out, "survey.jsonl"),
                                                    "--out", again, env=self.env))
                self.assertEqual(status, 0, stderr)

    def test_a_terminal_whose_kombalt_dies_keeps_its_whole_cycles(self):
        out = os.path.join(self.work, "died")
        p = survey("--program", self.program, "--only", "xterm", "--cycles", "3", "--out", out,
                   env=self.env)
        self.addCleanup(stop, p)
        err = said(p, "cycle 2 of")
        self.assertIn("cycle 2 of", err)
        killed = [pid for pid, cmd in ours(self.env["DISPLAY"]) if " --trials " in cmd
                  and "runner.py" not in cmd]
        self.assertEqual(len(killed), 1, ours(self.env["DISPLAY"]))
        os.kill(killed[0], signal.SIGKILL)
        status, _, rest = finished(p)
        err += rest
        self.assertEqual(status, 0, err)
        self.assertIn("xterm: kombalt wrote no sound record; its record is made of the trials",
                      err)
        (r,) = records(out)
        self.assertTrue(r["made_from_trials"])
        for part, methods in r["parts"].items():
            for m, f in methods.items():
                self.assertEqual(set(f["cycles"]), {1}, (part, m))
                self.assertEqual(len(r["shown"]["parts"][part][m]["outcomes"]),
                                 len(f["samples_us"]))

    def test_a_terminal_that_is_not_at_the_surveys_size_is_skipped(self):
        # A stand-in for kombalt that says it runs at 100 x 30.
        fake = os.path.join(self.work, "not-kombalt")
        with open(fake, "w") as f:
            f.write(f"#!{sys.executable}\nimport socket, sys, time\n"
                    "s = socket.socket(socket.AF_UNIX)\n"
                    "s.connect(sys.argv[sys.argv.index('--trials') + 1])\n"
                    "s.sendall(b'hello 100x30 2 0\\n')\ntime.sleep(60)\n")
        os.chmod(fake, 0o755)
        status, _, err = finished(survey("--program", fake, "--only", "xterm", "--no-watch",
                                         "--out", os.path.join(self.work, "sized"),
                                         env=self.env))
        self.assertEqual(status, 1, err)
        self.assertIn("xterm: ran at 100x30, not 80x25, skipped", err)

    def test_unwatched_terminals_are_surveyed_one_at_a_time(self):
        # Nothing places unwatched windows: each terminal alone, so that none covers another.
        out = os.path.join(self.work, "alone")
        p = survey("--program", self.program, "--only", "xterm,tmux in xterm", "--no-watch",
                   "--cycles", "1", "--out", out, env=self.env)
        self.addCleanup(stop, p)
        err = said(p, "starting tmux in xterm (2/2)")
        self.assertIn("one at a time", err)
        # Its terminal and kombalt are gone; its runner may take a moment to exit after them.
        for _ in range(30):
            running = [cmd for _, cmd in ours(self.env["DISPLAY"]) if "--label xterm" in cmd]
            if not running:
                break
            time.sleep(0.1)
        self.assertEqual(running, [], "the first terminal still running beside the second")
        status, stdout, rest = finished(p)
        self.assertEqual(status, 0, err + rest)
        recs = records(out)
        self.assertEqual(sorted(r["label"] for r in recs), ["tmux in xterm", "xterm"])
        for r in recs:
            self.assertTrue(r["survey"]["one_at_a_time"])
            self.assertEqual(r["survey"]["cycles"], 1)
        with open(os.path.join(out, "survey.md")) as f:
            self.assertIn("one terminal at a time", f.readline())

    def test_a_survey_is_never_written_over(self):
        out = os.path.join(self.work, "kept")
        os.makedirs(out)
        with open(os.path.join(out, "survey.jsonl"), "w") as f:
            f.write("{}\n")
        status, _, stderr = finished(survey("--program", self.program, "--only", "xterm",
                                            "--out", out, env=self.env))
        self.assertEqual(status, 2, stderr)
        self.assertIn("holds a survey already", stderr)
        status, _, stderr = finished(survey("--from", os.path.join(out, "survey.jsonl"),
                                            "--out", out, env=self.env))
        self.assertNotEqual(status, 0)
        with open(os.path.join(out, "survey.jsonl")) as f:
            self.assertEqual(f.read(), "{}\n")

    def test_the_display_lock_holds_whatever_names_the_display(self):
        first = survey("--program", self.program, "--only", "xterm", "--cycles", "1",
                       "--out", os.path.join(self.work, "lock-1"), env=self.env)
        self.addCleanup(stop, first)
        said(first, "starting xterm")
        screen = dict(self.env, DISPLAY=self.env["DISPLAY"] + ".0")
        for env, extra, why in ((screen, [], "is in use by another survey"),
                                (self.env, ["--no-watch"], "is watched by another survey")):
            status, _, stderr = finished(survey("--program", self.program, "--only", "xterm",
                                                *extra, "--out", os.path.join(self.work, "lock-2"),
                                                env=env))
            self.assertEqual(status, 1, stderr)
            self.assertIn(why, stderr)
        self.assertEqual(finished(first)[0], 0)

    def test_two_surveys_at_once_keep_to_their_own_tmux(self):
        # The first's survey is short and ends its tmux while the second's, three times as
        # long, is still running.
        cycles = ("1", "3")
        outs = [os.path.join(self.work, f"both-{k}") for k in cycles]
        running = [survey("--program", self.program, "--only", "tmux in xterm", "--cycles", n,
                          "--no-watch", "--timeout", "200", "--out", out,
                          env=self.env) for n, out in zip(cycles, outs)]
        for p, out in zip(running, outs):
            status, _, stderr = finished(p)
            self.assertEqual(status, 0, stderr)
            self.assertNotIn("skipped", stderr)
            self.assertNotIn("no sound record", stderr, "a run of the other survey's was ended")
            (r,) = records(out)
            self.assertNotIn("made_from_trials", r, "its kombalt was ended by the other survey")

if __name__ == "__main__":
    unittest.main(verbosity=2)
