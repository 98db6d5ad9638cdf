#!/usr/bin/env python3
"""kombalt-watch under Xvfb on a small X client of the test's own, which paints three different
frames 150 ms apart and then the last one again: the three are logged in order, each no later
than 50 ms after it was painted, and the identical repaint is not; fifty bursts of two frames
2 ms apart: each frame is logged within 50 ms of being painted (the second came while the
watcher waited for its read of the first); a menu's override-redirect window mapped first is not
taken for the window; a change still pending when the watcher is stopped is logged; the end of its
input ends it also while it waits for a window; the files it writes are never a user's; the
watcher's errors say what is missing.

Usage: watch_e2e.py WATCH PAINT_CLIENT
Exits 77 (skipped) only where no X server can start.
"""
import os
import resource
import signal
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

    def test_a_menu_mapped_first_is_not_the_window_watched(self):
        paints, changes = self.watched("popup")
        with open(os.path.join(self.work, "log")) as f:
            header = next(line for line in f if " window " in line)
        self.assertIn(" 200x120 ", header)
        self.assertEqual(len([t for t in changes if t >= paints[0][0]]), 3)

    def test_a_change_pending_when_it_stops_is_logged(self):
        # Stopped while the frame is painted, the watcher finds the damage and the end of its
        # input together when it goes on: only the read at its end can log that frame.
        log = os.path.join(self.work, "pending")
        watch = subprocess.Popen([WATCH, "--next-window", "--out", log], stdin=subprocess.PIPE,
                                 env=self.env)
        time.sleep(0.3)
        client = subprocess.Popen([CLIENT, "hold"], env=self.env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: client.poll() is None and client.kill())
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not self._lines(log, " window "):
            time.sleep(0.05)
        time.sleep(0.2)
        watch.send_signal(signal.SIGSTOP)
        client.stdin.write("paint\n")
        client.stdin.flush()
        painted = int(client.stdout.readline().split()[0])
        watch.stdin.close()
        watch.send_signal(signal.SIGCONT)
        self.assertEqual(watch.wait(timeout=10), 0)
        client.stdin.close()
        client.wait(timeout=10)
        changes = [int(line.split()[0]) for line in self._lines(log, "")
                   if not line.startswith("#")]
        self.assertTrue([t for t in changes if t >= painted], ("the last frame lost", changes))

    def test_the_end_of_its_input_ends_the_wait_for_a_window(self):
        started = time.monotonic()
        done = subprocess.run([WATCH, "--next-window"], env=self.env, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=10)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertLess(time.monotonic() - started, 2)

    def test_its_files_are_never_a_users(self):
        notes = os.path.join(self.work, "notes")
        with open(notes, "w") as f:
            f.write("a user's notes\n")
        os.symlink(notes, os.path.join(self.work, "to-notes"))
        mine = os.path.join(self.work, "mine")
        with open(mine, "w") as f:
            f.write("# kombalt-watch is what I call this list\n")
        for out, why in ((notes, "is not an earlier change log"), ("/dev/full", "not a regular"),
                         (mine, "is not an earlier change log"),
                         (os.path.join(self.work, "to-notes"), "symbolic link")):
            done = subprocess.run([WATCH, "--next-window", "--out", out], env=self.env,
                                  capture_output=True, text=True, stdin=subprocess.DEVNULL)
            self.assertEqual(done.returncode, 1, out)
            self.assertIn(why, done.stderr)
        done = subprocess.run([WATCH, "--next-window", "--ready", notes], env=self.env,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 1)
        with open(notes) as f:
            self.assertEqual(f.read(), "a user's notes\n")
        # A change log that cannot be written (here a full device as standard output) fails.
        with open("/dev/full", "w") as full:
            status, err = self._watch_bursts([], 2, stdout=full)
        self.assertEqual(status, 1)
        self.assertIn("could not be written: No space left on device", err)
        with open(mine) as f:
            self.assertEqual(f.read(), "# kombalt-watch is what I call this list\n")

    def test_a_change_log_it_could_not_finish_is_removed(self):
        # A file-size limit fills the disk as far as the watcher can tell: the write's own
        # reason, and the file it made gone again.
        log = os.path.join(self.work, "cut.log")

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (300, 300))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        status, err = self._watch_bursts(["--out", log], 10, preexec_fn=small_files)
        self.assertEqual(status, 1, err)
        self.assertIn("could not be written: File too large", err)
        self.assertFalse(os.path.exists(log), "the cut change log was left")

    def _watch_bursts(self, args, bursts, **popen):
        """The watcher of the next window while our client paints `bursts` bursts in it: its
        status and standard error."""
        watch = subprocess.Popen([WATCH, "--next-window", *args], env=self.env,
                                 stdin=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 **popen)
        time.sleep(0.3)
        subprocess.run([CLIENT, "bursts", str(bursts)], env=self.env, timeout=30,
                       stdout=subprocess.DEVNULL)
        watch.stdin.close()
        err = watch.stderr.read()
        watch.wait(timeout=10)
        return watch.returncode, err

    @staticmethod
    def _lines(path, holding):
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [line for line in f if holding in line]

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
