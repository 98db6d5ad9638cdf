"""What the window showed, from a survey's trials: each counted trial's outcome and shown time
in the order of the record's samples; and how shown figures reach marks, tables and the chart
beside the figures taken in."""
import io
import unittest
import xml.etree.ElementTree as ET

from fixtures import lines, record
from kombalt_tools import figures, plot, records, shown, table
from kombalt_tools.trial import Settle, Trial

SVG = "{http://www.w3.org/2000/svg}"


def trial(part, method, cycle, start, shown_us=None, outcome="shown"):
    t = Trial(part, method, cycle, start, start + 1000, Settle(0, 50_000, "quiet"),
              Settle(start + 1000, start + 61_000, "quiet"), outcome, shown_us, 2)
    return t


class FromTrials(unittest.TestCase):
    def test_each_counted_trial_in_the_order_of_the_samples(self):
        r = record("tmux in xterm", 1000, samples=3)
        trials = [trial("full_scroll", "bios", 0, 10, 99),  # the warm-up: not counted
                  trial("full_scroll", "bios", 1, 100, 100_000),
                  trial("full_scroll", "bios", 1, 200, None, "unsettled"),
                  trial("paging", "direct", 1, 300, 5),
                  trial("full_scroll", "bios", 2, 400, 500)]
        made = shown.shown_object(trials, r["parts"], True, "", 300)
        f = made["parts"]["full_scroll"]["bios"]
        self.assertEqual(f["outcomes"], ["shown", "unsettled", "shown"])
        self.assertEqual(f["samples_us"], [100_000, None, 500])
        self.assertEqual(f["median_us"], 50_250, "the middle of the two shown")
        self.assertEqual(f["settle_after_ms"], [60.0] * 3)
        self.assertEqual(f["settle_ends"], ["quiet"] * 3)
        self.assertIsNone(made["parts"]["paging"]["direct"], "one trial for three samples")
        self.assertEqual(shown.shown_object([], r["parts"], False, "no DAMAGE", 300),
                         {"watched": False, "why": "no DAMAGE"})


def watched(label, taken_us, shown_us, outcomes=None, methods=("direct", "bios")):
    r = record(label, taken_us, methods=methods, survey_round=1, samples=len(outcomes or "x"))
    parts = {}
    for part, ms in r["parts"].items():
        parts[part] = {}
        for m, f in ms.items():
            if f is None:
                parts[part][m] = None
                continue
            out = outcomes or ["shown"]
            parts[part][m] = {"outcomes": out,
                              "samples_us": [shown_us if o == "shown" else None for o in out],
                              "frames": [0 if o == "no_frame" else 3 for o in out],
                              "median_us": shown_us if "shown" in out else None}
    r["shown"] = {"watched": True, "settle_ms": 300, "parts": parts}
    return r


def runs_of(*recs):
    return records.read_runs(["-"], "test", stdin=io.BytesIO(lines(*recs).encode()))


class ShownFigures(unittest.TestCase):
    RUNS = runs_of(watched("xterm", 1000, 1100), watched("kitty", 500, 4000),
                   watched("dropper", 800, None, ["no_frame"]),
                   watched("mixed", 900, None, ["no_frame", "unsettled"]),
                   watched("thrice", 900, 1000, ["shown"] * 3),
                   dict(record("wayland", 700, survey_round=1),
                        shown={"watched": False, "why": "Wayland"}))

    def test_marks_of_both_measures_and_why_one_is_missing(self):
        groups = figures.group_runs(self.RUNS)
        col = figures.Column("full_scroll", "bios", "lines")
        xterm, kitty, dropper, mixed, _, wayland = (figures.mark(g, col, figures.SHOWN)
                                                   for g in groups)
        self.assertAlmostEqual(xterm.value, 465e6 / 1100)
        self.assertAlmostEqual(kitty.value, 465e6 / 4000)
        self.assertEqual((dropper.value, dropper.note), (None, "no frame shown"))
        self.assertEqual((mixed.value, mixed.note), (None, "unsettled"),
                         "no frame in one trial, unsettled in the other")
        self.assertEqual((wayland.value, wayland.note), (None, "not watched"))
        self.assertAlmostEqual(figures.mark(groups[5], col).value, 465e6 / 700, delta=1)

    def test_frames_shown_of_the_steps_drawn(self):
        groups = figures.group_runs(self.RUNS)
        rows = table.frames_table(groups, figures.columns(self.RUNS))
        self.assertTrue(rows[2].startswith("| xterm | 3 of 10 | 3 of 10 |"), rows[2])
        self.assertTrue(rows[4].startswith("| dropper | 0 of 10 |"), rows[4])
        self.assertTrue(rows[6].startswith("| thrice | 9 of 30 |"), "three trials of 10 steps")
        self.assertTrue(rows[7].startswith("| wayland | – |"), rows[7])

    def test_the_chart_shows_both_and_says_which_is_which(self):
        root = ET.fromstring(plot.render(self.RUNS))
        measures = {(g.get("data-label"), g.get("data-measure")) for g in root.iter(SVG + "g")
                    if g.get("class") == "mark"}
        self.assertIn(("xterm", "shown"), measures)
        self.assertIn(("xterm", "taken"), measures)
        self.assertNotIn(("wayland", "shown"), measures)
        notes = " ".join(t.text for t in root.iter(SVG + "text") if t.get("class") == "shown-note")
        self.assertIn("BIOS, no frame shown: dropper", notes)
        self.assertIn("DIRECT, not watched: wayland", notes)
        legend = [t.text for t in root.iter(SVG + "text") if t.get("class") == "legend"]
        self.assertIn("shown", legend)
        self.assertIn("taken in", legend)
        # As the legend has it: what was shown a solid dot, what was taken in a ring round it.
        fills = {}
        for g in root.iter(SVG + "g"):
            if g.get("class") == "mark" and g.get("data-label") == "xterm":
                shapes = [e for e in g if e.tag in (SVG + "circle", SVG + "path")]
                fills.setdefault(g.get("data-measure"), set()).update(e.get("fill") for e in shapes)
        self.assertEqual(fills["taken"], {"none"})
        self.assertNotIn("none", fills["shown"])


class Refused(unittest.TestCase):
    def test_a_shown_part_that_does_not_add_up_is_named(self):
        cases = [("samples that are none", lambda s: s["paging"]["bios"].update(samples_us=[None]),
                  "shown.parts.paging.bios.samples_us"),
                 ("negative frames", lambda s: s["paging"]["bios"].update(frames=[-3]),
                  "shown.parts.paging.bios.frames"),
                 ("a part the record has not", lambda s: s.update(extra_part=s["paging"]),
                  "shown.parts.extra_part: no such part")]
        for name, spoil, field in cases:
            with self.subTest(name):
                r = watched("x", 1000, 1100)
                spoil(r["shown"]["parts"])
                with self.assertRaises(Exception) as caught:
                    runs_of(r)
                self.assertIn(field, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
