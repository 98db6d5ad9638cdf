"""Records are data: each field read is checked, a bad record is refused with its file, line
and field, old records still load, and labels keep only what XML and Markdown allow."""
import contextlib
import io
import json
import os
import tempfile
import unittest

from fixtures import changed, lines, record, set_samples, trials_record
from kombalt_tools import cli, records, stats

HERE = os.path.dirname(os.path.abspath(__file__))


def read(text, skip_bad=False):
    data = text if isinstance(text, bytes) else text.encode("utf-8")
    return records.read_runs(["-"], "test", skip_bad, stdin=io.BytesIO(data))


class BadFields(unittest.TestCase):
    GOOD = record("xterm", 1000)
    CASES = [
        ("a rate given as text", "parts.paging.direct.characters_per_second",
         '1e8+0*strlen(system("id>x"))', "parts.paging.direct.characters_per_second"),
        ("a negative rate", "parts.full_scroll.bios.lines_per_second", -1,
         "parts.full_scroll.bios.lines_per_second"),
        ("a count that is no integer", "parts.full_scroll.bios.lines", 465.5,
         "parts.full_scroll.bios.lines"),
        ("a sample that is text", "parts.stacked_scroll.direct.samples_us", ["1000"],
         "parts.stacked_scroll.direct.samples_us"),
        ("one mark too few", "parts.stacked_scroll.direct.disturbed", [],
         "parts.stacked_scroll.direct.disturbed"),
        ("a label that is a number", "label", 12, "label"),
        ("a round that is text", "survey_round", "1", "survey_round"),
        ("points that are true", "result.bios.points", True, "result.bios.points"),
        ("a host that is a list", "host", [], "host"),
    ]

    def test_each_bad_field_is_named_with_its_file_and_line(self):
        for name, path, value, field in self.CASES:
            with self.subTest(name):
                text = lines(self.GOOD, changed(self.GOOD, path, value))
                with self.assertRaises(cli.Failure) as caught:
                    read(text)
                self.assertIn(f"standard input:2: {field}", str(caught.exception))
                self.assertEqual(caught.exception.status, 1)

    def test_nan_and_infinity_are_refused(self):
        for constant in ("NaN", "Infinity", "-Infinity"):
            with self.subTest(constant):
                text = json.dumps(self.GOOD).replace('"lines_per_second": 465000',
                                                     '"lines_per_second": ' + constant, 1)
                self.assertIn(constant, text)
                with self.assertRaises(cli.Failure) as caught:
                    read(text)
                self.assertIn("standard input:1: " + constant, str(caught.exception))

    def test_a_line_that_is_no_utf8_or_no_json_is_named(self):
        for name, raw, why in (("latin-1", b'{"label": "caf\xe9"}', "not UTF-8"),
                               ("broken", b"{not json", "not JSON"),
                               ("a list", b"[1, 2]", "not a JSON object"),
                               ("another program", b'{"program": "other"}', "program")):
            with self.subTest(name):
                with self.assertRaises(cli.Failure) as caught:
                    read(lines(self.GOOD).encode() + raw + b"\n")
                self.assertIn(f"standard input:2: {why}", str(caught.exception))

    def test_a_file_is_named_by_its_path(self):
        with tempfile.NamedTemporaryFile("w", suffix=".jsonl") as f:
            f.write("{oops\n")
            f.flush()
            with self.assertRaises(cli.Failure) as caught:
                records.read_runs([f.name], "test")
        self.assertIn(f"{f.name}:1: not JSON", str(caught.exception))
        with self.assertRaises(cli.Failure) as caught:
            records.read_runs(["/no/such.jsonl"], "test")
        self.assertIn("/no/such.jsonl: cannot be read", str(caught.exception))

    def test_skip_bad_leaves_such_lines_out(self):
        runs = read(lines(self.GOOD, changed(self.GOOD, "parts.paging.direct.samples_us", [-1]),
                          record("kitty", 900)), skip_bad=True)
        self.assertEqual([r.label for r in runs], ["xterm", "kitty"])


