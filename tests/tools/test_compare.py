"""The comparison of terminals on fixed samples: a known ratio and its interval, identical
samples, rounds that disagree however tight each is, one round, one sample, a method missing; the ranking by the geometric mean and its
verdicts; the control."""
import io
import math
import unittest

from fixtures import lines, record, set_samples
from kombalt_tools import compare, figures, ranking, records, stats

COL = figures.Column("full_scroll", "bios", "lines")


def survey(*terminals, rounds=3):
    """Runs of each (label, durations of round k as a function of k) in every round."""
    recs = []
    for k in range(1, rounds + 1):
        for label, durations in terminals:
            r = record(label, 1000, survey_round=k)
            for part in r["parts"].values():
                for f in part.values():
                    set_samples(f, durations(k))
            recs.append(r)
    runs = records.read_runs(["-"], "t", stdin=io.BytesIO(lines(*recs).encode()))
    return figures.group_runs(runs)


def ratio(a, b):
    return compare.ratio([compare.rounds_of(a, COL, figures.TAKEN)],
                         [compare.rounds_of(b, COL, figures.TAKEN)])


def noisy(base, k):
    return [base + (k * 37 + i * 53) % (base // 10) for i in range(8)]


class Ratio(unittest.TestCase):
    def test_a_known_ratio_without_noise_has_it_for_its_interval(self):
        a, b = survey(("a", lambda k: [1000] * 6), ("b", lambda k: [2000] * 6))
        r = ratio(a, b)
        self.assertAlmostEqual(r.value, 2.0)
        self.assertAlmostEqual(r.low, 2.0)
        self.assertAlmostEqual(r.high, 2.0)
        self.assertTrue(r.excludes_one())
        self.assertEqual(r.text(), "2.00× (2.00–2.00)")

    def test_identical_samples_are_no_clear_difference(self):
        a, b = survey(("a", lambda k: noisy(1000, k)), ("b", lambda k: noisy(1000, k)))
        r = ratio(a, b)
        self.assertAlmostEqual(r.value, 1.0)
        self.assertEqual(r.text(), "1.00× (1.00–1.00)")
        self.assertFalse(r.excludes_one())

    def test_a_known_interval_is_students_t_over_the_rounds_ratios(self):
        # Rounds whose ratios are e^0.1, e^0.2, e^0.3: a mean log of 0.2, a deviation of 0.1,
        # t(2) = 4.303, so e^(0.2 ± 4.303 · 0.1 / √3) = 0.95–1.57 about 1.22.
        a, b = survey(("a", lambda k: [round(1e6 / math.exp(0.1 * k))] * 6),
                      ("b", lambda k: [1000000] * 6))
        r = ratio(a, b)
        self.assertEqual(r.text(), "1.22× (0.95–1.57)")
        self.assertFalse(r.excludes_one())
        a, b = survey(("a", lambda k: [round(1e6 / math.exp(0.1 * k))] * 6),
                      ("b", lambda k: [1000000] * 6), rounds=6)
        self.assertTrue(ratio(a, b).excludes_one(), "six such rounds are sure of it")

    def test_the_samples_within_a_round_do_not_make_it_surer(self):
        # Eight samples a round that agree with each other, rounds that do not: a ratio of 1.2 in
        # two rounds and 0.9 in the third is no clear difference however tight each round is.
        a, b = survey(("a", lambda k: [1000 if k != 3 else 1333] * 8), ("b", lambda k: [1200] * 8))
        r = ratio(a, b)
        self.assertFalse(r.excludes_one(), r.text())
        self.assertLessEqual(r.low, r.value, r.text())
        self.assertLessEqual(r.value, r.high, r.text())

    def test_one_round_gives_no_interval_and_one_sample_a_round_does(self):
        a, b = survey(("a", lambda k: noisy(1000, k)), ("b", lambda k: noisy(1500, k)), rounds=1)
        r = ratio(a, b)
        self.assertFalse(r.known, "one round: nothing repeated to judge by")
        self.assertFalse(r.excludes_one())
        self.assertEqual(r.text(), "1.50×")
        a, b = survey(("a", lambda k: [1000 + k]), ("b", lambda k: [1000 - k]))
        r = ratio(a, b)
        self.assertTrue(r.known, "one sample a round: the rounds vary")
        self.assertLess(r.value, 1.0)

    def test_a_part_missing_from_a_round_leaves_that_round_to_the_others(self):
        # "a" showed no frame of one part in round 1, "b" none of it in round 2: every round
        # still gives a ratio, from the parts both have in it.
        a, b = survey(("a", lambda k: [1000 + k] * 6), ("b", lambda k: [2000 + 3 * k] * 6))
        cols = figures.columns(a.runs + b.runs)
        ra = [compare.rounds_of(a, c, figures.TAKEN) for c in cols]
        rb = [compare.rounds_of(b, c, figures.TAKEN) for c in cols]
        del ra[0][1], rb[0][2]
        self.assertEqual(len(compare.per_round(list(zip(ra, rb)))), 3)
        r = compare.ratio(ra, rb)
        self.assertTrue(r.excludes_one(), r.text())
        self.assertAlmostEqual(r.value, 2.0, delta=0.01)

    def test_the_expansion_meets_the_table_of_t(self):
        self.assertAlmostEqual(stats.t975(31), 2.040, delta=0.001)
        self.assertAlmostEqual(stats.t975(98), 1.984, delta=0.001)
        self.assertEqual(stats.t975(2), 4.303)


class Ranking(unittest.TestCase):
    def test_fastest_first_by_the_geometric_mean_with_verdicts_against_the_one_above(self):
        groups = survey(("slow", lambda k: noisy(3000, k)), ("fast", lambda k: noisy(1000, k)),
                        # faster than "fast" in one round, slower in two
                        ("near", lambda k: noisy({1: 980, 2: 1020, 3: 1030}[k], k)))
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
