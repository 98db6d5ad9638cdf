"""The README and docs/ as a reader meets them: every Markdown table renders (a separator row
under its header, as many cells in every row), every link and picture leads to a file and a
heading that exist, the README's first screen holds the quick comparison, the options the
README and the manual pages list are the ones each --help lists, and make test's lines fit
120 columns."""
import glob
import os
import re
import subprocess
import unittest

SOURCE = os.environ["KOMBALT_SOURCE"]
TOOLS = os.environ["KOMBALT_TOOLS"]
KOMBALT = os.environ["KOMBALT_EXE"]
README = os.path.join(SOURCE, "README.md")
PAGES = [README] + sorted(glob.glob(os.path.join(SOURCE, "docs", "*.md")))
SEPARATOR = re.compile(r"^\|(\s*:?-{3,}:?\s*\|)+$")


def prose(path):
    """The file's lines outside fenced code blocks, as (number, line)."""
    out, fenced = [], False
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            if line.startswith("```"):
                fenced = not fenced
                continue
            if not fenced:
                out.append((n, line.rstrip("\n")))
    return out


def cells(row):
    """A table row's cells: split at each | that is neither escaped nor inside a code span."""
    count, in_code, k = 0, False, 0
    while k < len(row):
        c = row[k]
        if c == "\\":
            k += 2
            continue
        if c == "`":
            in_code = not in_code
        elif c == "|" and not in_code:
            count += 1
        k += 1
    return count - 1


def tables(path):
    """Each table of the file: its rows as (number, line), a table being lines that start with |."""
    out, current = [], []
    for n, line in prose(path) + [(0, "")]:
        if line.startswith("|"):
            current.append((n, line))
        elif current:
            out.append(current)
            current = []
    return out


