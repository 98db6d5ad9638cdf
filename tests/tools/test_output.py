"""What users see: the Markdown table and the chart's SVG, parsed: a mark for every label, part
and method, whiskers, "not run", and labels that stay text whatever they hold."""
import io
import unittest
import xml.etree.ElementTree as ET

from fixtures import lines, record, trials_record
from kombalt_tools import chart, compare, figures, plot, ranking, records, table

SVG = "{http://www.w3.org/2000/svg}"
HOSTILE = "Bob's <xterm> & \"st\" | \\ \x1b[31m$(touch /tmp/kombalt-pwned)"


def runs_of(*recs):
    return records.read_runs(["-"], "test", stdin=io.BytesIO(lines(*recs).encode()))


RUNS = runs_of(record("xterm", 1000), record(HOSTILE, 500, samples=8),
               record("st", 2000, methods=("bios",)),
               *(record("kitty", us, survey_round=k) for k, us in ((1, 700), (2, 800), (3, 900))))


class Table(unittest.TestCase):
    def test_rates_ratios_to_the_first_row_and_not_run(self):
        rows = plot.render(RUNS, as_table=True).splitlines()
        self.assertEqual(rows[0].split(" | ")[:3], ["| run", "paging DIRECT (characters/s)",
                                                    "paging BIOS (characters/s)"])
        self.assertEqual(rows[2].split(" | ")[:3], ["| xterm", "462,900,000", "462,900,000"])
        self.assertEqual(rows[4].split(" | ")[:3], ["| st", "not run", "231,450,000 (0.50×)"])
        self.assertTrue(rows[5].startswith("| kitty | 578,625,000 (1.25×)"), rows[5])

    def test_a_label_is_one_literal_cell(self):
        cell = table.md("a|b\\|c<d>&e")
        self.assertEqual(cell, "a\\|b\\\\\\|c&lt;d&gt;&amp;e")
        row = plot.render(RUNS, as_table=True).splitlines()[3]
        self.assertTrue(row.startswith("| Bob's &lt;xterm&gt; &amp; \"st\" \\| \\\\ [31m$(touch "),
                        row)


