"""The survey's report from its records alone (so that `--from` writes it again the same): the
ranking with each terminal's ratio to the best and its verdict against the one above, what was
left out and why, the control, the rates, the frames shown and how the settles ended; as
DIR/survey.md, DIR/survey.svg and lines on standard output."""
import json
import os

from . import chart, compare, figures, ranking, stats, table, whole_file

CONTROL = " (control)"
CAPTION = ("Each cycle of the survey's trials takes every part and method once in every "
           "terminal, the terminals in a new random order each time, so each cycle gives every "
           "pair one ratio taken within seconds (the geometric mean over the parts and methods "
           "of their rates' ratios). A ratio is the geometric mean of those per-cycle ratios, "
           "the centre of its 95 % interval (Student's t over their logarithms). Verdicts: "
           "\"about equal\" where the 90 % interval lies within 0.95–1.05, else \"clearly "
           "faster\" where the 95 % interval excludes 1, \"not sure yet\" otherwise. A part and method "
           "that both terminals of a pair took in at the writer's limit (kombalt busy 85 % of "
           "the time or more, \"at least\" below: the pty's pace, not the terminal's) is left "
           "out of their ratio taken in; their ratio shown keeps it, the window's last frame "
           "being each terminal's own.")
ALONE_CAPTION = ("Unwatched (--no-watch), the terminals were surveyed one at a time, each window "
                 "alone on the display so that none covered another; each cycle of a terminal "
                 "takes every part and method once. Terminals so surveyed share no moment: a "
                 "ratio of two is the ratio of the geometric means of their cycles' figures, the "
                 "centre of its 95 % interval (Welch's, over the logarithms, each terminal's "
                 "variance its own). Verdicts: \"about equal\" where the 90 % interval "
                 "lies within 0.95–1.05, else \"clearly faster\" where the 95 % interval "
                 "excludes 1, \"not sure yet\" otherwise.")
RUNS_CAPTION = ("These runs are no survey's: each run of a label is one unit, taken on its own "
                "(minutes apart, nothing interleaved). A run's figure is the geometric mean of its "
                "rates over the parts and methods; a ratio of two labels is the ratio of the "
                "geometric means of their runs' figures, the centre of its 95 % interval (Welch's, "
                "over the logarithms, each label's variance its own); a label of one run gives a "
                "ratio without an interval. The tables give each label's median rate of its runs. Verdicts as in a survey: \"about "
                "equal\" where the 90 % interval lies within 0.95–1.05, else \"clearly "
                "faster\" where the 95 % interval excludes 1, \"not sure yet\" otherwise: more "
                "runs narrow it. A part and method both labels took in at the writer's limit (\"at least\" "
                "below) is left out of their ratio.")


def unit_word(runs):
    """What a comparison of these records repeats: a survey's cycles, an earlier survey's
    rounds, or plain runs."""
    if any(r.trials for r in runs):
        return "cycles"
    return "rounds" if any(r.survey_round for r in runs) else "runs"


def header(runs):
    cycles = max((_cycles(r) for r in runs), default=0)
    rounds = max((r.survey_round for r in runs), default=0)
    sizes = {(r.columns, r.rows) for r in runs}
    size = "{} x {}".format(*sizes.pop()) if len(sizes) == 1 else "several sizes of"
    hosts = {json.dumps(r.host, sort_keys=True) for r in runs}
    host = json.loads(hosts.pop()) if len(hosts) == 1 else None
    where = ("several machines" if host is None else
             " ".join(str(host[k]) for k in ("kernel", "machine") if k in host) or "machine unknown")
    if host and host.get("cpu"):
        where += f", {host['cpu']}" + (f" ({host['cores']} cores)" if host.get("cores") else "")
    alone = any(r.survey and r.survey["one_at_a_time"] for r in runs)
    if cycles and alone:
        what = f"one terminal at a time, at most {cycles} cycle{'s' if cycles != 1 else ''} each"
    elif cycles:
        what = f"{cycles} cycle{'s' if cycles != 1 else ''} of interleaved trials"
    elif rounds:
        what = f"{rounds} round{'s' if rounds != 1 else ''}"
    else:
        what = f"{len(runs)} run{'s' if len(runs) != 1 else ''} (not a survey)"
    day = figures.shared_day(runs) or "several days"
    cut = any(r.survey and not r.survey["complete"] for r in runs)
    kind = "Survey" if cycles or rounds else "Comparison"
    return (f"{kind} of {size} terminals, {what}, {where}, {day}"
            + (" (interrupted: the cycles it took whole)" if cut else ""))