def slug(heading):
    """The anchor a Markdown renderer gives a heading: lower case, punctuation gone, blanks -."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    return {slug(line.lstrip("#")) for _, line in prose(path) if line.startswith("#")}


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout


class Tables(unittest.TestCase):
    def test_every_table_has_its_separator_and_equal_rows(self):
        found = 0
        for path in PAGES:
            for rows in tables(path):
                found += 1
                where = f"{os.path.relpath(path, SOURCE)}:{rows[0][0]}"
                self.assertGreaterEqual(len(rows), 2, f"{where}: a header with no rows")
                self.assertRegex(rows[1][1], SEPARATOR, f"{where}: no separator row")
                width = cells(rows[0][1])
                for n, row in rows:
                    self.assertEqual(cells(row), width, f"{os.path.relpath(path, SOURCE)}:{n}")
        self.assertTrue(found)

    def test_the_checker_sees_a_missing_separator_and_a_short_row(self):
        self.assertEqual(cells("| a | `b|c` | d \\| e |"), 3)
        self.assertNotRegex("| a | b |", SEPARATOR)
        self.assertRegex("|---:|:---|", SEPARATOR)


class Links(unittest.TestCase):
    def test_every_link_and_picture_leads_to_a_file_and_heading(self):
        for path in PAGES:
            text = "\n".join(line for _, line in prose(path))
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"[a-z]+:", target):
                    continue  # no page of ours points outside
                file, _, anchor = target.partition("#")
                dest = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
                where = f"{os.path.relpath(path, SOURCE)} -> {target}"
                self.assertTrue(os.path.isfile(dest), where)
                if anchor:
                    self.assertIn(anchor, anchors(dest), where)

    def test_the_slug_of_a_heading_with_code(self):
        self.assertEqual(slug(" The trace (`--trace FILE`)"), "the-trace---trace-file")


class FirstScreen(unittest.TestCase):
    """What a newcomer reads before scrolling: how to compare their terminals, how long it
    takes, an answer and how to read it."""

    def test_the_quick_comparison_and_how_to_read_it(self):
        with open(README, encoding="utf-8") as f:
            first = "".join(f.readlines()[:40])
        for says in ("make run", "make test",
                     'kombalt --batch --min-time 200 --json "$HOME/kombalt-runs.jsonl"',
                     'kombalt-survey --from "$HOME/kombalt-runs.jsonl"', "at 80 × 25",
                     "xterm -geometry 80x25", "higher is faster", "a minute",
                     "clearly faster", "tmux", "Taken in", "shown"):
            self.assertIn(says.lower(), first.lower(), says)


def help_options(text):
    """The options a --help lists: every --name, and the short and slash forms of its lines."""
    found = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))
    for line in text.splitlines():
        if line.startswith("  ") and line.strip()[:1] in "-/":
            found |= set(re.findall(r"(?<![\w-])(-[a-zA-Z]|/[A-Z?]+|--)(?![\w-])", line))
    return found


def page_options(path):
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"\\f[BIRP]", "", f.read().replace("\\-", "-"))
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))


class Options(unittest.TestCase):
    def test_the_readmes_table_lists_every_option_of_kombalts_help(self):
        status, text = run(KOMBALT, "--help")
        self.assertEqual(status, 0)
        table = next(t for t in tables(README) if t[0][1].startswith("| option |"))
        listed = set()
        for _, row in table[2:]:
            first = row.split("|")[1]
            listed |= {span.split()[0] for span in re.findall(r"`([^`]+)`", first)}
        wanted = help_options(text)
        self.assertEqual(wanted - listed, set(), "in --help, not in the README")
        self.assertEqual(listed - wanted, set(), "in the README, not in --help")

    def test_each_manual_page_lists_every_long_option_of_its_help(self):
        tools = {"kombalt": KOMBALT}
        for name in ("kombalt-plot", "kombalt-survey", "kombalt-watch"):
            tools[name] = os.path.join(TOOLS, name)
        for name, program in tools.items():
            with self.subTest(name):
                status, text = run(program, "--help")
                self.assertEqual(status, 0)
                page = page_options(os.path.join(SOURCE, "man", f"{name}.1.in"))
                wanted = {o for o in help_options(text) if o.startswith("--") and o != "--"}
                self.assertEqual(wanted - page, set(), "in --help, not in the page")

    def test_the_surveys_defaults_are_the_ones_its_pages_give(self):
        # What --help says is what the code uses; the pages say the same numbers.
        _, text = run(os.path.join(TOOLS, "kombalt-survey"), "--help")
        text = " ".join(text.split())
        settle = re.search(r"--settle MS the longest settle around a trial \(default (\d+)\)", text)
        budget = re.search(r"--budget MINUTES the survey's time, start-ups included \(default "
                           r"(\d+)\)", text)
        self.assertTrue(settle and budget, text)
        with open(os.path.join(SOURCE, "man", "kombalt-survey.1.in"), encoding="utf-8") as f:
            page = " ".join(f.read().split())
        self.assertIn(f"default {settle.group(1)})", page)
        self.assertIn(f"(default {budget.group(1)})", page)
        with open(os.path.join(SOURCE, "docs", "survey-method.md"), encoding="utf-8") as f:
            method = " ".join(f.read().split())
        self.assertIn(f"`--settle` ({settle.group(1)} ms)", method)

    def test_every_help_ends_with_where_the_readme_is(self):
        for name in ("kombalt-plot", "kombalt-survey", "kombalt-watch"):
            with self.subTest(name):
                _, text = run(os.path.join(TOOLS, name), "--help")
                self.assertTrue(text.rstrip().endswith("README.md"), text[-200:])
        _, text = run(KOMBALT, "--help")
        self.assertTrue(text.rstrip().endswith("README.md"))

    def test_the_readme_names_every_installed_command(self):
        with open(README, encoding="utf-8") as f:
            text = f.read()
        for name in ("kombalt-plot", "kombalt-survey", "kombalt-watch"):
            self.assertIn(f"`{name}`", text)


class TestNames(unittest.TestCase):
    # ctest pads each line of `make test` to its longest name: 44 columns beside the name.
    LONGEST = 120 - 44

    def test_make_tests_lines_fit_120_columns(self):
        done = subprocess.run(["ctest", "-N"], cwd=os.environ["KOMBALT_BUILD"],
                              capture_output=True, text=True, timeout=60)
        names = re.findall(r"^\s*Test\s+#\d+: (.+)$", done.stdout, re.M)
        self.assertTrue(names)
        long = [n for n in names if len(n) > self.LONGEST]
        self.assertEqual(long, [], f"names over {self.LONGEST} characters")


if __name__ == "__main__":
    unittest.main()