class Chart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svg = plot.render(RUNS)
        cls.root = ET.fromstring(cls.svg)

    def marks(self):
        return [(g.get("data-label"), g.get("data-part"), g.get("data-method"))
                for g in self.root.iter(SVG + "g") if g.get("class") == "mark"]

    def test_one_mark_for_every_label_part_and_method_that_ran(self):
        marks = self.marks()
        labels = ["xterm", records.label_text(HOSTILE), "st", "kitty"]
        for label in labels:
            for part in ("paging", "full_scroll", "stacked_scroll", "side_by_side_scroll"):
                for m in ("direct", "bios"):
                    expected = 0 if (label, m) == ("st", "direct") else 1
                    self.assertEqual(marks.count((label, part, m)), expected, (label, part, m))
        self.assertEqual(len(marks), 4 * 2 * 4 - 4)

    def test_st_is_marked_not_run_where_its_direct_method_did_not_run(self):
        not_run = [(t.get("data-label"), t.text) for t in self.root.iter(SVG + "text")
                   if t.get("class") == "not-run"]
        self.assertEqual(not_run, [("st", "DIRECT not run")] * 4)

    def test_whiskers_where_there_is_a_spread(self):
        with_whiskers = {g.get("data-label") for g in self.root.iter(SVG + "g")
                         if g.get("class") == "mark" and g.find(SVG + "line") is not None}
        self.assertEqual(with_whiskers, {records.label_text(HOSTILE), "kitty"})
        caption = " ".join(t.text for t in self.root.iter(SVG + "text") if t.text)
        self.assertIn("slowest to fastest cycle or run where a label has several, "
                      "else slowest to fastest kept sample", caption)

    def test_a_hostile_label_stays_text(self):
        self.assertNotIn("\x1b", self.svg)
        labels = [t.text.split(". ", 1)[-1] for t in self.root.iter(SVG + "text")
                  if t.get("class") == "label"]
        self.assertIn("Bob's <xterm> & \"st\" | \\ [31m$(touch /tmp/kombalt-pwned)", labels)

    def test_each_panel_says_its_unit_and_that_higher_is_better(self):
        units = [t.text for t in self.root.iter(SVG + "text") if t.get("class") == "unit"]
        self.assertIn("characters per second, log scale", units)
        self.assertEqual(units.count("lines per second, log scale"), 3)
        self.assertEqual(units.count("ratio, log scale"), 1, "kitty's rounds rank the rows")
        self.assertEqual(units.count("higher is better \u2192"), 5)

    def test_the_ranking_orders_the_rows_and_its_verdicts_stand_beside_them(self):
        groups = figures.group_runs(RUNS)
        rk = ranking.rank(groups, figures.columns(RUNS))
        root = ET.fromstring(chart.svg(rk.groups, figures.columns(RUNS), "t", [], rk.places()))
        labels = [t.text for t in root.iter(SVG + "text") if t.get("class") == "label"]
        # The overall panel and three parts fill the first row of panels, the fourth part a
        # second row: each row of panels has the names beside it, the verdicts only the first.
        self.assertEqual([label.split(". ", 1)[0] for label in labels], ["1", "2", "3", "4"] * 2)
        self.assertEqual(labels[0], "1. " + records.label_text(HOSTILE))
        verdicts = [t.text[2:] for t in root.iter(SVG + "text") if t.get("class") == "verdict"]
        self.assertEqual(verdicts, [chart.verdict_text(p) for p in rk.places() if p.verdict])
        self.assertEqual(len(verdicts), 3, "each against the one above")
        self.assertTrue(all(v.split(": ")[1][0].isdigit() for v in verdicts), verdicts)

    def test_plot_ranks_where_a_label_has_repeated_runs_else_keeps_the_files_order(self):
        def order(runs):
            root = ET.fromstring(plot.render(runs))
            texts = list(root.iter(SVG + "text"))
            return ([t.get("data-label") for t in texts if t.get("class") == "label"][:3],
                    len([t for t in texts if t.get("class") == "verdict"]))
        single = [record("slow", 3000), record("fast", 1000), record("mid", 2000)]
        self.assertEqual(order(runs_of(*single)), (["slow", "fast", "mid"], 0))
        runs = []
        for label, us in (("slow", 3000), ("fast", 1000), ("mid", 2000)):
            runs += [record(label, us + 10 * k, samples=3) for k in range(3)]
        self.assertEqual(order(runs_of(*runs)), (["fast", "mid", "slow"], 2))

    def test_its_words_stay_legible_at_the_width_of_a_readme(self):
        """Drawn 900 px wide, as a README's column shows it, no text in it is under 12 px."""
        names = ["st", "kitty", "urxvt", "alacritty", "xfce4-terminal", "konsole", "mlterm",
                 "tmux in xterm", "GNU screen in xterm", "xterm"]
        runs = runs_of(*(trials_record(n, lambda c, k=k: 1000 + 400 * k + 10 * c, watched=True)
                         for k, n in enumerate(names)))
        groups = figures.group_runs(runs)
        rk = ranking.rank(groups, figures.columns(runs))
        root = ET.fromstring(chart.svg(rk.groups, figures.columns(runs), "t", [], rk.places()))
        self.assertEqual(len([t for t in root.iter(SVG + "text")
                              if t.get("class") == "verdict"]), 9)
        scale = 900 / float(root.get("width"))
        texts = list(root.iter(SVG + "text"))
        for cls in ("label", "verdict", "unit", "tick", "legend"):
            self.assertTrue([t for t in texts if t.get("class") == cls], cls)
        for t in texts:
            self.assertGreaterEqual(float(t.get("font-size")) * scale, 12, (t.get("class"), t.text))


class Escaping(unittest.TestCase):
    """Labels built to break out of an attribute or a text: the chart holds no element and no
    attribute it did not write, and each label comes back as it was."""
    LABELS = ['x" onload="alert(1)', "a' onclick='alert(2)", "</text><script>alert(3)</script>",
              "&amp; &lt;b&gt; &#x3c;"]
    TAGS = {"svg", "rect", "text", "line", "circle", "g", "title", "path", "polyline", "tspan"}

    def test_no_element_or_attribute_but_the_charts_own(self):
        runs = runs_of(*(record(label, 1000 + 300 * k, samples=6)
                         for k, label in enumerate(self.LABELS)))
        # A part's name is checked when read; the chart escapes it all the same.
        part = 'p" onmouseover="alert(4)'
        for r in runs:
            r.parts[part] = r.parts.pop("paging")
        groups = figures.group_runs(runs)
        rk = ranking.rank(groups, figures.columns(runs))
        for name, svg in (("plot", plot.render(runs)),
                          ("ranked", chart.svg(rk.groups, figures.columns(runs), "t", [],
                                               rk.places()))):
            with self.subTest(name):
                root = ET.fromstring(svg)
                seen, parts = set(), set()
                for e in root.iter():
                    self.assertEqual(e.tag[:len(SVG)], SVG, e.tag)
                    self.assertIn(e.tag[len(SVG):], self.TAGS)
                    for attr, value in e.attrib.items():
                        self.assertFalse(attr.lower().startswith("on"), (attr, value))
                        if attr == "data-label":
                            seen.add(value)
                        if attr == "data-part":
                            parts.add(value)
                self.assertEqual(seen, set(self.LABELS))
                self.assertIn(part, parts)
                texts = " ".join(t.text or "" for t in root.iter(SVG + "text"))
                for label in self.LABELS:
                    self.assertIn(label, texts)


