#!/usr/bin/env python3
"""kombalt-watch under Xvfb on a small X client of the test's own, which paints three different
frames 150 ms apart and then the last one again: the three are logged in order, each no later
than 50 ms after it was painted, and the identical repaint is not; fifty bursts of two frames
2 ms apart: each frame is logged within 50 ms of being painted (the second came while the
watcher waited for its read of the first); the watcher's errors say what is missing.

Usage: watch_e2e.py WATCH PAINT_CLIENT
Exits 77 (skipped) only where no X server can start.
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

WATCH, CLIENT = sys.argv.pop(1), sys.argv.pop(1)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xserver import start_x  # noqa: E402


class Watcher(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.server, display = start_x(cls.work)
        cls.env = dict(os.environ, DISPLAY=display)

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        cls.server.wait()

    def watched(self, *client, meanwhile=None):
        """The client's paintings (before, after) and the changes the watcher logged;
        `meanwhile` runs once the client's window is watched."""
        ready, log = os.path.join(self.work, "ready"), os.path.join(self.work, "log")
        for f in (ready, log):
            if os.path.exists(f):
                os.remove(f)
        watch = subprocess.Popen([WATCH, "--next-window", "--ready", ready, "--out", log],
                                 stdin=subprocess.PIPE, env=self.env)
        for _ in range(100):
            if os.path.exists(ready):
                break
            time.sleep(0.05)
        self.assertTrue(os.path.exists(ready), "no ready file")
        client = subprocess.Popen([CLIENT, *client], env=self.env, stdout=subprocess.PIPE,
                                  text=True)
        if meanwhile:
            time.sleep(0.2)
            meanwhile()
        painted = client.communicate(timeout=60)[0].split("\n")
        watch.stdin.close()  # the end of its input ends it
        self.assertEqual(watch.wait(timeout=10), 0)
        paints = [tuple(int(v) for v in line.split()[:2]) for line in painted if line]
        with open(log) as f:
            changes = [int(line.split()[0]) for line in f if not line.startswith("#")]
        return paints, changes

    def test_frames_in_order_in_time_and_no_repaint(self):
        paints, changes = self.watched()
        self.assertEqual(len(paints), 4)
        seen = [t for t in changes if t >= paints[0][0]]
        self.assertEqual(len(seen), 3, f"changes {changes}, paints {paints}")
        for k, (t, (before, after)) in enumerate(zip(seen, paints)):
            self.assertGreaterEqual(t, before, f"frame {k + 1} logged before it was painted")
            self.assertLessEqual(t, after + 50000, f"frame {k + 1} logged late")

    def test_bursts_of_frames_2_ms_apart_are_never_logged_late(self):
        paints, changes = self.watched("bursts", "50")
        self.assertEqual(len(paints), 100)
        late = []
        for k, (before, after) in enumerate(paints):
            # The change that shows this frame: the first logged after it was sent.
            shown = next((t for t in changes if t >= before), None)
            if shown is None or shown > after + 50000:
                late.append((k, before, after, shown))
        self.assertEqual(late, [], "frames logged 50 ms or more after they were painted")

    def test_another_window_that_comes_and_goes_ends_nothing(self):
        flash = lambda: subprocess.run([CLIENT, "flash"], env=self.env, timeout=10)  # noqa: E731
        paints, changes = self.watched("bursts", "10", meanwhile=flash)
        self.assertEqual(len(paints), 20)
        self.assertGreaterEqual(len([t for t in changes if t >= paints[-1][0]]), 1,
                                "the watcher stopped when another window was destroyed")

    def test_a_window_that_is_not_there_and_a_display_that_is_not(self):
        done = subprocess.run([WATCH, "--window", "0x7fffff"], env=self.env, capture_output=True,
                              text=True, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 1)
        self.assertIn("kombalt-watch: no window", done.stderr)
        env = dict(self.env)
        env.pop("DISPLAY")
        done = subprocess.run([WATCH, "--next-window"], env=env, capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stderr),
                         (1, "kombalt-watch: no X display: DISPLAY is unset (a Wayland session "
                             "cannot be watched)\n"))
        done = subprocess.run([WATCH], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