def _cycles(run):
    return max((c for p in run.parts.values() for f in p.values() if f and f.cycles
                for c in f.cycles), default=0)


def survey_lines(runs):
    """How the survey went, from what it wrote into its records: its time, the machine's load,
    why the cycles stopped; and where the program and the terminals shared one CPU."""
    out = []
    if runs and all(r.host.get("cpus_allowed") == 1 for r in runs):
        out = ["", "The program and the terminals could run on one CPU only (the affinity the "
               "program had): every figure holds the program's own time as well as the "
               "terminal's."]
    info = next((r.survey for r in runs if r.survey), None)
    if not info:
        return out
    load = "/".join(f"{x:.2f}" for x in info["load"])
    return out + ["", f"The survey took {info['seconds'] / 60:.1f} min, start-ups included; the "
            f"machine's load average (1, 5, 15 min) was {load} as it began; its cycles "
            f"stopped at {info['why']}."]


def score(x):
    return f"{x:.2f}" if x is not None else "–"


def _to_best(s):
    return "–" if s.to_best is None else s.to_best.text()


def ranking_table(rk, unit="cycles"):
    shown = rk.measure == figures.SHOWN
    measure = "shown" if shown else "taken in"
    lines = [f"| rank | terminal | {measure}: ratio to the best | against the one above |"
             + (" taken in: ratio to the best |" if shown else "")
             + f" scrolled in left/right margins | {unit} |",
             "|---:|---|---:|---|" + ("---:|" if shown else "") + "---|---:|"]
    for s in rk.standings:
        taken = f" {score(rk.taken.get(s.group.name))} |" if shown else ""
        n = cycles_of(s.group, rk.columns, rk.measure)
        lines.append(f"| {s.rank or '–'} | {table.md(s.group.name)} | {_to_best(s)} | "
                     f"{table.md(s.verdict)} |{taken} {margins_text(s.group, rk.columns)} | "
                     f"{n} |")
    return lines


def margins_text(group, cols):
    """The parts and methods whose windows the terminal scrolled inside left/right margins (the
    others it repainted): what kombalt did, for comparing like with like (--no-margins)."""
    used = [c.title for c in cols if figures.margins(group, c)]
    return ", ".join(used) if used else "–"


def cycles_of(group, cols, measure):
    """How many cycles (or rounds, or runs) a group's figures of the ranked columns stand on."""
    return max((len(figures.units(group, c, measure)) for c in cols), default=0)


def apart_table(rk):
    lines = ["| terminal | taken in: ratio to the best | why not watched |", "|---|---:|---|"]
    for s in rk.apart:
        why = {r.unwatched for r in s.group.runs if r.unwatched} or {"not watched"}
        lines.append(f"| {table.md(s.group.name)} | {_to_best(s)} | "
                     f"{table.md(', '.join(sorted(why)))} |")
    return lines


def left_out_lines(rk):
    if not rk.left_out:
        return ["", "Every part and method is in the ranking."]
    return ["", "Left out of the ranking (not every ranked terminal has them):", ""] + [
        f"- {c.title}: {table.md(why)}" for c, why in rk.left_out]


def ratio_table(groups, cols, measure, ranked):
    """Each part and method's rate (median of the cycles or runs) and its ratio to the best's."""
    head = "| terminal | " + " | ".join(f"{c.title} ({c.unit}/s)" for c in cols) + " |"
    lines = [head, "|---|" + "|".join("---:" for _ in cols) + "|"]
    for g in groups:
        cells = []
        for c in cols:
            m = figures.mark(g, c, measure)
            if m.value is None:
                cells.append(m.note)
                continue
            r = compare.to_best(g, c, ranked, measure)
            least = "at least " if measure == figures.TAKEN and figures.writer_bound(g, c) else ""
            cells.append(f"{least}{table.thousands(m.value)}" + (f" ({r.text()})" if r else ""))
        lines.append(f"| {table.md(g.name)} | " + " | ".join(cells) + " |")
    return lines


