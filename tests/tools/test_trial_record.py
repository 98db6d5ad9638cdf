"""A terminal's record made of the trials it reported over the channel, for one whose own record
was lost: the program's kept rule and figures, cycles cut short left out, a record the tools read
whose every figure follows from its samples."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from record_figures import problems  # noqa: E402
from kombalt_tools import records, trial, trial_record  # noqa: E402

R, S, U, W = (trial_record.RESIZED, trial_record.STOPPED, trial_record.UNANSWERED,
              trial_record.TIMED_BY_WRITE)


class KeptRule(unittest.TestCase):
    def test_one_timing_and_within_it_the_undisturbed(self):
        # The program's own cases (tests/bench/timed_part_test.cpp), word for word.
        cases = [([0, 0, 0], [True] * 3),
                 ([R, 0, 0, S], ["resized", True, True, "stopped"]),
                 ([R, R, R], [True] * 3),
                 ([U, W, W, W, W, W], ["unanswered"] + [True] * 5),
                 ([0, 0, U, W], [True, True, "unanswered", "timed_by_write"]),
                 ([W | R, W, W], ["resized", True, True])]
        for disturbed, marks in cases:
            with self.subTest(disturbed=disturbed):
                self.assertEqual(trial_record.kept_marks(disturbed), marks)


class Window:
    def __init__(self, name="st"):
        self.name, self.trials, self.dropped = name, [], None
        self.hello = ["hello", "80x25", "2", "1.7.0"]

    def took(self, part, method, cycle, us, disturbed=0, busy=900, lines=465, chars=0):
        start = 10 ** 9 + len(self.trials) * 10 ** 6
        self.trials.append(trial.Trial(part, method, cycle, start=start, end=start + us,
                                       facts=(disturbed, busy, 1000, 10, 0, lines, chars)))


class FromTrials(unittest.TestCase):
    def window(self):
        w = Window()
        for cycle in range(4):
            w.took("paging", "direct", cycle, 30000 + cycle, lines=23, chars=1700)
            w.took("full_scroll", "bios", cycle, 2000 + 10 * cycle, busy=400,
                   disturbed=R if cycle == 2 else 0)
        return w

    def test_a_record_the_tools_read_with_every_figure_from_its_samples(self):
        raw = trial_record.from_trials(self.window())
        run = records.parse_record(raw, "st")
        self.assertEqual(problems(raw), [])
        scroll = raw["parts"]["full_scroll"]["bios"]
        self.assertEqual(scroll["samples_us"], [2010, 2020, 2030], "the warm-up left out")
        self.assertEqual(scroll["kept"], [True, "resized", True])
        self.assertEqual((scroll["median_us"], scroll["bound"], scroll["busy"]),
                         (2020, "terminal", 0.4))
        paging = raw["parts"]["paging"]
        self.assertEqual((paging["direct"]["characters"], paging["bios"]), (1700, None))
        self.assertEqual(paging["direct"]["bound"], "writer")
        self.assertEqual(run.parts["full_scroll"]["bios"].kept_us, [2010, 2030])
        self.assertEqual((run.columns, run.rows, run.drawing, run.version), (80, 25, 2, "1.7.0"))
        self.assertTrue(raw["made_from_trials"])

    def test_the_cycle_cut_short_is_left_out(self):
        w = self.window()
        self.assertEqual(trial_record.from_trials(w, whole=2)["parts"]["paging"]["direct"]
                         ["cycles"], [1, 2])
        w.dropped = 3  # left out in cycle 3: that cycle is no whole one of its
        self.assertEqual(trial_record.from_trials(w)["parts"]["paging"]["direct"]["cycles"],
                         [1, 2])
        w.dropped = 1
        self.assertIsNone(trial_record.from_trials(w), "no cycle taken whole")

    def test_a_kombalt_that_said_too_little_gives_none(self):
        w = self.window()
        w.trials[-1].facts = None
        self.assertIsNone(trial_record.from_trials(w))


if __name__ == "__main__":
    unittest.main()
