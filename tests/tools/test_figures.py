"""The figures the table, the chart and the ranking stand on: medians, groups of runs, kept
samples and whiskers, the ranking's order and verdicts."""
import io
import unittest

from fixtures import changed, lines, record, set_samples, trials_record
from kombalt_tools import figures, records, stats


def runs_of(*recs):
    return records.read_runs(["-"], "test", stdin=io.BytesIO(lines(*recs).encode()))


class Median(unittest.TestCase):
    def test_odd_even_and_none(self):
        self.assertEqual(stats.median([3, 1, 2]), 2)
        self.assertEqual(stats.median([4, 1, 3, 2]), 2, "integers: the mean of the two middle "
                         "ones rounded down, as the program's median_us")
        self.assertEqual(stats.median([4.0, 1.0, 3.0, 2.0]), 2.5, "rates: the mean itself")
        self.assertEqual(stats.median([10, 21]), 15)
        self.assertIsNone(stats.median([]))

    def test_geometric_mean(self):
        self.assertAlmostEqual(stats.geometric_mean([2, 8]), 4)
        self.assertIsNone(stats.geometric_mean([1, 0]))


class Marks(unittest.TestCase):
    def column(self, part="full_scroll", method="bios"):
        return figures.Column(part, method, "lines")

    def test_the_rounds_of_a_label_are_one_mark_over_its_rounds(self):
        runs = runs_of(*(record("kitty", us, survey_round=k) for k, us in
                         enumerate((1000, 2000, 4000, 5000), 1)))
        groups = figures.group_runs(runs)
        self.assertEqual(len(groups), 1)
        m = figures.mark(groups[0], self.column())
        rates = sorted(465e6 // us for us in (1000, 2000, 4000, 5000))
        self.assertEqual(m.value, (rates[1] + rates[2]) / 2, "the even rounds' middle pair")
        self.assertEqual((m.low, m.high, m.spans, m.count), (rates[0], rates[-1], "runs", 4))

    def test_one_run_spans_its_kept_samples_two_samples_included(self):
        r = record("st", 1000, samples=2)
        m = figures.mark(figures.group_runs(runs_of(r))[0], self.column())
        self.assertEqual((m.spans, m.count), ("samples", 2))
        self.assertAlmostEqual(m.low, 465e6 / 1050)
        self.assertAlmostEqual(m.high, 465e6 / 1000)

    def test_disturbed_samples_are_not_among_the_kept(self):
        r = record("st", 1000, samples=3)
        set_samples(r["parts"]["full_scroll"]["bios"], [1000, 90000, 1100], [None, "resized", None])
        m = figures.mark(figures.group_runs(runs_of(r))[0], self.column())
        self.assertEqual(m.count, 2)
        self.assertAlmostEqual(m.low, 465e6 / 1100, msg="the resized sample is no whisker")

    def test_a_single_sample_has_no_whiskers_and_a_method_not_run_no_mark(self):
        m = figures.mark(figures.group_runs(runs_of(record("st", 1000)))[0], self.column())
        self.assertEqual((m.low, m.high), (None, None))
        bios = figures.group_runs(runs_of(record("st", 1000, methods=("bios",))))[0]
        self.assertIsNone(figures.mark(bios, self.column(method="direct")).value)

    def test_runs_of_an_older_drawing_stand_apart(self):
        old = changed(record("xterm", 1000), "drawing", 1)
        groups = figures.group_runs(runs_of(old, record("xterm", 1000)))
        self.assertEqual([g.name for g in groups], ["xterm (drawing 1)", "xterm"])

    def test_columns_follow_the_parts_and_skip_a_method_no_run_has(self):
        cols = figures.columns(runs_of(record("st", 1000, methods=("bios",))))
        self.assertEqual([c.title for c in cols], ["paging BIOS", "full scroll BIOS",
                                                  "stacked scroll BIOS",
                                                  "side by side scroll BIOS"])


class Units(unittest.TestCase):
    def test_runs_outside_a_survey_are_each_a_unit_of_their_own(self):
        runs = runs_of(record("x", 1000), record("x", 2000), record("x", 4000))
        col = figures.Column("full_scroll", "bios", "lines")
        units = figures.units(figures.group_runs(runs)[0], col)
        self.assertEqual(sorted(units.values()), sorted(465e6 / us for us in (4000, 2000, 1000)))


class Points(unittest.TestCase):
    def test_points_add_the_methods_that_ran(self):
        both, bios = runs_of(record("a", 1000), record("b", 1000, methods=("bios",)))
        self.assertEqual(figures.points(both), both.points["direct"] + both.points["bios"])
        self.assertEqual(figures.points(bios), bios.points["bios"])


if __name__ == "__main__":
    unittest.main()


class SurveyUnits(unittest.TestCase):
    """A survey's units are its cycles: each the median of the cycle's trials, an interrupted
    survey's whole cycles alone; a label at the writer's limit only where all its runs were."""
    COL = figures.Column("full_scroll", "bios", "lines")

    def units(self, r):
        return figures.units(figures.group_runs(runs_of(r))[0], self.COL)

    def test_an_interrupted_survey_keeps_its_whole_cycles_and_no_more(self):
        r = trials_record("st", lambda k: 1000 * k, cycles=3)
        r["survey"].update({"cycles": 2, "complete": False})
        self.assertEqual(sorted(self.units(r)), [("cycle", 1), ("cycle", 2)])
        r["survey"]["complete"] = True
        self.assertEqual(len(self.units(r)), 3, "a whole survey keeps every cycle")

    def test_terminals_surveyed_one_at_a_time_pair_no_cycles(self):
        r = trials_record("st", lambda k: 1000 * k, cycles=3)
        r["survey"].update({"cycles": 3, "complete": True, "one_at_a_time": True})
        self.assertEqual(sorted(self.units(r)), [("run", 1), ("run", 2), ("run", 3)])

    def test_a_retaken_cycle_counts_by_its_median(self):
        r = trials_record("st", lambda k: [1000, 3000, 4000] if k == 1 else 1000, cycles=2)
        rate = self.units(r)[("cycle", 1)]
        self.assertAlmostEqual(rate, stats.rate(465, 3000), places=3)

    def test_at_the_writers_limit_only_where_every_run_was(self):
        a, b = record("st", 1000), record("st", 1100)
        a["parts"]["full_scroll"]["bios"]["bound"] = "writer"
        b["parts"]["full_scroll"]["bios"]["bound"] = "terminal"
        group = figures.group_runs(runs_of(a, b))[0]
        self.assertFalse(figures.writer_bound(group, self.COL))
        b["parts"]["full_scroll"]["bios"]["bound"] = "writer"
        self.assertTrue(figures.writer_bound(figures.group_runs(runs_of(a, b))[0], self.COL))