def settle_lines(groups):
    """How each terminal's settles ended: their medians before and after a trial, and how many
    ended at the limit with the window still changing."""
    rows = []
    for g in groups:
        before, after, limit, counted = [], [], 0, 0
        for r in g.runs:
            for p in (r.shown or {}).values():
                for f in p.values():
                    if f is None or not f.settles:
                        continue
                    before += f.settles["before_ms"]
                    after += f.settles["after_ms"]
                    limit += f.settles["ends"].count("limit")
                    counted += len(f.settles["ends"])
        if counted:
            rows.append(f"| {table.md(g.name)} | {stats.median(before):.0f} | "
                        f"{stats.median(after):.0f} | {limit} of {counted} |")
    if not rows:
        return []
    return ["", "Settles (each ended once the window had been quiet for three times its longest "
            "gap between changes, at least 50 ms, at most the limit):", "",
            "| terminal | before a trial, median ms | after, median ms | ended at the limit |",
            "|---|---:|---:|---:|"] + rows


def control_lines(ctrl):
    if ctrl is None:
        return []
    n, bad = len(ctrl.columns), ctrl.clearly_different
    o = ctrl.overall
    verdict = {"clearly": "clearly different", "equal": "about equal"}.get(
        o.kind() if o else "", "not sure yet")
    return ["", f"Control: {table.md(ctrl.name)} surveyed twice, as {table.md(ctrl.name)} and "
            f"{table.md(ctrl.name)} (control): {verdict} overall ({o.text() if o else '–'}); "
            f"clearly different in {len(bad)} of {n} parts and methods"
            + (f" ({', '.join(c.title for c in bad)})" if bad else "") + "."]


def write(runs, out, say):
    groups = figures.group_runs(runs)
    cols = figures.columns(runs)
    rk = ranking.rank(groups, cols)
    controls = [g.label.removesuffix(CONTROL) for g in groups if g.label.endswith(CONTROL)]
    ctrl = ranking.control(groups, cols, controls[0], rk.measure) if controls else None
    shown = rk.measure == figures.SHOWN
    text = [header(runs), ""]
    text += ["Ranked by what the windows showed (the last change of each trial's pixels); taken "
             "in (the terminal's answer to a request after the last byte) beside:" if shown else
             "Ranked by what the terminals took in (the answer to a request after the last "
             "byte); no window was watched:", ""]
    unit = unit_word(runs)
    text += ranking_table(rk, unit)
    if rk.apart:
        text += ["", "Not watched (listed apart, never in the ranking above):", ""] + apart_table(rk)
    text += left_out_lines(rk) + control_lines(ctrl)
    alone = any(r.survey and r.survey["one_at_a_time"] for r in runs)
    text += ["", RUNS_CAPTION if unit == "runs" else ALONE_CAPTION if alone else CAPTION]
    text += survey_lines(runs)
    ordered = rk.groups
    if shown:
        text += ["", f"Rates shown, median of the {unit}, and their ratio to the best:", ""]
        text += ratio_table(ordered, cols, figures.SHOWN, [s.group for s in rk.standings])
        text += ["", "Frames shown of the steps drawn (at the watcher's sampling):", ""]
        text += table.frames_table(ordered, cols)
    text += ["", f"Rates taken in, median of the {unit}, and their ratio to the best:", ""]
    text += ratio_table(ordered, cols, figures.TAKEN, ordered)
    text += settle_lines(ordered)
    whole_file.write(os.path.join(out, "survey.md"), "\n".join(text) + "\n")
    what = "shown" if shown else "taken in"
    one = unit[:-1]
    captions = [header(runs), f"Rows in the order of the ranking by what was {what}; each "
                "terminal's ratio to the best with its 95 % interval, and each part's median "
                f"rate of the {unit} with whiskers from the slowest to the fastest {one}"]
    kind = "survey" if unit != "runs" else "comparison"
    svg = chart.svg(ordered, cols, f"KOMBALT {kind}: how fast each terminal "
                    f"{'shows' if shown else 'takes in'} its screens", captions, rk.places())
    whole_file.write(os.path.join(out, "survey.svg"), svg)
    for s in rk.standings:
        beside = f", taken in {score(rk.taken.get(s.group.name))}" if shown else ""
        verdict = f"  {s.verdict}" if s.verdict else ""
        place = f"{s.rank:>2}." if s.rank else " -."
        print(f"{place} {s.group.name}  {what} {score(s.score)}{beside}{verdict}")
    for s in rk.apart:
        print(f" -. {s.group.name}  not watched, taken in {score(s.score)}")
    for line in control_lines(ctrl)[1:]:
        print(line)
    say(f"results: {os.path.join(out, 'survey.jsonl')}, tables: "
        f"{os.path.join(out, 'survey.md')}, chart: {os.path.join(out, 'survey.svg')}")
    return rk