class HostileRecords(unittest.TestCase):
    """Records written to break a reader: each is refused with its line and field, never a
    traceback, and --skip-bad keeps the sound ones."""
    GOOD = json.dumps(record("xterm", 1000, samples=3))
    CASES = [
        ("an integer beyond a float", '"characters": 462900', '"characters": 1' + "0" * 400,
         "parts.paging.direct.characters: not an integer"),
        ("an integer of 5000 digits", '"characters": 462900', '"characters": 1' + "0" * 5000,
         "not JSON a tool reads: an integer of too many digits"),
        ("1e400", '"characters": 462900', '"characters": 1e400',
         "parts.paging.direct.characters: not an integer"),
        ("a sample of 0 us", '"samples_us": [1000, 1050, 1100]', '"samples_us": [0, 1050, 1100]',
         "parts.paging.direct.samples_us"),
        ("a part name with ESC", '"paging"', '"pag\\u001bing"', "parts: a part's name"),
        ("a part name with U+0001", '"paging"', '"pag\\u0001ing"', "parts: a part's name"),
        ("a part name that is markup", '"paging"', '"</text><script>x</script>"',
         "parts: a part's name"),
        ("a part name with a newline", '"paging"', '"pa\\nging"', "parts: a part's name"),
        ("a part name ending in a newline", '"paging"', '"paging\\n"', "parts: a part's name"),
        ("points of 1e999", '"lines_per_second": 1, "points": ',
         '"lines_per_second": 1, "points": 1e999, "was": ', "result.direct.points"),
        ("a method name with ESC", '"direct"', '"dir\\u001b[31mect"', "parts.paging: a method's name"),
        ("writes per run as text", '"writes_per_run": 10', '"writes_per_run": "10"',
         "parts.paging.direct.writes_per_run"),
        ("a settle as text", '"schema": 3', '"schema": 3, "settle_ms": "300"', "settle_ms"),
        ("a negative count", '"lines": 465', '"lines": -465', "parts.full_scroll.direct.lines"),
        ("negative cores", '"cores": 4', '"cores": -4', "host.cores"),
    ]

    def test_each_is_refused_by_line_and_field_and_skip_bad_keeps_the_rest(self):
        for name, old, new, why in self.CASES:
            with self.subTest(name):
                self.assertIn(old, self.GOOD)
                bad = self.GOOD.replace(old, new, 1)
                with self.assertRaises(cli.Failure) as caught:
                    read(self.GOOD + "\n" + bad + "\n")
                self.assertIn("standard input:2: " + why, str(caught.exception))
                self.assertEqual(len(read(self.GOOD + "\n" + bad + "\n", skip_bad=True)), 1)

    def test_nesting_too_deep_is_no_record(self):
        with self.assertRaises(cli.Failure) as caught:
            read("[" * 100000 + "]" * 100000 + "\n")
        self.assertIn("standard input:1: not JSON a tool reads: nested too deep",
                      str(caught.exception))

    def test_a_newer_schema_is_read_with_one_warning(self):
        newer = self.GOOD.replace('"schema": 3', '"schema": 99', 1)
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            runs = read("\n".join([newer, newer, self.GOOD]) + "\n")
        self.assertEqual(len(runs), 3)
        self.assertEqual(err.getvalue().count("schema 99 is newer than these tools know"), 1,
                         err.getvalue())


class Labels(unittest.TestCase):
    def test_only_characters_xml_and_markdown_allow(self):
        raw = "xterm\x1b[31m\x07 \ufffe\uffff\ud800 ok\u0085\u009b"
        self.assertEqual(records.label_text(raw), "xterm[31m  ok")

    def test_controls_of_the_direction_are_left_out(self):
        self.assertEqual(records.label_text("x\u202eterm\u2066 1\u200f\u061c"), "xterm 1")

    def test_a_lone_surrogate_from_json_is_left_out(self):
        text = lines(record("x", 1000)).replace('"label": "x"', '"label": "a\\ud83d b"')
        self.assertIn("ud83d", text)
        self.assertEqual(read(text)[0].label, "a b")

    def test_every_text_a_report_shows_is_cleaned(self):
        # The host's CPU, why a window was not watched, why a survey's cycles stopped.
        r = trials_record("x", lambda k: 1000)
        r["host"]["cpu"] = "Test\x1b[31m CPU\u202e"
        r["shown"] = {"watched": False, "why": "no\x07 DAMAGE\x1b]0;t\x07"}
        r["survey"]["why"] = "the budget\x1b[2J spent"
        run = read(lines(r))[0]
        self.assertEqual(run.host["cpu"], "Test[31m CPU")
        self.assertEqual(run.unwatched, "no DAMAGE]0;t")
        self.assertEqual(run.survey["why"], "the budget[2J spent")

    def test_a_record_without_a_label_is_named_by_its_terminal(self):
        r = record("x", 1000)
        del r["label"]
        r["terminal"].update({"version": "XTerm(390)"})
        self.assertEqual(read(lines(r))[0].label, "XTerm(390) 80x25")


