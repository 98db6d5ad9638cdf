"""The comparison of terminals on fixed samples: a known ratio and its interval, identical
samples, one round, one sample, a method missing; the ranking by the geometric mean and its
verdicts; the control."""
import io
import unittest

from fixtures import lines, record
from kombalt_tools import compare, figures, ranking, records

COL = figures.Column("full_scroll", "bios", "lines")


def survey(*terminals, rounds=3):
    """Runs of each (label, durations of round k as a function of k) in every round."""
    recs = []
    for k in range(1, rounds + 1):
        for label, durations in terminals:
            r = record(label, 1000, survey_round=k)
            for part in r["parts"].values():
                for f in part.values():
                    us = durations(k)
                    f["samples_us"] = us
                    f["disturbed"] = [None] * len(us)
                    f["median_us"] = sorted(us)[len(us) // 2]
            recs.append(r)
    runs = records.read_runs(["-"], "t", stdin=io.BytesIO(lines(*recs).encode()))
    return figures.group_runs(runs)


def noisy(base, k):
    return [base + (k * 37 + i * 53) % (base // 10) for i in range(8)]


class Ratio(unittest.TestCase):
    def test_a_known_ratio_without_noise_has_it_for_its_interval(self):
        a, b = survey(("a", lambda k: [1000] * 6), ("b", lambda k: [2000] * 6))
        r = compare.ratio([compare.rounds_of(a, COL, figures.TAKEN)],
                          [compare.rounds_of(b, COL, figures.TAKEN)], ("t",))
        self.assertAlmostEqual(r.value, 2.0)
        self.assertAlmostEqual(r.low, 2.0)
        self.assertAlmostEqual(r.high, 2.0)
        self.assertTrue(r.excludes_one())
        self.assertEqual(r.text(), "2.00× (2.00–2.00)")

    def test_identical_samples_are_no_clear_difference(self):
        a, b = survey(("a", lambda k: noisy(1000, k)), ("b", lambda k: noisy(1000, k)))
        r = compare.ratio([compare.rounds_of(a, COL, figures.TAKEN)],
                          [compare.rounds_of(b, COL, figures.TAKEN)], ("t",))
        self.assertAlmostEqual(r.value, 1.0)
        self.assertLess(r.low, 1.0)
        self.assertGreater(r.high, 1.0)
        self.assertFalse(r.excludes_one())

    def test_an_interval_holds_its_own_ratio_where_the_resamples_lean_to_one_side(self):
        # Two fast rounds and a slow one: a median of three rounds drawn again mostly falls
        # below the figure, so that the percentiles alone would leave it out.
        a, b = survey(("a", lambda k: [1000 + 40 * i for i in range(6)] if k != 3 else
                       [1300 + 40 * i for i in range(6)]), ("b", lambda k: [1500] * 6))
        cols = figures.columns(a.runs + b.runs)
        r = compare.ratio([compare.rounds_of(a, c, figures.TAKEN) for c in cols],
                          [compare.rounds_of(b, c, figures.TAKEN) for c in cols], ("t",))
        self.assertLessEqual(r.low, r.value, r.text())
        self.assertLessEqual(r.value, r.high, r.text())
        self.assertTrue(r.excludes_one(), r.text())

    def test_one_round_and_one_sample(self):
        a, b = survey(("a", lambda k: noisy(1000, k)), ("b", lambda k: noisy(1500, k)), rounds=1)
        r = compare.ratio([compare.rounds_of(a, COL, figures.TAKEN)],
                          [compare.rounds_of(b, COL, figures.TAKEN)], ("t",))
        self.assertTrue(r.known, "the samples of the one round still vary")
        self.assertTrue(r.low < r.value < r.high)
        a, b = survey(("a", lambda k: [1000 + k]), ("b", lambda k: [1000 - k]))
        r = compare.ratio([compare.rounds_of(a, COL, figures.TAKEN)],
                          [compare.rounds_of(b, COL, figures.TAKEN)], ("t",))
        self.assertTrue(r.known, "one sample a round: the rounds vary")
        self.assertLess(r.value, 1.0)

    def test_the_same_records_give_the_same_interval(self):
        groups = survey(("a", lambda k: noisy(1000, k)), ("b", lambda k: noisy(1100, k)))
        first = compare.to_best(groups[1], COL, groups, figures.TAKEN)
        again = compare.to_best(groups[1], COL, groups, figures.TAKEN)
        self.assertEqual((first.low, first.high), (again.low, again.high))
        self.assertEqual(compare.to_best(groups[0], COL, groups, figures.TAKEN).text(), "1.00×")


class Ranking(unittest.TestCase):
    def test_fastest_first_by_the_geometric_mean_with_verdicts_against_the_one_above(self):
        groups = survey(("slow", lambda k: noisy(3000, k)), ("fast", lambda k: noisy(1000, k)),
                        ("near", lambda k: noisy(1010, k)))
        standings, used = compare.rank(groups, figures.columns([r for g in groups
                                                                 for r in g.runs]),
                                       figures.TAKEN)
        self.assertEqual([s.group.name for s in standings], ["fast", "near", "slow"])
        self.assertEqual([s.rank for s in standings], [1, 2, 3])
        self.assertAlmostEqual(standings[0].score, 1.0)
        self.assertGreater(standings[1].score, standings[2].score)
        self.assertFalse(standings[1].clearly)
        self.assertTrue(standings[1].verdict.startswith("no clear difference from fast: 1.0"))
        self.assertTrue(standings[2].clearly)
        self.assertTrue(standings[2].verdict.startswith("near clearly faster: 2.9"),
                        standings[2].verdict)
        self.assertEqual(len(used), 8)

    def test_a_method_one_terminal_did_not_run_is_left_out_of_the_mean(self):
        recs = []
        for k in (1, 2):
            recs += [record("both", 1000, survey_round=k),
                     record("bios", 500, survey_round=k, methods=("bios",))]
        groups = figures.group_runs(records.read_runs(
            ["-"], "t", stdin=io.BytesIO(lines(*recs).encode())))
        cols = figures.columns([r for g in groups for r in g.runs])
        standings, used = compare.rank(groups, cols, figures.TAKEN)
        self.assertEqual({c.method for c in used}, {"bios"})
        self.assertEqual(standings[0].group.name, "bios")
        self.assertIsNone(compare.to_best(groups[1], figures.Column("paging", "direct",
                                                                    "characters"),
                                          groups, figures.TAKEN))


class Control(unittest.TestCase):
    def test_a_terminal_against_itself_and_against_another(self):
        groups = survey(("xterm", lambda k: noisy(1000, k)),
                        ("xterm (control)", lambda k: noisy(1000, k + 1)))
        cols = figures.columns([r for g in groups for r in g.runs])
        c = ranking.control(groups, cols, "xterm", figures.TAKEN)
        self.assertEqual(len(c.columns), 8)
        self.assertEqual(c.clearly_different, [])
        self.assertFalse(c.overall.excludes_one())
        groups = survey(("xterm", lambda k: noisy(1000, k)),
                        ("xterm (control)", lambda k: noisy(2000, k)))
        c = ranking.control(groups, cols, "xterm", figures.TAKEN)
        self.assertEqual(len(c.clearly_different), 8)


if __name__ == "__main__":
    unittest.main()
