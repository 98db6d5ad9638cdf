"""The two tools run as a user runs them: their manners, their errors, and records that try to
make them run something."""
import json
import os
import pty
import subprocess
import tempfile
import unittest

from fixtures import changed, lines, record, set_samples, trials_record
from kombalt_tools import cli, trials, version

TOOLS = os.environ["KOMBALT_TOOLS"]
PLOT, SURVEY = os.path.join(TOOLS, "kombalt-plot"), os.path.join(TOOLS, "kombalt-survey")


def run(tool, *args, text="", cwd=None, env=None):
    done = subprocess.run([tool, *args], input=text.encode(), capture_output=True, cwd=cwd,
                          env=env, timeout=60)
    out, err = done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")
    assert "Traceback" not in err, err
    return done.returncode, out, err


class Manners(unittest.TestCase):
    def test_version_and_help(self):
        for tool, name in ((PLOT, "kombalt-plot"), (SURVEY, "kombalt-survey")):
            status, out, _ = run(tool, "--version")
            self.assertEqual(status, 0)
            self.assertRegex(out, rf"^{name} \d+\.\d+\.\d+\n")
            status, out, _ = run(tool, "--help")
            self.assertEqual(status, 0)
            self.assertTrue(out.startswith(f"Usage: {name}"), out)
            self.assertIn("README.md", out)

    def test_usage_errors_have_status_2_and_the_tools_name(self):
        cases = [(PLOT, ["--table", "--png"], "not allowed with"),
                 (PLOT, ["--bogus"], "unrecognized arguments: --bogus"),
                 (SURVEY, ["--rounds", "0"], "--rounds: 0 is not between 1 and 30\n"),
                 (SURVEY, ["--cycles=x"], "--cycles: x is not a whole number between 1 and 30"),
                 (SURVEY, ["--budget", "-5"], "--budget: -5 is not between 1 and 600"),
                 (PLOT, ["-o"], "-o: expected one argument"),
                 (SURVEY, ["--repeat", "3"], "--repeat: a survey's trials are one repetition "
                  "each, interleaved; --budget MINUTES sets how long it measures"),
                 (SURVEY, ["--min-time=200"], "--min-time: a survey's trials"),
                 (SURVEY, ["--only", "xterm,foo"], "unknown terminal 'foo'; known: xterm, "),
                 (SURVEY, ["--from", "x.jsonl", "--only", "xterm"], "cannot go with --only"),
                 (SURVEY, ["--from", "x.jsonl", "--settle", "100"], "cannot go with --settle"),
                 (SURVEY, [f"--cycles={trials.MOST_CYCLES + 1}"], "--cycles: 31 is not between")]
        for tool, args, says in cases:
            with self.subTest(args):
                status, _, err = run(tool, *args)
                self.assertEqual(status, 2, err)
                self.assertTrue(err.startswith(os.path.basename(tool) + ": "), err)
                self.assertIn(says, err)
                self.assertIn("--help' for more information", err)

    def test_a_terminal_is_neither_what_plot_reads_nor_where_a_png_goes(self):
        """--png onto a terminal, and no file with a terminal to read, are usage errors; kombalt-plot
        is run on a pty of its own (standard input and output)."""
        for args, says in ((["--png", "-"], "--png: standard output is a terminal"),
                           ([], "no FILE.jsonl given, and standard input is a terminal")):
            with self.subTest(args):
                main, side = pty.openpty()
                try:
                    done = subprocess.run([PLOT, *args], stdin=side, stdout=side,
                                          stderr=subprocess.PIPE, timeout=30)
                finally:
                    os.close(side)
                    os.close(main)
                self.assertEqual(done.returncode, 2)
                self.assertIn(says, done.stderr.decode())

    def test_a_file_that_cannot_be_written_is_named(self):
        with tempfile.TemporaryDirectory() as d:
            source = os.path.join(d, "in.jsonl")
            with open(source, "w") as f:
                f.write(lines(record("a", 1000)))
            status, _, err = run(PLOT, "-o", "/dev/full", source)
        self.assertEqual(status, 1)
        self.assertEqual(err, "kombalt-plot: /dev/full: No space left on device\n")

    def test_equals_signs_are_taken_as_kombalt_takes_them(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        status, _, err = run(SURVEY, "--rounds=2", "--budget=3", env=env)
        self.assertEqual(status, 1, err)
        self.assertIn("kombalt-survey: no display", err)
        # The top of each range is taken.
        status, _, err = run(SURVEY, f"--cycles={trials.MOST_CYCLES}", "--budget=600",
                             "--settle=" + str(version.MAX_SETTLE_MS), env=env)
        self.assertEqual(status, 1, err)
        self.assertIn("kombalt-survey: no display", err)

    def test_a_reader_that_goes_away_is_no_failure(self):
        p = subprocess.Popen([PLOT, "--table"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        p.stdout.close()  # as `| head` does once it has its lines
        _, err = p.communicate(lines(*(record(f"run {k}", 1000 + k) for k in range(200))).encode(),
                               timeout=60)
        self.assertEqual((p.returncode, err.decode()), (0, ""))

    def test_a_message_carries_no_control_character(self):
        text = cli.clean("a\rb\nc\x1cd\x1fe\x1b[31m\tf")
        self.assertEqual(text, "a\ufffdb\ufffdc\ufffdd\ufffde\ufffd[31m\ufffdf")

    def test_an_output_file_in_no_directory_is_named(self):
        status, _, err = run(PLOT, "-o", "/no/such/dir/x.svg", text=lines(record("x", 1000)))
        self.assertEqual(status, 1)
        self.assertEqual(err, "kombalt-plot: /no/such/dir/x.svg: no directory /no/such/dir\n")

    def test_nothing_to_plot_is_a_failure(self):
        status, _, err = run(PLOT, "--table", text="")
        self.assertEqual((status, err), (1, "kombalt-plot: no kombalt results in standard input\n"))


class HostileRecords(unittest.TestCase):
    """A record someone sent is data: a rate that is an expression and a label that is a
    command run nothing, in either output."""

    def test_nothing_runs_and_a_bad_rate_fails_the_run(self):
        with tempfile.TemporaryDirectory() as cwd:
            trap = os.path.join(cwd, "ran")
            rate = f'1e8+0*strlen(system("touch {trap}"))'
            bad = changed(record("xterm", 1000), "parts.paging.direct.characters_per_second", rate)
            named = record(f"$(touch {trap}) `touch {trap}` '; system(\"touch {trap}\")", 1000)
            for args in ([], ["--table"]):
                with self.subTest(args):
                    status, out, err = run(PLOT, *args, text=lines(bad), cwd=cwd)
                    self.assertEqual(status, 1)
                    self.assertIn("standard input:1: parts.paging.direct.characters_per_second: "
                                  "not a finite number", err)
                    self.assertEqual(out, "")
                    status, out, err = run(PLOT, *args, text=lines(named), cwd=cwd)
                    self.assertEqual(status, 0, err)
                    self.assertIn("$(touch", out)
            self.assertFalse(os.path.exists(trap), "a record ran a command")


class FromAnEarlierSurvey(unittest.TestCase):
    def from_file(self, text):
        with tempfile.TemporaryDirectory() as d:
            source = os.path.join(d, "in.jsonl")
            with open(source, "w") as f:
                f.write(text)
            status, out, err = run(SURVEY, "--from", source, "--out", os.path.join(d, "out"))
            md = ""
            if os.path.exists(os.path.join(d, "out", "survey.md")):
                with open(os.path.join(d, "out", "survey.md")) as f:
                    md = f.read()
            return status, out, err, md

    def test_the_header_is_the_surveys_machine_and_rounds(self):
        host = {"kernel": "Linux 5.10", "machine": "aarch64", "cpu": "Other CPU", "cores": 2}
        recs = [record(n, us, survey_round=k, host=host)
                for k in (1, 2) for n, us in (("a", 1000), ("b", 2000))]
        status, out, err, md = self.from_file(lines(*recs))
        self.assertEqual(status, 0, err)
        self.assertTrue(md.startswith("Survey of 80 x 25 terminals, 2 rounds, "
                                      "Linux 5.10 aarch64, Other CPU (2 cores), 2026-12-20"), md)
        self.assertEqual(out.splitlines()[0].split()[:2], ["1.", "a"])

    def test_what_bounded_each_figure_and_how_each_terminal_was_driven(self):
        host = {"kernel": "Linux 6.1", "machine": "x86_64", "cores": 4, "cpus_allowed": 1}
        recs = [trials_record(n, lambda k, n=n: us + k, watched=True)
                for n, us in (("st", 1000), ("xterm", 3000))]
        for r in recs:
            r["host"] = host
            r["parts"]["paging"]["bios"]["bound"] = "writer"
        recs[1]["parts"]["side_by_side_scroll"]["bios"]["margins"] = True
        # xterm's paging DIRECT without its third cycle: the cycles column is the most any
        # part stands on.
        f, seen = recs[1]["parts"]["paging"]["direct"], recs[1]["shown"]["parts"]["paging"]["direct"]
        cycles = f["cycles"][:-1]
        set_samples(f, f["samples_us"][:-1])
        f["cycles"] = cycles
        for key in ("outcomes", "samples_us", "frames", "settle_before_ms", "settle_after_ms",
                    "settle_ends"):
            seen[key] = seen[key][:-1]
        # Two of st's settles after a trial ended at the limit.
        recs[0]["shown"]["parts"]["full_scroll"]["bios"]["settle_ends"][:2] = ["limit"] * 2
        status, out, err, md = self.from_file(lines(*recs))
        self.assertEqual(status, 0, err)
        self.assertIn("Survey of 80 x 25 terminals, 3 cycles of interleaved trials", md)
        ranking = md.split("\n\n")[2]
        self.assertIn("| 2 | xterm | 0.33× (0.33–0.33) | st clearly faster: 3.00× (2.99–3.00) "
                      "| 0.33 | side by side scroll BIOS | 3 |", ranking)
        self.assertIn("| 1 | st | 1.00× |  | 1.00 | – | 3 |", ranking)
        taken = md.split("Rates taken in")[1].split("Settles")[0]
        self.assertEqual(taken.count("at least "), 2, taken)
        shown = md.split("Rates shown")[1].split("Rates taken in")[0]
        self.assertNotIn("at least", shown, "what a window showed is no lower bound")
        self.assertIn("| st | 50 | 60 | 2 of 24 |", md)
        self.assertIn("could run on one CPU only", md)
        self.assertIn("the machine's load average (1, 5, 15 min) was 0.50/0.40/0.30", md)

    def test_a_file_of_plain_runs_is_no_survey_and_a_bios_run_ranks(self):
        status, _, err, md = self.from_file(lines(record("a", 1000),
                                                  record("b", 900, methods=("bios",))))
        self.assertEqual(status, 0, err)
        self.assertTrue(md.startswith("Comparison of 80 x 25 terminals, 2 runs (not a survey)"),
                        md.splitlines()[0])
        self.assertIn("| not run |", md)
        self.assertIn("margins | runs |", md)
        self.assertIn("Welch's", md)
        self.assertNotIn("cycle", md)

    def test_a_chart_that_cannot_be_written_fails_the_survey(self):
        with tempfile.TemporaryDirectory() as d:
            source = os.path.join(d, "in.jsonl")
            with open(source, "w") as f:
                f.write(lines(record("a", 1000, survey_round=1)))
            os.makedirs(os.path.join(d, "out", "survey.svg"))  # a folder where the chart goes
            status, _, err = run(SURVEY, "--from", source, "--out", os.path.join(d, "out"))
        self.assertEqual(status, 1)
        self.assertIn("survey.svg: cannot be written: Is a directory", err)

    def test_several_files_standard_input_and_a_new_folder_beside_them(self):
        with tempfile.TemporaryDirectory() as d:
            paths = []
            for name, us in (("a", 1000), ("b", 2000), ("c", 3000)):
                paths.append(os.path.join(d, f"{name}.jsonl"))
                with open(paths[-1], "w") as f:
                    f.write(lines(*[record(name, us + k) for k in range(3)]))
            with open(paths[2]) as f:
                piped = f.read()
            given = [("--from", paths[0], paths[1], "-"), ("--from", paths[0], "--from", paths[1],
                                                           "--from=-")]
            outs = []
            for args in given:
                status, out, err = run(SURVEY, *args, text=piped, cwd=d)
                self.assertEqual(status, 0, err)
                self.assertEqual([line.split()[1] for line in out.splitlines()], ["a", "b", "c"])
                outs.append([n for n in os.listdir(d) if n.startswith("kombalt-survey-")])
            made = outs[-1]
            self.assertEqual(len(made), 2, "two runs in one second, two folders")
            for folder in made:
                with open(os.path.join(d, folder, "survey.jsonl")) as f:
                    self.assertEqual(len(f.read().splitlines()), 9, "every record kept")
            self.assertEqual(run(SURVEY, "--from", "-", "-", text=piped)[0], 2)

    def test_records_of_different_sizes_or_a_multiplexer_are_said(self):
        big = changed(record("tmux-132x50", 500), "terminal",
                      {"rows": 50, "columns": 132, "multiplexer": "tmux"})
        text = lines(record("tmux-80x25", 1000), big)
        status, out, err, md = self.from_file(text)
        self.assertEqual(status, 1, err)
        self.assertIn("the records are of 2 sizes (tmux-80x25: 80x25; tmux-132x50: 132x50)", err)
        self.assertIn("--mixed-sizes", err)
        self.assertEqual(md, "")
        with tempfile.TemporaryDirectory() as d:
            source = os.path.join(d, "in.jsonl")
            with open(source, "w") as f:
                f.write(text)
            status, out, err = run(SURVEY, "--from", source, "--mixed-sizes", "--out",
                                   os.path.join(d, "out"))
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines()[:3], [
            "The labels' records differ in size, multiplexer:",
            "  tmux-80x25: 80x25; no multiplexer", "  tmux-132x50: 132x50; inside tmux"])
        status, out, _, _ = self.from_file(lines(record("a", 1000), record("b", 900)))
        self.assertEqual(status, 0)
        self.assertNotIn("differ", out, "nothing said where nothing differs")
        status, _, err = run(SURVEY, "--mixed-sizes")
        self.assertEqual(status, 2, err)

    def test_an_out_that_holds_another_survey_or_a_link_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            source = os.path.join(d, "in.jsonl")
            with open(source, "w") as f:
                f.write(lines(record("a", 1000), record("b", 900)))
            other = os.path.join(d, "other")
            self.assertEqual(run(SURVEY, "--from", source, "--out", other)[0], 0)
            with open(os.path.join(other, "survey.md")) as f:
                kept = f.read()
            # Another survey's folder: its tables are never made again from other records.
            again = os.path.join(d, "again.jsonl")
            with open(again, "w") as f:
                f.write(lines(record("c", 1000), record("d", 900)))
            status, _, err = run(SURVEY, "--from", again, "--out", other)
            self.assertEqual(status, 2, err)
            with open(os.path.join(other, "survey.md")) as f:
                self.assertEqual(f.read(), kept)
            # Its own records: made again, the same.
            status, _, err = run(SURVEY, "--from", os.path.join(other, "survey.jsonl"), "--out",
                                 other)
            self.assertEqual(status, 0, err)
            # A dangling link where the records would go.
            linked = os.path.join(d, "linked")
            os.makedirs(linked)
            os.symlink(os.path.join(d, "nowhere"), os.path.join(linked, "survey.jsonl"))
            status, _, err = run(SURVEY, "--from", source, "--out", linked)
            self.assertEqual(status, 2, err)
            self.assertIn("holds a survey already", err)
            self.assertFalse(os.path.lexists(os.path.join(d, "nowhere")))

    def test_every_table_of_the_report_shows_a_label_literally(self):
        # A label with a cell's bar, markup and an ampersand: one literal cell in every table.
        hostile = "a|b <i>&"
        recs = [trials_record(n, lambda k, us=us: us + k, watched=True)
                for n, us in ((hostile, 1000), ("st", 3000))]
        status, _, err, md = self.from_file(lines(*recs))
        self.assertEqual(status, 0, err)
        literal = "a\\|b &lt;i&gt;&amp;"
        self.assertNotIn("<i>", md)
        self.assertNotIn("| a|b", md)
        self.assertGreaterEqual(md.count(f"| {literal} |"), 4, md)
        self.assertIn(f"| 1 | {literal} |", md, "the ranking's row")

    def test_a_bad_record_offers_no_option_the_survey_lacks(self):
        status, _, err, _ = self.from_file('{"program": "kombalt"}\n')
        self.assertEqual(status, 1)
        self.assertNotIn("--skip-bad", err)

    def test_an_empty_file_is_named(self):
        status, _, err, _ = self.from_file("")
        self.assertEqual(status, 1)
        self.assertRegex(err, r"^kombalt-survey: .*in\.jsonl: no kombalt results\n$")


if __name__ == "__main__":
    unittest.main()