class OldAndPartialRecords(unittest.TestCase):
    def test_records_without_a_schema_load_as_schema_one(self):
        # Three records of a survey made with kombalt 1.3.0.
        runs = records.read_runs([os.path.join(HERE, "schema1.jsonl")], "test")
        self.assertEqual([r.label for r in runs], ["urxvt", "GNU screen in xterm",
                                                   "xfce4-terminal"])
        self.assertTrue(all(r.schema == 1 for r in runs))
        self.assertEqual(int(runs[0].parts["full_scroll"]["bios"].rate), 122950)

    def test_a_method_that_did_not_run_has_no_points(self):
        bios_only = record("st", 1000, methods=("bios",))
        run = read(lines(bios_only))[0]
        self.assertIsNone(run.points["direct"])
        self.assertIsNone(run.parts["paging"]["direct"])
        # Schema 1 wrote zeros for it.
        old = changed(bios_only, "result.direct", {"characters_per_second": 0,
                                                    "lines_per_second": 0, "points": 0})
        del old["schema"]
        self.assertIsNone(read(lines(old))[0].points["direct"])

    def test_kept_samples_are_the_ones_the_program_marked(self):
        r = record("x", 1000, samples=3)
        set_samples(r["parts"]["paging"]["direct"], [1000, 1050, 1100], ["resized", None, None])
        f = read(lines(r))[0].parts["paging"]["direct"]
        self.assertEqual((f.kept_us, f.samples), ([1050, 1100], 3))
        # The first stamp unanswered: its sample is half one timing and half the other, the rest
        # timed by write(); the program kept the five of one timing, and so do the tools.
        set_samples(r["parts"]["paging"]["direct"], [150000, 100000, 110000, 120000, 130000, 140000],
                    ["unanswered"] + ["timed_by_write"] * 5,
                    ["unanswered", True, True, True, True, True])
        f = read(lines(r))[0].parts["paging"]["direct"]
        self.assertEqual(f.kept_us, [100000, 110000, 120000, 130000, 140000])
        self.assertEqual(stats.median(f.kept_us), 120000)

    def test_records_before_kept_keep_the_undisturbed_ones(self):
        r = record("x", 1000, samples=3)
        set_samples(r["parts"]["paging"]["direct"], [1000, 1050, 1100], ["resized", None, None])
        r["schema"] = 2
        del r["parts"]["paging"]["direct"]["kept"]
        self.assertEqual(read(lines(r))[0].parts["paging"]["direct"].kept_us, [1050, 1100])
        # Every sample disturbed: then all of them, as the program of that time counted them.
        r["parts"]["paging"]["direct"]["disturbed"] = ["resized"] * 3
        self.assertEqual(read(lines(r))[0].parts["paging"]["direct"].kept_us, [1000, 1050, 1100])

    def test_a_cycle_stands_on_its_kept_trials_alone(self):
        r = trials_record("x", lambda k: [1000, 9000] if k == 1 else 1000)
        f = r["parts"]["paging"]["direct"]
        cycles = f["cycles"]
        set_samples(f, f["samples_us"], [None, "resized", None, None],
                    [True, "resized", True, True])
        f["cycles"] = cycles
        by_cycle = read(lines(r))[0].parts["paging"]["direct"].by_cycle()
        self.assertEqual(by_cycle, {1: [1000], 2: [1000], 3: [1000]})

    def test_kept_marks_are_checked(self):
        for marks in ([True, True], [True, False, True], [1, True, True], ["x", "y", "z"]):
            r = record("x", 1000, samples=3)
            r["parts"]["paging"]["direct"]["kept"] = marks
            with self.assertRaises(cli.Failure, msg=marks) as caught:
                read(lines(r))
            self.assertIn("parts.paging.direct.kept", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
