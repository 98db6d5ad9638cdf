#!/usr/bin/env python3
"""kombalt-survey under Xvfb with xterm and tmux inside xterm, from paths with a blank, a quote
and a dollar: two rounds give one labelled record a terminal and round at the size asked for,
the ranking, the tables and the chart; --from gives the same tables again; two surveys at once
on one display each measure every terminal, neither ending the other's runs.

Usage: survey_e2e.py TOOLS_DIR KOMBALT DATA_FILE
Exits 77 (skipped) only where no X server can start.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

TOOLS, KOMBALT, DATA = sys.argv.pop(1), sys.argv.pop(1), sys.argv.pop(1)
SURVEY = os.path.join(TOOLS, "kombalt-survey")
SVG = "{http://www.w3.org/2000/svg}"
ODD = 'a "b" $HOME `c` $(false)'  # a folder name that a shell would take apart


def start_x(work):
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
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


def survey(*args, env):
    return subprocess.Popen([SURVEY, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env)


def finished(p):
    out, err = p.communicate(timeout=900)
    return p.returncode, out.decode(), err.decode()


def records(out):
    with open(os.path.join(out, "survey.jsonl")) as f:
        return [json.loads(line) for line in f if line.strip()]


class Survey(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.server, display = start_x(cls.work)
        cls.env = dict(os.environ, DISPLAY=display)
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

    def test_a_survey_of_two_terminals_in_two_rounds(self):
        out = os.path.join(self.work, ODD, "out")
        status, stdout, stderr = finished(survey(
            "--program", self.program, "--only", "xterm,tmux in xterm", "--rounds", "2",
            "--repeat", "2", "--timeout", "200", "--out", out, env=self.env))
        self.assertEqual(status, 0, stderr)
        runs = sorted((r["label"], r["terminal"]["columns"], r["terminal"]["rows"], r["repeat"],
                       r["survey_round"]) for r in records(out))
        self.assertEqual(runs, [("tmux in xterm", 80, 25, 2, 1), ("tmux in xterm", 80, 25, 2, 2),
                                ("xterm", 80, 25, 2, 1), ("xterm", 80, 25, 2, 2)])
        self.assertIn("kombalt-survey: round 1/2, terminal 1/2 (", stderr)
        self.assertRegex(stderr, r"round 2/2, terminal 2/2 \([^)]+\), about \d+ (s|min) left")
        ranked = [line.split()[1] for line in stdout.splitlines()]
        self.assertEqual(sorted(ranked), ["tmux", "xterm"], stdout)
        with open(os.path.join(out, "survey.md")) as f:
            md = f.read()
        self.assertIn("| 1 | ", md)
        self.assertIn("| 2 | ", md)
        root = ET.parse(os.path.join(out, "survey.svg")).getroot()
        marks = [g for g in root.iter(SVG + "g") if g.get("class") == "mark"]
        self.assertEqual(len(marks), 2 * 4 * 2, "a mark a terminal, part and method")
        self.assertTrue(all(g.find(SVG + "line") is not None for g in marks),
                        "whiskers over the two rounds")
        # The same tables again from the records alone, with no display and nothing run.
        again = os.path.join(self.work, "again")
        env = dict(self.env)
        env.pop("DISPLAY")
        status, _, stderr = finished(survey("--from", os.path.join(out, "survey.jsonl"), "--out",
                                            again, env=env))
        self.assertEqual(status, 0, stderr)
        with open(os.path.join(again, "survey.md")) as f:
            self.assertEqual(f.read(), md)

    def test_two_surveys_at_once_keep_to_their_own_tmux(self):
        outs = [os.path.join(self.work, f"both-{k}") for k in (1, 2)]
        running = [survey("--program", self.program, "--only", "tmux in xterm", "--rounds", "2",
                          "--timeout", "200", "--out", out, env=self.env) for out in outs]
        for p, out in zip(running, outs):
            status, _, stderr = finished(p)
            self.assertEqual(status, 0, stderr)
            self.assertNotIn("skipped", stderr)
            self.assertEqual(len(records(out)), 2, "a run of the other survey's was ended")


if __name__ == "__main__":
    unittest.main(verbosity=2)
