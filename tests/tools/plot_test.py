#!/usr/bin/env python3
"""kombalt-plot on a fixture: every run, part and method gets a bar above the axis, several
samples get whiskers, labels are escaped, and the table gives rates and ratios."""
import json
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

PLOT = sys.argv.pop(1)
SVG = "{http://www.w3.org/2000/svg}"


def part(unit, count, samples, rate):
    us = sorted(samples)
    f = {unit: count, "samples_us": samples, "disturbed": [None] * len(samples),
         "median_us": us[len(us) // 2], "min_us": us[0], "max_us": us[-1],
         unit + "_per_second": rate}
    if unit == "characters":
        f["lines"] = count // 30
    return f


def run(label, date, rates, samples=1):
    def spread(base):
        return [base + base * k // 20 for k in range(samples)]
    parts = {
        "paging": {"direct": part("characters", 462900, spread(400000), rates[0]),
                   "bios": part("characters", 462900, spread(300000), rates[1])},
        "full_scroll": {"direct": part("lines", 465, spread(600000), rates[2]),
                        "bios": part("lines", 465, spread(20000), rates[3])},
        "stacked_scroll": {"direct": part("lines", 1960, spread(400000), rates[4]),
                           "bios": part("lines", 1960, spread(70000), rates[5])},
    }
    return {"program": "kombalt", "version": "1.3.0", "label": label, "date": date,
            "drawing": 2, "parts": parts}


RUNS = [
    run("xterm & <st> | \x1b[31m", "2026-12-20T10:00:00+00:00",
        [1157250, 1543000, 775, 23250, 4900, 28000]),
    run("kitty", "2026-12-20T10:05:00+00:00",
        [2314500, 1543000, 1550, 23250, 9800, 14000], samples=8),
]


def plot(*args, text=None):
    return subprocess.run([PLOT, *args], input=text, capture_output=True, text=True)


def plotted(root):
    """The chart's plot groups by their order in a panel (1 DIRECT, 2 BIOS, 3 whiskers): the
    filled boxes as (top, bottom) in pixels and the vertical strokes of the whiskers."""
    found = {1: [], 2: [], 3: []}
    for g in root.iter(SVG + "g"):
        m = re.fullmatch(r"gnuplot_plot_(\d)[a-z]?", g.get("id", ""))
        if not m:
            continue
        n = int(m.group(1))
        # The key's sample of the group sits in the margin above the plot, at its text's height.
        key = [float(t.group(1)) for t in re.finditer(r"translate\([\d.]+,([\d.]+)\)",
                                                      ET.tostring(g, encoding="unicode"))]
        above = (max(key) if key else 0) + 10
        for poly in g.iter(SVG + "polygon"):
            ys = [float(y) for y in re.findall(r"[\d.]+,([\d.]+)", poly.get("points", ""))]
            if max(ys) > above:
                found[n].append((min(ys), max(ys)))
        for path in g.iter(SVG + "path") if n == 3 else ():
            segments = re.findall(r"M([\d.]+),([\d.]+) L([\d.]+),([\d.]+)", path.get("d", ""))
            found[n] += [(float(y2), float(y1)) for x1, y1, x2, y2 in segments
                         if x1 == x2 and float(y1) > above]
    return found


class Chart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lines = "".join(json.dumps(r) + "\n" for r in RUNS)
        out = plot(text=cls.lines)
        assert out.returncode == 0, out.stderr
        cls.svg = out.stdout
        cls.root = ET.fromstring(cls.svg)

    def test_every_run_part_and_method_has_a_bar_of_height(self):
        found = plotted(self.root)
        # One DIRECT and one BIOS group a panel; each holds one box a run and part.
        for n, method in ((1, "DIRECT"), (2, "BIOS")):
            self.assertEqual(len(found[n]), len(RUNS) * 3, method)
            for top, bottom in found[n]:
                self.assertGreater(bottom - top, 1.0, f"{method} bar of no height")

    def test_the_run_of_eight_samples_has_whiskers(self):
        whiskers = [w for w in plotted(self.root)[3] if w[1] - w[0] > 1.0]
        self.assertEqual(len(whiskers), 3 * 2, "one whisker a part and method of kitty")

    def test_labels_are_escaped_and_free_of_control_characters(self):
        self.assertIn("xterm &amp; &lt;st> | [31m 2026-12-20 10:00", self.svg)
        self.assertNotIn("\x1b", self.svg)
        self.assertIn("kitty 2026-12-20 10:05", self.svg)

    def test_each_panel_says_its_unit_and_that_higher_is_better(self):
        text = " ".join(t.text or "" for t in self.root.iter(SVG + "text"))
        self.assertIn("characters per second (log scale): higher is better", text)
        self.assertIn("lines per second (log scale): higher is better", text)

    def test_png_on_request(self):
        out = subprocess.run([PLOT, "--png"], input=self.lines.encode(), capture_output=True)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertTrue(out.stdout.startswith(b"\x89PNG"))


class Table(unittest.TestCase):
    def test_rates_and_ratios_to_the_first_run(self):
        with tempfile.NamedTemporaryFile("w", suffix=".jsonl") as a, \
                tempfile.NamedTemporaryFile("w", suffix=".jsonl") as b:
            a.write(json.dumps(RUNS[0]) + "\n")
            b.write(json.dumps(RUNS[1]) + "\n")
            a.flush()
            b.flush()
            out = plot("--table", a.name, b.name)
        self.assertEqual(out.returncode, 0, out.stderr)
        rows = out.stdout.splitlines()
        self.assertEqual(rows[0], "| run | paging DIRECT (characters/s) | paging BIOS (characters/s)"
                         " | full scroll DIRECT (lines/s) | full scroll BIOS (lines/s)"
                         " | stacked scroll DIRECT (lines/s) | stacked scroll BIOS (lines/s) |")
        self.assertEqual(rows[2], "| xterm &amp; &lt;st> \\| [31m 2026-12-20 10:00 | 1,157,250"
                         " | 1,543,000 | 775 | 23,250 | 4,900 | 28,000 |")
        self.assertEqual(rows[3], "| kitty 2026-12-20 10:05 | 2,314,500 (2.00×) | 1,543,000 (1.00×)"
                         " | 1,550 (2.00×) | 23,250 (1.00×) | 9,800 (2.00×) | 14,000 (0.50×) |")


class Errors(unittest.TestCase):
    def test_a_file_that_is_not_json_lines_is_named(self):
        with tempfile.NamedTemporaryFile("w", suffix=".jsonl") as f:
            f.write("{not json\n")
            f.flush()
            out = plot(f.name)
        self.assertEqual(out.returncode, 1)
        self.assertIn(f.name + ": not JSON Lines", out.stderr)

    def test_no_results_and_a_missing_file(self):
        self.assertEqual(plot(text="").returncode, 1)
        out = plot("/nonexistent.jsonl")
        self.assertEqual(out.returncode, 1)
        self.assertIn("/nonexistent.jsonl: cannot be read", out.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
