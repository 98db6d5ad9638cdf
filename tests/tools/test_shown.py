"""What the window showed, from fixed watcher logs and stamps: a repetition's shown time, an
unsettled one, one with no frame shown; and how shown figures reach marks, tables and the
chart beside the figures taken in."""
import io
import unittest
import xml.etree.ElementTree as ET

from fixtures import lines, record
from kombalt_tools import figures, plot, records, shown, table

SVG = "{http://www.w3.org/2000/svg}"
LOG = """# kombalt-watch 1.4.0 display :1 window 0x40000c 724x454 depth 24
1000500 2 2 63 36 377
# resized 724x454
1020000 2 2 720 450 9000
1100000 0 0 1 1 1
"""


class Join(unittest.TestCase):
    def test_the_log_gives_the_times_of_its_changes(self):
        self.assertEqual(shown.read_changes(LOG), [1000500, 1020000, 1100000])

    def test_each_repetition_by_its_last_change_up_to_the_settles_end(self):
        settle = 300000
        cases = [
            ("the last change within the settle", [1005000, 1030000], 1000000, 1020000,
             shown.Repetition(shown.SHOWN, 30000, 2)),
            ("before the start stamp is no change of it", [990000, 1010000], 1000000, 1020000,
             shown.Repetition(shown.SHOWN, 10000, 1)),
            ("still changing in the settle's last quarter", [1005000, 1300000], 1000000, 1020000,
             shown.Repetition(shown.UNSETTLED, None, 2)),
            ("a change after the settle belongs to what follows", [1400000], 1000000, 1020000,
             shown.Repetition(shown.NO_FRAME)),
            ("no change at all", [], 1000000, 1020000, shown.Repetition(shown.NO_FRAME)),
        ]
        for name, changes, start, end, expected in cases:
            with self.subTest(name):
                self.assertEqual(shown.repetition(changes, start, end, settle), expected)

    def test_a_record_joined_with_its_changes(self):
        r = record("tmux in xterm", 1000, samples=3)
        r["settle_ms"] = 300
        f = r["parts"]["full_scroll"]["bios"]
        f["stamps_us"] = [[10_000_000, 10_001_000], [11_000_000, 11_001_000],
                          [12_000_000, 12_001_000]]
        changes = [10_050_000, 10_100_000, 11_290_000, 12_000_500]
        joined = shown.join(r, changes)["parts"]["full_scroll"]["bios"]
        self.assertEqual(joined["outcomes"], ["shown", "unsettled", "shown"])
        self.assertEqual(joined["samples_us"], [100_000, None, 500])
        self.assertEqual(joined["frames"], [2, 1, 1])
        self.assertEqual(joined["median_us"], 50_250, "the middle of the two shown")
        self.assertIsNone(shown.join(r, [])["parts"]["full_scroll"]["bios"]["median_us"])


def watched(label, taken_us, shown_us, outcomes=None, methods=("direct", "bios")):
    r = record(label, taken_us, methods=methods, survey_round=1)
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
                   dict(record("wayland", 700, survey_round=1),
                        shown={"watched": False, "why": "Wayland"}))

    def test_marks_of_both_measures_and_why_one_is_missing(self):
        groups = figures.group_runs(self.RUNS)
        col = figures.Column("full_scroll", "bios", "lines")
        xterm, kitty, dropper, wayland = (figures.mark(g, col, figures.SHOWN) for g in groups)
        self.assertAlmostEqual(xterm.value, 465e6 / 1100)
        self.assertAlmostEqual(kitty.value, 465e6 / 4000)
        self.assertEqual((dropper.value, dropper.note), (None, "no frame shown"))
        self.assertEqual((wayland.value, wayland.note), (None, "not watched"))
        self.assertAlmostEqual(figures.mark(groups[3], col).value, 465e6 / 700, delta=1)

    def test_frames_shown_of_the_steps_drawn(self):
        groups = figures.group_runs(self.RUNS)
        rows = table.frames_table(groups, figures.columns(self.RUNS))
        self.assertTrue(rows[2].startswith("| xterm | 3 of 10 | 3 of 10 |"), rows[2])
        self.assertTrue(rows[4].startswith("| dropper | 0 of 10 |"), rows[4])
        self.assertTrue(rows[5].startswith("| wayland | – |"), rows[5])

    def test_the_chart_shows_both_and_says_which_is_which(self):
        root = ET.fromstring(plot.render(self.RUNS))
        measures = {(g.get("data-label"), g.get("data-measure")) for g in root.iter(SVG + "g")
                    if g.get("class") == "mark"}
        self.assertIn(("xterm", "shown"), measures)
        self.assertIn(("xterm", "taken"), measures)
        self.assertNotIn(("wayland", "shown"), measures)
        notes = {(t.get("data-label"), t.text) for t in root.iter(SVG + "text")
                 if t.get("class") == "shown-note"}
        self.assertIn(("dropper", "no frame shown"), notes)
        self.assertIn(("wayland", "not watched"), notes)
        legend = [t.text for t in root.iter(SVG + "text") if t.get("class") == "legend"]
        self.assertIn("shown", legend)
        self.assertIn("taken in", legend)


class Refused(unittest.TestCase):
    def test_a_shown_part_that_does_not_add_up_is_named(self):
        r = watched("x", 1000, 1100)
        r["shown"]["parts"]["paging"]["bios"]["samples_us"] = [None]
        with self.assertRaises(Exception) as caught:
            runs_of(r)
        self.assertIn("shown.parts.paging.bios.samples_us", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
