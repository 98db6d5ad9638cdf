"""The comparison of terminals on fixed samples, paired by cycle of a survey's trials: a known
ratio and its interval, identical samples, cycles that disagree, one cycle, a part missing from
a cycle; the figure at the centre of its interval; the three verdicts (clearly, about equal, not
sure yet) and their rule; the ranking by ratio to the best; the control; the rounds of surveys
before cycles, paired the same way; runs outside a survey, each on its own."""
import io
import math
import unittest

from fixtures import lines, record, set_samples, trials_record
from kombalt_tools import chart, compare, figures, ranking, records, report, stats

COL = figures.Column("full_scroll", "bios", "lines")


def groups_of(*recs):
    runs = records.read_runs(["-"], "t", stdin=io.BytesIO(lines(*recs).encode()))
    return figures.group_runs(runs)


def survey(*terminals, cycles=3):
    """One record of trials a terminal: each (label, durations of cycle k as a function of k)."""
    return groups_of(*[trials_record(label, durations, cycles) for label, durations in terminals])


def ratio(a, b, col=COL):
    return compare.ratio([compare.units_of(a, col, figures.TAKEN)],
                         [compare.units_of(b, col, figures.TAKEN)])


def noisy(base, k):
    return base + (k * 37) % (base // 10)


class Ratio(unittest.TestCase):
    def test_a_known_ratio_without_noise_has_it_for_its_interval(self):
        a, b = survey(("a", lambda k: 1000), ("b", lambda k: 2000))
        r = ratio(a, b)
        self.assertAlmostEqual(r.value, 2.0)
        self.assertAlmostEqual(r.low, 2.0)
        self.assertAlmostEqual(r.high, 2.0)
        self.assertTrue(r.excludes_one())
        self.assertEqual(r.text(), "2.00× (2.00–2.00)")

    def test_a_known_interval_is_students_t_over_the_cycles_ratios(self):
        # Cycles whose ratios are e^0.1, e^0.2, e^0.3: a mean log of 0.2, a deviation of 0.1,
        # t(2) = 4.303, so e^(0.2 ± 4.303 · 0.1 / √3) = 0.95–1.57 about 1.22.
        a, b = survey(("a", lambda k: round(1e6 / math.exp(0.1 * k))), ("b", lambda k: 1000000))
        r = ratio(a, b)
        self.assertEqual(r.text(), "1.22× (0.95–1.57)")
        self.assertFalse(r.excludes_one())
        a, b = survey(("a", lambda k: round(1e6 / math.exp(0.1 * k))), ("b", lambda k: 1000000),
                      cycles=6)
        self.assertTrue(ratio(a, b).excludes_one(), "six such cycles are sure of it")

    def test_the_figure_is_the_centre_of_its_interval(self):
        # Per-cycle ratios 1.035, 1.023, 1.027: the figure their geometric mean, inside the
        # interval and at its centre on the logarithmic scale, whatever the medians say.
        per_cycle = {1: 1.035, 2: 1.023, 3: 1.027}
        a, b = survey(("a", lambda k: 1_000_000), ("b", lambda k: round(1e6 * per_cycle[k])))
        r = ratio(a, b)
        self.assertAlmostEqual(r.value, stats.geometric_mean(per_cycle.values()), places=4)
        self.assertLess(r.low, r.value)
        self.assertLess(r.value, r.high)
        self.assertAlmostEqual(math.log(r.value), (math.log(r.low) + math.log(r.high)) / 2)
        self.assertAlmostEqual(math.log(r.value), (math.log(r.low90) + math.log(r.high90)) / 2)

    def test_trials_within_a_cycle_do_not_make_it_surer(self):
        # Three trials a cycle that agree with each other, cycles that do not: a ratio of 1.2
        # in two cycles and 0.9 in the third is not sure however tight each cycle is.
        a, b = survey(("a", lambda k: [1000 if k != 3 else 1333] * 3), ("b", lambda k: [1200] * 3))
        r = ratio(a, b)
        self.assertFalse(r.excludes_one(), r.text())
        self.assertFalse(r.about_equal(), r.text())

    def test_one_cycle_gives_no_interval(self):
        a, b = survey(("a", lambda k: 1000), ("b", lambda k: 1500), cycles=1)
        r = ratio(a, b)
        self.assertFalse(r.known, "one cycle: nothing repeated to judge by")
        self.assertFalse(r.excludes_one())
        self.assertFalse(r.about_equal())
        self.assertEqual(r.text(), "1.50×")

    def test_a_part_missing_from_a_cycle_leaves_that_cycle_to_the_others(self):
        a, b = survey(("a", lambda k: 1000 + k), ("b", lambda k: 2000 + 3 * k))
        cols = figures.columns(a.runs + b.runs)
        ua = [compare.units_of(a, c, figures.TAKEN) for c in cols]
        ub = [compare.units_of(b, c, figures.TAKEN) for c in cols]
        del ua[0][("cycle", 1)], ub[0][("cycle", 2)]
        self.assertEqual(len(compare.per_unit(list(zip(ua, ub)))), 3)
        r = compare.ratio(ua, ub)
        self.assertTrue(r.excludes_one(), r.text())
        self.assertAlmostEqual(r.value, 2.0, delta=0.01)

    def test_the_expansion_meets_the_tables_of_t(self):
        self.assertAlmostEqual(stats.t975(31), 2.040, delta=0.001)
        self.assertAlmostEqual(stats.t975(98), 1.984, delta=0.001)
        self.assertEqual(stats.t975(2), 4.303)
        self.assertAlmostEqual(stats.t95(31), 1.696, delta=0.001)
        self.assertEqual(stats.t95(2), 2.920)


class Verdicts(unittest.TestCase):
    def verdict(self, below):
        """The verdict on "b" whose cycles take below(k), against "a" at 1000 µs every cycle."""
        standings, _ = compare.rank(survey(("a", lambda k: 1000), ("b", below), cycles=6),
                                    [COL], figures.TAKEN)
        return standings[1]

    def test_clearly_about_equal_and_not_sure_yet(self):
        cases = [
            ("clearly: 10 % slower every cycle", lambda k: 1100 + k, True, False),
            ("about equal: within 1 % every cycle", lambda k: 1000 + 10 * (k % 2), False, True),
            ("about equal: 4 % either way", lambda k: 1000 + (40 if k % 2 else -40), False, True),
            # Its 95 % interval reaches past 5 %, its 90 % one does not: judged at 90 %.
            ("about equal: 4.8 % either way", lambda k: 1000 + (48 if k % 2 else -48), False,
             True),
            ("not sure: 10 % either way", lambda k: 1000 + (100 if k % 2 else -100), False,
             False),
            ("not sure: 8 % slower, but by 0 to 16 %", lambda k: 1000 + (k % 2) * 160, False,
             False),
        ]
        for name, below, clearly, equal in cases:
            with self.subTest(name):
                s = self.verdict(below)
                self.assertEqual((s.clearly, s.equal), (clearly, equal), s.verdict)
                word = ("clearly faster" if clearly else "about equal to" if equal else
                        "not sure yet against")
                self.assertIn(word, s.verdict)

    def test_about_equal_is_the_whole_90_percent_interval_within_five_percent(self):
        # The rule itself: a 90 % interval of 0.96–1.04 is about equal, 0.94–1.01 is not, and
        # neither is a figure without an interval.
        self.assertTrue(compare.Interval(1.0, 0.95, 1.05, 0.96, 1.04).about_equal())
        self.assertFalse(compare.Interval(0.97, 0.93, 1.02, 0.94, 1.01).about_equal())
        self.assertFalse(compare.Interval(1.0).about_equal())
        self.assertTrue(compare.Interval(1.0, 0.95, 1.05, 1 / 1.05, 1.05).about_equal())


class Ranking(unittest.TestCase):
    def test_fastest_first_by_the_ratio_to_the_best_with_verdicts_against_the_one_above(self):
        groups = survey(("slow", lambda k: noisy(3000, k)), ("fast", lambda k: noisy(1000, k)),
                        # faster than "fast" in one cycle, slower in two
                        ("near", lambda k: {1: 1030, 2: 1090, 3: 1030}[k]))
        standings, used = compare.rank(groups, figures.columns([r for g in groups
                                                                 for r in g.runs]),
                                       figures.TAKEN)
        self.assertEqual([s.group.name for s in standings], ["fast", "near", "slow"])
        self.assertEqual([s.rank for s in standings], [1, 2, 3])
        self.assertEqual(standings[0].score, 1.0, "the best is 1.00")
        self.assertGreater(standings[1].score, standings[2].score)
        self.assertLessEqual(standings[1].to_best.low, standings[1].score)
        self.assertFalse(standings[1].clearly)
        self.assertTrue(standings[1].verdict.startswith("about equal to fast: 1.0"),
                        standings[1].verdict)
        self.assertTrue(standings[2].clearly)
        self.assertTrue(standings[2].verdict.startswith("near clearly faster: 2.9"),
                        standings[2].verdict)
        self.assertEqual(len(used), 8)

    def test_a_parts_ratio_to_the_best_is_against_the_fastest(self):
        groups = survey(("best", lambda k: 1000), ("middle", lambda k: 2000),
                        ("slowest", lambda k: 4000))
        r = compare.to_best(groups[1], COL, groups, figures.TAKEN)
        self.assertAlmostEqual(r.value, 0.5)
        self.assertAlmostEqual(compare.to_best(groups[0], COL, groups, figures.TAKEN).value, 1.0)

    def test_the_unwatched_stand_apart_without_a_rank_or_a_verdict(self):
        a = trials_record("a", lambda k: noisy(1000, k), watched=True)
        b = trials_record("b", lambda k: noisy(2000, k), watched=True)
        # The slowest by what it took in: in that ranking it has a terminal above it.
        c = trials_record("c", lambda k: noisy(5000, k))
        c["shown"] = {"watched": False, "why": "Wayland"}
        groups = groups_of(a, b, c)
        rk = ranking.rank(groups, figures.columns([r for g in groups for r in g.runs]))
        self.assertEqual([(s.group.name, s.rank) for s in rk.standings], [("a", 1), ("b", 2)])
        self.assertEqual([(s.group.name, s.rank, s.to_above, s.verdict) for s in rk.apart],
                         [("c", None, None, "")])

    def test_a_watched_terminal_with_no_settled_trial_stands_apart(self):
        a = trials_record("a", lambda k: noisy(1000, k), watched=True)
        b = trials_record("b", lambda k: noisy(2000, k), watched=True)
        d = trials_record("d", lambda k: noisy(1500, k), watched=True)
        for methods in d["shown"]["parts"].values():
            for f in methods.values():
                f.update(outcomes=["unsettled"] * len(f["outcomes"]),
                         samples_us=[None] * len(f["samples_us"]), median_us=None)
        groups = groups_of(a, b, d)
        rk = ranking.rank(groups, figures.columns([r for g in groups for r in g.runs]))
        self.assertEqual(rk.measure, figures.SHOWN)
        self.assertEqual([s.group.name for s in rk.standings], ["a", "b"])
        self.assertEqual([s.group.name for s in rk.apart], ["d"])

    def test_a_method_one_terminal_did_not_run_is_left_out_and_said(self):
        both = trials_record("both", lambda k: 1000)
        bios = trials_record("bios", lambda k: 500)
        for f in bios["parts"].values():
            f["direct"] = None
        groups = groups_of(both, bios)
        cols = figures.columns([r for g in groups for r in g.runs])
        standings, used = compare.rank(groups, cols, figures.TAKEN)
        self.assertEqual({c.method for c in used}, {"bios"})
        self.assertEqual(standings[0].group.name, "bios")
        out = compare.left_out(groups, cols, figures.TAKEN)
        self.assertEqual(len(out), 4)
        self.assertEqual(out[0][1], "not run: bios")

    def test_surveys_before_cycles_pair_their_rounds(self):
        recs = []
        for k in (1, 2, 3):
            for label, us in (("a", 1000 + k), ("b", 2000 + 3 * k)):
                r = record(label, 1000, survey_round=k)
                for part in r["parts"].values():
                    for f in part.values():
                        set_samples(f, [us])
                recs.append(r)
        a, b = groups_of(*recs)
        r = ratio(a, b)
        self.assertEqual(r.cycles, 3)
        self.assertTrue(r.excludes_one())


def plain_runs(label, durations):
    """A label's runs outside a survey, one a duration of the column's every sample."""
    recs = []
    for us in durations:
        r = record(label, 1000)
        set_samples(r["parts"][COL.part][COL.method], [round(us)] * 3)
        recs.append(r)
    return recs


class Unpaired(unittest.TestCase):
    """Runs outside a survey (each user's own runs in a terminal) pair with nothing: Welch's
    interval on the logarithms of the two labels' run rates."""
    E = math.exp(0.1)

    def test_welchs_interval_over_the_runs_whatever_their_order(self):
        # Logs of a's rates L ± 0.1 and of b's L - ln 2 ± 0.1: each side's variance of the mean
        # 0.01, Welch's degrees of freedom 2, t(2) = 4.303: 2 · e^(±4.303 · √0.02) = 1.09–3.68.
        # Paired by their places in the file, the same runs would say 2.00 (2.00–2.00).
        for b_order in ((2e6 * self.E, 2e6 / self.E), (2e6 / self.E, 2e6 * self.E)):
            with self.subTest(b_order=b_order):
                a, b = groups_of(*plain_runs("a", (1e6 * self.E, 1e6 / self.E)),
                                 *plain_runs("b", b_order))
                r = ratio(a, b)
                self.assertEqual(r.text(), "2.00× (1.09–3.68)")
                self.assertAlmostEqual(math.log(r.value), math.log(r.low * r.high) / 2)

    def test_a_side_of_one_run_gives_the_ratio_alone(self):
        a, b = groups_of(*plain_runs("a", (1e6, 1.1e6, 1.2e6)), *plain_runs("b", (3.3e6,)))
        r = ratio(a, b)
        self.assertFalse(r.known)
        self.assertAlmostEqual(r.value, 3.0, places=3)

    def test_welchs_degrees_of_freedom_rounded_down_for_sides_of_other_sizes(self):
        # Two runs against five: each side's variance over its own count (0.02/2, 0.025/5),
        # Welch-Satterthwaite 2.12 degrees of freedom, rounded down to 2 (t = 4.303).
        xs, ys = [0.0, 0.2], [0.0, 0.1, 0.2, 0.3, 0.4]
        low, high = stats.welch_interval(xs, ys)
        half = 4.303 * math.sqrt(0.02 / 2 + 0.025 / 5)
        self.assertAlmostEqual(math.log(high), -0.1 + half, places=3)
        self.assertAlmostEqual(math.log(low), -0.1 - half, places=3)

    def test_about_equal_over_runs_is_judged_at_90_percent(self):
        # Logs ±0.025 a side, three runs each: the 90 % interval (t = 2.132) within 5 %, the
        # 95 % one (t = 2.776) not.
        e = math.exp(0.025)
        a, b = groups_of(*plain_runs("a", (1e6 * e, 1e6, 1e6 / e)),
                         *plain_runs("b", (1e6 * e, 1e6, 1e6 / e)))
        r = ratio(a, b)
        self.assertLess(r.low, 1 / compare.EQUAL_WITHIN)
        self.assertTrue(r.about_equal(), r)

    def test_a_runs_figure_is_its_mean_over_the_columns_at_the_intervals_centre(self):
        # b's runs twice as fast as a's in both parts but its third four times slower: its
        # figure is the geometric mean over its runs, 2 / 4^(1/3) = 1.26, at the centre of its
        # interval; not the ratio of the medians (2), nor its square over the two columns.
        cols = [COL, figures.Column("paging", "direct", "characters")]
        recs = []
        for label, base in (("a", 2000), ("b", 1000)):
            for k, spread in enumerate((1, 1, 4) if label == "b" else (1, 1, 1)):
                r = record(label, 1000)
                for c in cols:
                    set_samples(r["parts"][c.part][c.method], [base * spread + k] * 3)
                recs.append(r)
        a, b = groups_of(*recs)
        r = compare.ratio([compare.units_of(b, c, figures.TAKEN) for c in cols],
                          [compare.units_of(a, c, figures.TAKEN) for c in cols])
        self.assertAlmostEqual(math.log(r.value), math.log(r.low * r.high) / 2, places=6)
        self.assertAlmostEqual(r.value, 2 / 4 ** (1 / 3), places=2)

    def test_welch_takes_each_sides_own_variance(self):
        # Three steady runs against three that wander: the interval follows the wandering side
        # with its two degrees of freedom (t = 4.303), not a pooled four (2.776).
        steady = [1e6] * 3
        wander = [1e6 * math.exp(x) for x in (-0.2, 0, 0.2)]
        low, high = stats.welch_interval([math.log(1 / x) for x in steady],
                                         [math.log(1 / x) for x in wander])
        self.assertAlmostEqual(math.log(high), 4.303 * 0.2 / math.sqrt(3), places=4)
        self.assertAlmostEqual(low * high, 1.0)


class AtTheWritersLimit(unittest.TestCase):
    def test_a_part_both_took_in_at_the_writers_limit_tells_them_apart_only_by_what_was_shown(self):
        a, b = (trials_record(n, lambda k: 1000 + k, watched=True) for n in "ab")
        # b took full scroll BIOS in at half a's pace, and showed it so too; both were bound by
        # the writer there: their figures taken in are the pty's pace, not theirs.
        f, seen = b["parts"]["full_scroll"]["bios"], b["shown"]["parts"]["full_scroll"]["bios"]
        cycles = f["cycles"]
        set_samples(f, [2 * u for u in f["samples_us"]])
        f["cycles"] = cycles
        seen["samples_us"] = [2 * u for u in seen["samples_us"]]
        for r in (a, b):
            r["parts"]["full_scroll"]["bios"]["bound"] = "writer"
        ga, gb = groups_of(a, b)
        cols = figures.columns(ga.runs + gb.runs)
        taken = compare.pair(ga, gb, cols, figures.TAKEN)
        self.assertAlmostEqual(taken.value, 1.0, places=6)
        self.assertTrue(taken.about_equal(), taken.text())
        shown = compare.pair(ga, gb, cols, figures.SHOWN)
        self.assertAlmostEqual(shown.value, 2 ** (1 / 8), places=3)
        # Where only one of them was bound by the writer, the part counts taken in too.
        b["parts"]["full_scroll"]["bios"]["bound"] = "terminal"
        ga, gb = groups_of(a, b)
        self.assertAlmostEqual(compare.pair(ga, gb, cols, figures.TAKEN).value, 2 ** (1 / 8),
                               places=3)


class Control(unittest.TestCase):
    def test_a_terminal_against_itself_and_against_another(self):
        groups = survey(("xterm", lambda k: noisy(1000, k)),
                        ("xterm (control)", lambda k: noisy(1000, k + 1)))
        cols = figures.columns([r for g in groups for r in g.runs])
        c = ranking.control(groups, cols, "xterm", figures.TAKEN)
        self.assertEqual(len(c.columns), 8)
        self.assertEqual(c.clearly_different, [])
        self.assertFalse(c.overall.excludes_one())
        # The control twice as slow, then twice as fast: told apart either way, the ratio the
        # first's over the control's.
        for control_us, expected in ((2000, 2.0), (500, 0.5)):
            groups = survey(("xterm", lambda k: 1000 + k), ("xterm (control)",
                                                           lambda k: control_us + k))
            c = ranking.control(groups, cols, "xterm", figures.TAKEN)
            self.assertEqual(len(c.clearly_different), 8, control_us)
            self.assertAlmostEqual(c.overall.value, expected, places=2)
            self.assertTrue(c.overall.excludes_one())
            for col, i in c.columns:
                self.assertAlmostEqual(i.value, expected, places=2, msg=col)

    def test_about_equal_before_clearly_in_every_verdict(self):
        # One rule for a neighbour, the control and the chart: an interval within the margin
        # is about equal even where its 95 % interval excludes 1 (sure they differ, by less
        # than 5 %); beyond it, excluding 1 is clearly.
        I = compare.Interval
        cases = [(I(1.02, 1.01, 1.03, 1.012, 1.028, 5), "equal", "about equal"),
                 (I(1.0, 0.97, 1.03, 0.98, 1.02, 5), "equal", "about equal"),
                 (I(1.10, 1.06, 1.14, 1.07, 1.13, 5), "clearly", "clearly different"),
                 (I(1.04, 1.01, 1.07, 1.02, 1.06, 5), "clearly", "clearly different"),
                 (I(1.0, 0.8, 1.25, 0.85, 1.18, 5), "unsure", "not sure yet")]
        for interval, kind, word in cases:
            with self.subTest(interval.text()):
                self.assertEqual(interval.kind(), kind)
                c = ranking.Control("xterm", interval, [(COL, interval)])
                self.assertIn(f": {word} overall", report.control_lines(c)[1])
                self.assertEqual(len(c.clearly_different), kind == "clearly")
                s = compare.Standing(None, 1.0, to_above=interval, above_name="x")
                self.assertEqual((s.clearly, s.equal), (kind == "clearly", kind == "equal"))
                self.assertEqual(chart._kind(s), kind)
                self.assertTrue(s.verdict.startswith({"equal": "about equal to x",
                                                      "clearly": "x clearly faster",
                                                      "unsure": "not sure yet"}[kind]))


if __name__ == "__main__":
    unittest.main()
