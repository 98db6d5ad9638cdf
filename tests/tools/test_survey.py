"""The survey's own decisions on fixed data: when its cycles stop (the width reached, the budget,
the cap), how long a settle waits, a trial whose window changed after its settle taken again
and at last counted out, which terminals were asked for, and how long is left."""
import time
import unittest

from kombalt_tools import (channel, cli, compare, survey, survey_records, trial, trials,
                           windows)
from kombalt_tools.windows import now_us


def interval(half):
    """An interval of 1.1 whose half-width on the logarithmic scale is `half`."""
    return compare.Interval(1.1, 1.1 / half, 1.1 * half, 1.1 / half, 1.1 * half, 5)


class StopRule(unittest.TestCase):
    PLAN = trials.Plan(started=0, budget_s=300, cap=20)

    def test_the_width_reached_by_every_neighbour(self):
        narrow = [interval(1.02), interval(1.029)]
        self.assertEqual(trials.stop_reason(3, self.PLAN, 100, 30, narrow),
                         "every neighbour known to ±3 %")
        self.assertEqual(trials.stop_reason(2, self.PLAN, 100, 30, narrow), "",
                         "not before three cycles")
        self.assertEqual(trials.stop_reason(5, self.PLAN, 100, 30, narrow + [interval(1.04)]),
                         "", "one neighbour not yet")
        self.assertEqual(trials.stop_reason(5, self.PLAN, 100, 30, narrow + [None]), "")
        self.assertEqual(trials.stop_reason(5, self.PLAN, 100, 30, []), "",
                         "no ranking yet: nothing known")

    def test_a_rule_on_the_width_never_on_whether_it_excludes_one(self):
        # Sure that they differ, but not to ±3 %: the cycles go on.
        wide_but_clear = compare.Interval(2.0, 1.5, 2.6, 1.6, 2.5, 5)
        self.assertTrue(wide_but_clear.excludes_one())
        self.assertEqual(trials.stop_reason(5, self.PLAN, 100, 30, [wide_but_clear]), "")

    def test_the_budget_and_the_cap(self):
        wide = [interval(1.2)]
        self.assertEqual(trials.stop_reason(6, self.PLAN, 271, 30, wide), "the budget spent",
                         "another cycle of 30 s would end past 300 s")
        self.assertEqual(trials.stop_reason(6, self.PLAN, 269, 30, wide), "")
        self.assertEqual(trials.stop_reason(1, self.PLAN, 400, 30, wide), "",
                         "two cycles at least, for an interval")
        self.assertEqual(trials.stop_reason(20, self.PLAN, 10, 30, wide),
                         "20 cycles, the most asked for")

    def test_the_time_a_cycle_takes_from_each_terminals_own_turns(self):
        class W:
            def __init__(self, busy, turns):
                self.busy_s, self.turns = busy, turns
        self.assertAlmostEqual(trials.cycle_seconds([W(4.0, 8), W(1.0, 4), W(0, 0)]),
                               0.5 * 8 + 0.25 * 8)


class Order(unittest.TestCase):
    def test_each_cycle_every_window_takes_each_part_once_in_a_new_order(self):
        class W:
            def __init__(self, name):
                self.name, self.queue = name, []
        turns = []

        def turn(w, cycle, plan, out, active):
            turns.append((cycle, w.name, w.queue.pop(0)))
            return True
        windows = [W(n) for n in "abcd"]
        plan = trials.Plan(started=time.monotonic(), budget_s=60)
        saved = trials._turn
        trials._turn = turn
        try:
            for cycle in range(1, 11):
                trials._cycle(windows, cycle, plan, None)
        finally:
            trials._turn = saved
        orders = set()
        for cycle in range(1, 11):
            mine = [(n, c) for k, n, c in turns if k == cycle]
            self.assertEqual(sorted(mine), sorted((n, c) for n in "abcd" for c in trials.COLUMNS))
            orders.add(tuple(n for n, _ in mine))
        self.assertGreater(len(orders), 1, "every cycle's turns in the same order")


class Channel:
    """kombalt's side of a trial channel, as a script: ready after each next, again or pass,
    done with stamps of now after each go."""

    def __init__(self):
        self.sent, self.due, self.left = [], [], 0

    def send(self, line):
        self.sent.append(line)
        if line.startswith("pass"):
            self.left = len(trials.COLUMNS)
        if line == "next":  # on to the pass's next part and method, where it has one
            self.left -= 1
        if line.startswith(("pass", "again")) or (line == "next" and self.left > 0):
            self.due.append("ready")
        if line.startswith("go"):
            self.due.append("done")

    def expect(self, prefix, timeout):
        word = self.due.pop(0)
        assert prefix.startswith(word), (prefix, word)
        if word == "done":
            start = now_us()
            return f"{prefix}{start} {start + 1000} 0"
        return prefix


