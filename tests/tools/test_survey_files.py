"""The survey's own files: the display lock never through a link nor in a folder others can
write, results written whole or not at all, and a closed reader of standard error that hides no
failure."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from kombalt_tools import cli, display, whole_file

TOOLS = os.environ["KOMBALT_TOOLS"]


class DisplayLock(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ["rm", "-rf", self.root])
        os.environ["DISPLAY"] = ":63"

    def test_a_planted_link_is_never_followed(self):
        victim = os.path.join(self.root, "victim")
        with open(victim, "w") as f:
            f.write("a user's file\n")
        folder = display.lock_dir(self.root)
        self.assertEqual(stat.S_IMODE(os.lstat(folder).st_mode), 0o700)
        os.symlink(victim, os.path.join(folder, "display-x63.lock"))
        with self.assertRaises(cli.Failure) as e:
            display.hold(True, "test", self.root)
        self.assertIn("cannot be opened", str(e.exception))
        with open(victim) as f:
            self.assertEqual(f.read(), "a user's file\n")

    def test_a_folder_others_can_write_or_a_link_to_one_is_refused(self):
        folder = os.path.join(self.root, f"kombalt-survey-{os.getuid()}")
        os.mkdir(folder)
        os.chmod(folder, 0o777)
        with self.assertRaises(cli.Failure):
            display.hold(False, "test", self.root)
        os.rmdir(folder)
        os.mkdir(os.path.join(self.root, "elsewhere"), 0o700)
        os.symlink(os.path.join(self.root, "elsewhere"), folder)
        with self.assertRaises(cli.Failure):
            display.hold(False, "test", self.root)

    def test_a_watched_survey_holds_it_alone(self):
        first = display.hold(True, "first", self.root)
        self.addCleanup(first.close)
        with self.assertRaises(cli.Failure) as e:
            display.hold(False, "second", self.root)
        self.assertIn("watched by another survey (first, process", str(e.exception))
        shared = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ["rm", "-rf", shared])
        a, b = display.hold(False, "a", shared), display.hold(False, "b", shared)
        a.close(), b.close()


class WholeFiles(unittest.TestCase):
    def test_written_whole_and_never_over_a_file_there(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "survey.jsonl")
            whole_file.write(path, "one\n", exclusive=True)
            with self.assertRaises(cli.Failure) as e:
                whole_file.write(path, "two\n", exclusive=True)
            self.assertIn("survey.jsonl: cannot be written: a file of that name is there",
                          str(e.exception))
            os.symlink(os.path.join(d, "nowhere"), os.path.join(d, "link"))
            with self.assertRaises(cli.Failure):
                whole_file.write(os.path.join(d, "link"), "three\n", exclusive=True)
            self.assertFalse(os.path.exists(os.path.join(d, "nowhere")))
            whole_file.write(os.path.join(d, "survey.md"), "table\n")
            whole_file.write(os.path.join(d, "survey.md"), "table again\n")
            with open(path) as f:
                self.assertEqual(f.read(), "one\n")
            self.assertEqual(sorted(os.listdir(d)), ["link", "survey.jsonl", "survey.md"],
                             "nothing written aside is left")

    def test_an_out_that_cannot_be_written_is_named(self):
        with tempfile.TemporaryDirectory() as d:
            with self.assertRaises(cli.Failure) as e:
                whole_file.check_writable(os.path.join(d, "missing"))
            self.assertIn("missing: no file can be written there", str(e.exception))


class ClosedStandardError(unittest.TestCase):
    @unittest.skipUnless(shutil.which("xterm"), "needs xterm")
    def test_a_failure_after_its_progress_keeps_its_status(self):
        # The progress said ("starting xterm"), then a failure (no X server on that display),
        # all into a pipe nobody reads: the failure's status all the same, never 0.
        with tempfile.TemporaryDirectory() as d:
            read, write = os.pipe()
            os.close(read)
            env = dict(os.environ, DISPLAY=":59999", TMPDIR=d)
            env.pop("WAYLAND_DISPLAY", None)
            done = subprocess.run([os.path.join(TOOLS, "kombalt-survey"), "--no-watch",
                                   "--only", "xterm", "--program", os.environ["KOMBALT_EXE"],
                                   "--out", os.path.join(d, "out")],
                                  stderr=write, stdout=subprocess.DEVNULL, env=env, timeout=120)
            os.close(write)
        self.assertEqual(done.returncode, 1)


if __name__ == "__main__":
    unittest.main()
