"""Markdown tables of groups of runs: each part and method's median rate and its ratio to the
first row's."""
from . import figures


def md(text):
    """A label as one Markdown table cell shows it literally."""
    return (str(text).replace("\\", "\\\\").replace("&", "&amp;").replace("<", "&lt;")
            .replace(">", "&gt;").replace("|", "\\|"))


def thousands(value):
    return f"{round(value):,}"


def ratio(value, reference):
    return f"{value / reference:.2f}×"


def rate_table(groups, cols, measure=figures.TAKEN):
    """One row a group, one column a part and method; below 1 is slower than the first row."""
    head = "| run | " + " | ".join(f"{c.title} ({c.unit}/s)" for c in cols) + " |"
    lines = [head, "|---|" + "|".join("---:" for _ in cols) + "|"]
    first = [figures.mark(groups[0], c, measure) for c in cols] if groups else []
    for i, g in enumerate(groups):
        cells = []
        for c, ref in zip(cols, first):
            m = figures.mark(g, c, measure)
            if m.value is None:
                cells.append(m.note)
            elif i > 0 and ref.value:
                cells.append(f"{thousands(m.value)} ({ratio(m.value, ref.value)})")
            else:
                cells.append(thousands(m.value))
        lines.append(f"| {md(g.name)} | " + " | ".join(cells) + " |")
    return lines


def frames_table(groups, cols):
    """How many distinct frames the watcher saw of the steps each part drew."""
    head = "| terminal | " + " | ".join(c.title for c in cols) + " |"
    lines = [head, "|---|" + "|".join("---:" for _ in cols) + "|"]
    for g in groups:
        cells = []
        for c in cols:
            seen, drawn = figures.frames_shown(g, c)
            cells.append(f"{seen:,} of {drawn:,}" if drawn else "–")
        lines.append(f"| {md(g.name)} | " + " | ".join(cells) + " |")
    return lines