class Window:
    """A watched window whose changes the test writes."""

    def __init__(self):
        self.name, self.chan, self.watched = "x", Channel(), True
        self.changes, self.longest_gap, self.hidden_at = [], 0, None
        self.trials, self.busy_s, self.turns = [], 0.0, 0
        self.queue, self.last = [], None
        self.gone, self.why_unwatched, self.dropped = "", "", None

    def wait_changes(self, timeout):
        pass

    def watcher_gone(self):
        return self.gone if self.watched else ""

    def changes_between(self, first, last):
        return [t for t in self.changes if first <= t <= last]

    def command(self, line):
        pass


class Settles(unittest.TestCase):
    def test_the_quiet_period_follows_the_windows_own_frames(self):
        w = Window()
        self.assertEqual(trial.quiet_us(w), 50_000, "never below 50 ms")
        w.longest_gap = 40_000
        self.assertEqual(trial.quiet_us(w), 120_000, "three times its longest gap")

    def test_a_settle_ends_once_quiet_or_at_its_limit(self):
        w = Window()
        began = now_us()
        s = trial.settle(w, began, 300_000)
        self.assertEqual(s.how, "quiet")
        self.assertGreaterEqual(s.ended - began, 50_000)
        self.assertLess(s.ended - began, 290_000)
        w.changes = [now_us() + k * 10_000 for k in range(100)]  # changing for a second
        s = trial.settle(w, now_us(), 100_000)
        self.assertEqual(s.how, "limit")

    def test_a_trial_whose_window_changed_after_its_settle_is_taken_again(self):
        w = Window()
        plan = trials.Plan(started=0, budget_s=300, limit_us=100_000)
        out = trials.Outcome()
        w.queue = list(trials.COLUMNS)
        trials._turn(w, 1, plan, out, [w])
        first = w.last
        self.assertEqual((first.part, first.method, first.outcome), ("paging", "direct", "no_frame"))
        # The window changes after the settle ended: at its next turn the trial is unsettled
        # and taken again, in the same cycle, before anything else.
        for taken in (2, 3):
            w.changes.append(w.last.after.ended + 1)
            trials._turn(w, 1, plan, out, [w])
            self.assertEqual(w.chan.sent[-2], "again")
            self.assertEqual((w.last.part, w.last.cycle, w.last.taken), ("paging", 1, taken))
            self.assertEqual(w.trials[-2].outcome, "unsettled")
        # A third time unsettled: counted out, and the next part and method goes on.
        w.changes.append(w.last.after.ended + 1)
        trials._turn(w, 1, plan, out, [w])
        self.assertEqual([t.taken for _, t in out.counted_out], [3])
        self.assertEqual(w.chan.sent[-2:], ["next", "go 1"])
        self.assertEqual((w.last.part, w.last.method), ("paging", "bios"))
        # Changes once the window was moved away cannot be seen: no reason to take it again.
        w.hidden_at = w.last.after.ended + 10
        w.changes.append(w.last.after.ended + 20)
        trials._turn(w, 1, plan, out, [w])
        self.assertEqual(w.chan.sent[-2:], ["next", "go 1"])


class StopRuleInputs(unittest.TestCase):
    def test_the_neighbours_as_the_trials_stand(self):
        # b's trials take twice a's in every cycle: its neighbour interval is exactly 2, of no
        # width, from the trials' own stamps.
        opened = []
        for name, us in (("a", 1000), ("b", 2000)):
            w = Window()
            w.name, w.watched, w.why_unwatched = name, False, "not watched (--no-watch)"
            for cycle in range(4):
                for part, method in trials.COLUMNS:
                    w.trials.append(trial.Trial(part, method, cycle, start=10 ** 6,
                                                end=10 ** 6 + us + cycle))
            opened.append(w)
        raw = survey_records.provisional(opened[1], 300)
        self.assertEqual(raw["parts"]["paging"]["bios"]["samples_us"], [2001, 2002, 2003],
                         "each counted cycle's own duration, the warm-up left out")
        self.assertEqual(raw["parts"]["paging"]["bios"]["cycles"], [1, 2, 3])
        (between,) = survey_records.neighbours_now(opened, 300)
        self.assertAlmostEqual(between.value, 2.0, places=2)
        self.assertLess(between.half_width(), 1.01)