class OverallPanel(unittest.TestCase):
    """The overall panel: each terminal's square in its verdict's colour, its 95 % whiskers
    around it; the verdicts each a colour of their own."""

    def places(self):
        groups = figures.group_runs(runs_of(record("a", 1000), record("b", 2000),
                                            record("c", 2100), record("d", 4000)))
        I = compare.Interval
        intervals = [None, I(0.5, 0.45, 0.55, 0.46, 0.54, 5), I(0.48, 0.46, 0.5, 0.47, 0.49, 5),
                     I(1.0, 0.5, 2.0, 0.9, 1.2, 5)]
        above = [None, I(2.0, 1.8, 2.2, 1.9, 2.1, 5), I(1.01, 0.99, 1.02, 0.995, 1.015, 5),
                 I(1.5, 0.6, 3.0, 0.7, 2.5, 5)]
        places = [compare.Standing(g, i.value if i else 1.0, i or I(1.0), a, "x", k + 1)
                  for k, (g, i, a) in enumerate(zip(groups, intervals, above))]
        return groups, places

    def test_each_square_in_its_verdicts_colour_between_its_95_percent_whiskers(self):
        groups, places = self.places()
        root = ET.fromstring(chart.svg(groups, figures.columns([r for g in groups for r in g.runs]),
                                       "t", [], places))
        overall = [g for g in root.iter(SVG + "g") if g.get("class") == "overall"]
        self.assertEqual(len(overall), 4)
        fills = [g.find(SVG + "rect").get("fill") for g in overall]
        self.assertEqual(fills, ["#333", chart.VERDICT["clearly"][0], chart.VERDICT["equal"][0],
                                 chart.VERDICT["unsure"][0]])
        self.assertEqual(len({colour for colour, _ in chart.VERDICT.values()}), 3)
        # d's 95 % interval 0.5-2 around 1 on a logarithmic axis: as far out on each side.
        d = overall[3]
        whisker, square = d.find(SVG + "line"), d.find(SVG + "rect")
        centre = float(square.get("x")) + 5
        left, right = centre - float(whisker.get("x1")), float(whisker.get("x2")) - centre
        self.assertGreater(left, 10)
        self.assertAlmostEqual(left, right, delta=0.5)

    def test_the_notes_under_a_panel_are_text(self):
        hostile = "</text><script>alert(5)</script> & <b>"
        recs = [trials_record(n, lambda k, us=us: us + k, watched=True)
                for n, us in (("a", 1000), (hostile, 2000))]
        seen = recs[1]["shown"]["parts"]["paging"]["direct"]
        n = len(seen["outcomes"])
        seen.update(outcomes=["no_frame"] * n, samples_us=[None] * n, median_us=None)
        runs = runs_of(*recs)
        groups = figures.group_runs(runs)
        rk = ranking.rank(groups, figures.columns(runs))
        root = ET.fromstring(chart.svg(rk.groups, figures.columns(runs), "t", [], rk.places()))
        notes = [t.text for t in root.iter(SVG + "text") if t.get("class") == "shown-note"]
        self.assertTrue(any("no frame shown" in t for t in notes), notes)
        self.assertIn("<script>", " ".join(notes), "the label, as text")
        self.assertFalse([e for e in root.iter() if e.tag in (SVG + "script", SVG + "b")])


class Ticks(unittest.TestCase):
    def test_decades_and_their_halves_within_the_axis(self):
        self.assertEqual(chart.ticks(1000, 10000), [1000, 2000, 5000, 10000])
        self.assertEqual(chart.ticks(1, 10000), [1, 10, 100, 1000, 10000])
        self.assertEqual(chart.si(2500000), "2.5M")


if __name__ == "__main__":
    unittest.main()
