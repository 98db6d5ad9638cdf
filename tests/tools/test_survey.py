"""The survey's own decisions: which runs count, which terminals were asked for, and how long is
left."""
import json
import unittest

from fixtures import changed, record
from kombalt_tools import cli, survey


class WhichRunsCount(unittest.TestCase):
    GOOD = json.dumps(record("xterm", 1000)) + "\n"

    def test_a_whole_run_at_the_surveys_size(self):
        run, why = survey.check_run("0\n", self.GOOD, "", "xterm")
        self.assertIsNotNone(run, why)

    def test_runs_that_do_not_count_and_why(self):
        cases = [
            ("another size", "0", json.dumps(changed(record("x", 1000), "terminal.rows", 24)),
             "ran at 80x24, not 80x25"),
            ("a failed run", "1", self.GOOD, "kombalt ended with status 1: gone"),
            ("no record", "0", "", "kombalt ended with status 0: gone"),
            ("a broken record", "0", '{"program": "kombalt"}', "its record is not sound"),
        ]
        for name, done, text, says in cases:
            with self.subTest(name):
                run, why = survey.check_run(done, text, "gone", "xterm")
                self.assertIsNone(run)
                self.assertIn(says, why)


class Choice(unittest.TestCase):
    def test_every_terminal_by_default_and_only_known_names(self):
        self.assertEqual(survey.choose(None)[0], "xterm")
        self.assertEqual(survey.choose("st, tmux in xterm"), ["st", "tmux in xterm"])
        with self.assertRaises(cli.Failure) as caught:
            survey.choose("xterm,foo,bar")
        self.assertIn("unknown terminal 'foo', 'bar'", str(caught.exception))
        self.assertEqual(caught.exception.status, 2)

    def test_time_left_in_seconds_then_minutes(self):
        self.assertEqual(survey.time_left(40), "40 s")
        self.assertEqual(survey.time_left(150), "2 min")


if __name__ == "__main__":
    unittest.main()