class LateFrames(unittest.TestCase):
    def test_the_last_cycles_last_trial_is_checked_and_taken_again(self):
        class LateAtTheEnd(Window):
            """Changes once, after the settle of the survey's very last trial."""
            def changes_between(self, first, last):
                t = self.trials[-1] if self.trials else None
                late = len(self.trials) == 2 * len(trials.COLUMNS) and t.taken == 1
                return [first] if late and first > t.after.ended else []
        w = LateAtTheEnd()
        plan = trials.Plan(started=time.monotonic(), budget_s=600, cap=1, limit_us=60_000,
                           say=lambda _: None)
        out = trials.Outcome()
        trials.run([w], plan, lambda: [], lambda _: None, out)
        self.assertEqual(w.chan.sent[-2:], ["again", "go 1"])
        self.assertEqual((w.trials[-2].outcome, w.trials[-1].taken), ("unsettled", 2))
        self.assertEqual(out.counted_out, [])

    def test_a_window_brought_on_the_stage_is_seen_again(self):
        a, b = Window(), Window()
        a.geometry = b.geometry = (800, 500, 1920, 1080)
        stage = windows.Stage([a, b], 1920)
        self.assertIsNotNone(a.hidden_at)
        stage.show(a)
        self.assertIsNone(a.hidden_at, "on the stage: its late changes are seen")
        stage.show(b)
        self.assertIsNotNone(a.hidden_at)
        self.assertIsNone(b.hidden_at)

    def test_an_unwatched_window_waits_its_fixed_settle(self):
        w = Window()
        w.watched = False
        began = time.monotonic()
        s = trial.settle(w, now_us(), 80_000)
        self.assertGreaterEqual(time.monotonic() - began, 0.079)
        self.assertEqual(s.how, "fixed")


class WatcherAndBudget(unittest.TestCase):
    def test_a_dead_watcher_is_said_and_its_window_no_longer_read_as_no_frame(self):
        w, heard = Window(), []
        plan = trials.Plan(started=0, budget_s=300, limit_us=60_000, say=heard.append)
        out = trials.Outcome()
        w.queue = list(trials.COLUMNS)
        trials._turn(w, 1, plan, out, [w])
        self.assertTrue(w.watched)
        w.gone = "its watcher ended (killed by SIGKILL)"
        trials._turn(w, 1, plan, out, [w])
        self.assertFalse(w.watched)
        self.assertEqual(w.why_unwatched, "its watcher ended (killed by SIGKILL) in cycle 1")
        self.assertEqual(out.unwatched, [("x", w.why_unwatched)])
        self.assertEqual(heard, ["x: its watcher ended (killed by SIGKILL) in cycle 1: its "
                                 "figures taken in only, left out of the ranking by what was "
                                 "shown"])
        trials._turn(w, 1, plan, out, [w])
        self.assertEqual(len(heard), 1, "said once")

    def test_no_trial_waits_past_the_budget(self):
        plan = trials.Plan(started=100, budget_s=60, timeout=240)
        self.assertEqual(plan.wait_s(now=100), 60 + trials.CLOSE_S, "the budget, not 240 s")
        self.assertEqual(plan.wait_s(now=150), 10 + trials.CLOSE_S)
        self.assertEqual(plan.wait_s(now=500), 1.0, "past it: a moment, never a wait")
        self.assertEqual(trials.Plan(started=100, budget_s=600, timeout=30).wait_s(now=100), 30)
        self.assertLessEqual(trials.CLOSE_S, 25, "the survey ends within 30 s of its budget")

    def test_no_trial_starts_once_the_budget_is_spent(self):
        w = Window()
        plan = trials.Plan(started=time.monotonic() - 100, budget_s=60, say=lambda _: None)
        out = trials.Outcome()
        trials.run([w], plan, lambda: [], lambda _: None, out)
        self.assertEqual(w.chan.sent, [], "not one trial past the budget")
        self.assertTrue(out.cut)
        self.assertEqual((out.cycles, out.why), (0, "the budget spent in cycle 0, cut short"))

    def test_a_terminal_that_stops_answering_is_dropped_with_its_reason(self):
        w, heard = Window(), []

        def silent(prefix, timeout):
            raise channel.Closed(f"no answer in {timeout:.0f} s")  # as the channel says it
        w.chan.expect = silent
        plan = trials.Plan(started=time.monotonic(), budget_s=60, timeout=240,
                           say=heard.append)
        out, active = trials.Outcome(), [w]
        w.queue = list(trials.COLUMNS)
        self.assertFalse(trials._turn(w, 1, plan, out, active))
        self.assertEqual(active, [])
        self.assertEqual(w.dropped, 1, "left out in cycle 1")
        self.assertEqual(heard, ["x: no answer in 80 s, left out"])


class Choice(unittest.TestCase):
    def test_every_terminal_by_default_and_only_known_names(self):
        self.assertEqual(survey.choose(None)[0], "xterm")
        self.assertEqual(survey.choose("st, tmux in xterm"), ["st", "tmux in xterm"])
        with self.assertRaises(cli.Failure) as caught:
            survey.choose("xterm,foo,bar")
        self.assertIn("unknown terminal 'foo', 'bar'", str(caught.exception))
        self.assertEqual(caught.exception.status, 2)

    def test_time_left_in_seconds_then_minutes(self):
        self.assertEqual(trials.time_left(40), "40 s")
        self.assertEqual(trials.time_left(150), "2 min")


if __name__ == "__main__":
    unittest.main()
