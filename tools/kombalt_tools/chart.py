"""The chart of groups of runs, as SVG written here: one row a group (in ranking order where
there is one), one panel a timed part, in each row a median mark a method with whiskers over
what the caption says they span, each panel on a logarithmic axis of its own unit; with a
ranking, a first panel of each terminal's ratio to the best with its interval, the verdicts told
apart by colour and sign. Where windows were watched, the shown mark is a dot inside the ring of
the taken-in one, so both stay visible where they coincide. Nothing of a record reaches any
interpreter: every text and attribute is escaped for its place."""
import math
import shutil
import subprocess
import textwrap
from xml.sax.saxutils import escape, quoteattr

from . import figures
from .cli import Failure

COLOURS = {"direct": "#1f5fa8", "bios": "#e07b00"}
NAMES = {"direct": "DIRECT", "bios": "BIOS"}
FONT = "DejaVu Sans, Verdana, sans-serif"
LABEL_WIDTH = 240
PANEL_WIDTH = 200
PANEL_GAP = 20
PANELS_A_ROW = 3
ROW_HEIGHT = 46
VERDICT = {"clearly": ("#1a7f37", "\u25b2 "), "equal": ("#1f5fa8", "\u2248 "),
           "unsure": ("#6b6b6b", "? ")}
VERDICT_WORDS = {"clearly": "clearly", "equal": "about equal", "unsure": "not sure yet"}
UNIT_TEXT = {"characters": "characters per second", "lines": "lines per second"}


def nice_floor(v):
    k = math.floor(math.log10(v))
    for f in (5, 2, 1):
        if f * 10 ** k <= v:
            return f * 10 ** k
    return 10 ** k


def nice_ceil(v):
    k = math.floor(math.log10(v))
    for f in (1, 2, 5, 10):
        if f * 10 ** k >= v:
            return f * 10 ** k
    return 10 ** (k + 1)


def si(v):
    for div, suffix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if v >= div:
            text = f"{v / div:g}"
            return text + suffix
    return f"{v:g}"


def ticks(lo, hi):
    """Tick values from lo to hi: 1, 2 and 5 of every decade, or only the decades' 1 where
    the axis spans more than two."""
    decades = math.log10(hi / lo)
    steps = (1,) if decades > 2.5 else (1, 2, 5)
    out = []
    k = math.floor(math.log10(lo))
    while 10 ** k <= hi:
        for f in steps:
            v = f * 10 ** k
            if lo <= v <= hi:
                out.append(v)
        k += 1
    return out


class Axis:
    def __init__(self, values, x0, width):
        values = [v for v in values if v and v > 0]
        lo, hi = (min(values), max(values)) if values else (1.0, 10.0)
        self.lo, self.hi = nice_floor(lo / 1.15), nice_ceil(hi * 1.15)
        if self.hi <= self.lo:
            self.hi = self.lo * 10
        self.x0, self.width = x0, width

    def x(self, v):
        t = (math.log10(v) - math.log10(self.lo)) / (math.log10(self.hi) - math.log10(self.lo))
        return self.x0 + t * self.width


def _text(x, y, content, size=13, anchor="start", cls=None, weight=None, fill="#222",
          extra=""):
    attrs = f'x="{x:.1f}" y="{y:.1f}" font-size="{size}" text-anchor="{anchor}" fill="{fill}"'
    if cls:
        attrs += f' class="{cls}"'
    if weight:
        attrs += f' font-weight="{weight}"'
    return f"<text {attrs}{extra}>{escape(content)}</text>"


def _marker(method, x, y, hollow=False):
    """A method's mark: DIRECT a circle, BIOS a diamond (so that they differ without colour
    too); hollow, a larger ring, for the figure taken in where the shown one is a dot inside."""
    paint = (f'fill="none" stroke="{COLOURS[method]}" stroke-width="1.8"' if hollow else
             f'fill="{COLOURS[method]}"')
    if method == "direct":
        return f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{7 if hollow else 4}" {paint}/>'
    s = 8 if hollow else 4.8
    return (f'<path d="M{x:.1f},{y - s:.1f} L{x + s:.1f},{y:.1f} L{x:.1f},{y + s:.1f} '
            f'L{x - s:.1f},{y:.1f} Z" {paint}/>')


def with_shown(groups):
    return any(figures.watched(g) for g in groups)


def _kind(place):
    if place is None or place.to_above is None:
        return None
    return place.to_above.kind()


def svg(groups, cols, title, captions, places=None):
    """The chart. `places` (a survey's ranking) gives each group's rank, ratio to the best and
    verdict, in the order of `groups`. Where some group was watched, each method shows two
    marks: shown (a dot) and taken in (a ring). The panels go three a row, each row of them
    with the names beside it, so that the chart stays legible at the width of a README."""
    both = with_shown(groups)
    parts = []
    for c in cols:
        if c.part not in parts:
            parts.append(c.part)
    ranked = bool(places) and any(p and p.to_best for p in places)
    panels = (["overall"] if ranked else []) + parts
    label_width = _label_width(groups, places)
    width = label_width + min(len(panels), PANELS_A_ROW) * (PANEL_WIDTH + PANEL_GAP) + 10
    # Caption lines wrapped to the chart at 7 px a character (DejaVu Sans at 13 px, wide).
    captions = [w for line in captions for w in textwrap.wrap(line, int((width - 24) / 7.0))]
    top = 70 + 16 * len(captions)
    out = [_text(12, 28, title, size=20, weight="bold", cls="title")]
    for i, line in enumerate(captions):
        out.append(_text(12, 52 + 16 * i, line, size=13, fill="#444", cls="caption"))
    out += _legend(groups, cols, top + 6, both, ranked)
    panel_top = top + (52 if ranked else 30)
    for k in range(0, len(panels), PANELS_A_ROW):
        block, notes = [], 0
        rows_top = panel_top + 24
        for j, name in enumerate(panels[k:k + PANELS_A_ROW]):
            x0 = label_width + j * (PANEL_WIDTH + PANEL_GAP)
            if name == "overall":
                block += _overall(groups, places, x0, panel_top, rows_top, both)
                continue
            drawn, n = _panel(groups, [c for c in cols if c.part == name], name, x0, panel_top,
                              rows_top, both)
            block += drawn
            notes = max(notes, n)
        out += _rows(groups, places, rows_top, width, verdicts=k == 0) + block
        panel_top = rows_top + ROW_HEIGHT * len(groups) + 66 + (16 * notes + 8 if notes else 0)
    height = panel_top + 8
    head = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}" font-family="{FONT}">',
            f'<rect width="{width}" height="{height}" fill="#ffffff"/>']
    return "\n".join(head + out + ["</svg>"]) + "\n"


def _rows(groups, places, rows_top, width, verdicts):
    """The rows' bands and names beside a row of panels; under each name, where `verdicts`,
    its verdict against the one above."""
    out = []
    for i, g in enumerate(groups):
        y = rows_top + ROW_HEIGHT * i + ROW_HEIGHT / 2
        if i % 2 == 0:
            out.append(f'<rect x="6" y="{y - ROW_HEIGHT / 2:.1f}" width="{width - 12}" '
                       f'height="{ROW_HEIGHT}" fill="#f3f5f8"/>')
        place = places[i] if places else None
        name = f"{place.rank}. {g.name}" if place and place.rank else g.name
        data = f" data-label={quoteattr(g.name)}"
        kind = _kind(place) if verdicts else None
        out.append(_text(14, y - 3 if kind else y + 5, name, size=15, cls="label", extra=data))
        if kind:
            colour, sign = VERDICT[kind]
            out.append(_text(24, y + 16, sign + verdict_text(place), size=14, fill=colour,
                             cls="verdict", extra=data + f' data-verdict="{kind}"'))
    return out


def verdict_text(place):
    """A verdict as the chart words it, short: "clearly: 3.15× (2.90–3.42)"."""
    return f"{VERDICT_WORDS[_kind(place)]}: {place.to_above.text()}"


def _legend(groups, cols, ly, both, ranked):
    out, lx = [], 12
    for m in ("direct", "bios"):
        out.append(_marker(m, lx + 6, ly - 4))
        out.append(_text(lx + 16, ly, NAMES[m], size=13, cls="legend"))
        lx += 90
    if both:
        out.append(_marker("direct", lx + 8, ly - 4))
        out.append(_text(lx + 20, ly, "shown", size=13, cls="legend"))
        out.append(_marker("direct", lx + 78, ly - 4, hollow=True))
        out.append(_text(lx + 92, ly, "taken in", size=13, cls="legend"))
        lx += 160
    out.append(f'<line x1="{lx:.1f}" y1="{ly - 4:.1f}" x2="{lx + 24:.1f}" y2="{ly - 4:.1f}" '
               'stroke="#555" stroke-width="1.5"/>')
    out.append(_text(lx + 30, ly, "whiskers: " + whisker_text(groups, cols), size=13,
                     cls="legend"))
    if ranked:
        ly += 20
        lx = 12
        for kind, what in (("clearly", "the one above clearly faster"),
                           ("equal", "about equal to the one above (within 5 %)"),
                           ("unsure", "not sure yet")):
            colour, sign = VERDICT[kind]
            out.append(_text(lx, ly, sign + what, size=13, fill=colour, cls="legend"))
            lx += 20 + 7.2 * len(what)
    return out


def _label_width(groups, places):
    """Room for the longest name (15 px) and verdict (14 px), at most widths of DejaVu Sans."""
    names = [len(g.name) + 4 for g in groups]
    verdicts = [len(verdict_text(p)) + 2 for p in places or [] if _kind(p)]
    need = max([14 + 9.2 * n for n in names] + [24 + 8.5 * n for n in verdicts] + [0])
    return max(LABEL_WIDTH, int(need) + 12)


def whisker_text(groups, cols):
    spans = {figures.mark(g, c, m).spans for g in groups for c in cols
             for m in (figures.TAKEN, figures.SHOWN)} - {""}
    if spans == {"cycles"}:
        return "slowest to fastest cycle of the survey; overall: the 95 % interval"
    if spans == {"runs"}:
        return "slowest to fastest run of the label (a survey's rounds)"
    if spans == {"samples"}:
        return "slowest to fastest kept sample of the run"
    if spans:
        return ("slowest to fastest cycle or run where a label has several, "
                "else slowest to fastest kept sample")
    return "none (one sample each)"


def _axis_lines(axis, x0, rows_top, bottom, unit, fmt):
    out = []
    labelled_to = -1e9  # where the last tick label ended: labels never overlap
    for t in ticks(axis.lo, axis.hi):
        x = axis.x(t)
        out.append(f'<line x1="{x:.1f}" y1="{rows_top:.1f}" x2="{x:.1f}" y2="{bottom:.1f}" '
                   'stroke="#d0d4da" stroke-width="1"/>')
        text = fmt(t)
        half = 3.9 * len(text)
        if x - half > labelled_to + 6:
            out.append(_text(x, bottom + 16, text, anchor="middle", fill="#333",
                             cls="tick"))
            labelled_to = x + half
    out.append(f'<line x1="{x0 + 8:.1f}" y1="{bottom:.1f}" x2="{x0 + PANEL_WIDTH - 8:.1f}" '
               f'y2="{bottom:.1f}" stroke="#555" stroke-width="1"/>')
    out.append(_text(x0 + PANEL_WIDTH / 2, bottom + 34, unit + ", log scale",
                     anchor="middle", cls="unit"))
    out.append(_text(x0 + PANEL_WIDTH / 2, bottom + 50, "higher is better \u2192",
                     anchor="middle", fill="#555", cls="unit"))
    return out


def _overall(groups, places, x0, panel_top, rows_top, both):
    """Each terminal's ratio to the best: a dot at it, the 95 % interval as whiskers."""
    values = [v for p in places if p and p.to_best
              for v in (p.to_best.value, p.to_best.low, p.to_best.high) if v]
    axis = Axis(values + [1.0], x0 + 8, PANEL_WIDTH - 16)
    bottom = rows_top + ROW_HEIGHT * len(groups)
    out = [_text(x0 + PANEL_WIDTH / 2, panel_top + 6, "overall: ratio to the best", size=14,
                 anchor="middle", weight="bold", cls="panel")]
    out += _axis_lines(axis, x0, rows_top, bottom, "ratio", lambda t: f"{t:g}")
    for i, (g, p) in enumerate(zip(groups, places)):
        if not p or not p.to_best:
            continue
        y = rows_top + ROW_HEIGHT * i + ROW_HEIGHT / 2
        r = p.to_best
        out.append(f'<g class="overall" data-label={quoteattr(g.name)} '
                   f'data-value="{r.value:.6g}">')
        if r.known:
            out.append(f'<line class="whisker" x1="{axis.x(r.low):.1f}" y1="{y:.1f}" '
                       f'x2="{axis.x(r.high):.1f}" y2="{y:.1f}" stroke="#333" '
                       'stroke-width="2.5"/>')
        colour = VERDICT[_kind(p)][0] if _kind(p) else "#333"
        out.append(f'<rect x="{axis.x(r.value) - 5:.1f}" y="{y - 5:.1f}" width="10" '
                   f'height="10" fill="{colour}"/></g>')
    return out


def _panel(groups, cols, part, x0, panel_top, rows_top, both):
    unit = cols[0].unit
    measures = (figures.TAKEN, figures.SHOWN) if both else (figures.TAKEN,)
    marks = {(i, c.method, m): figures.mark(g, c, m) for i, g in enumerate(groups) for c in cols
             for m in measures}
    values = [v for m in marks.values() for v in (m.value, m.low, m.high) if v]
    axis = Axis(values, x0 + 8, PANEL_WIDTH - 16)
    bottom = rows_top + ROW_HEIGHT * len(groups)
    out = [_text(x0 + PANEL_WIDTH / 2, panel_top + 6, part.replace("_", " "), size=14,
                 anchor="middle", weight="bold", cls="panel")]
    out += _axis_lines(axis, x0, rows_top, bottom, UNIT_TEXT[unit], si)
    notes = []  # (group, method, note) of a shown figure missing: listed under the panel
    for i, g in enumerate(groups):
        y = rows_top + ROW_HEIGHT * i + ROW_HEIGHT / 2
        for c in cols:
            my = y + (-9 if c.method == "direct" else 9)
            data = (f'data-label={quoteattr(g.name)} data-part={quoteattr(part)} '
                    f'data-method={quoteattr(c.method)}')
            taken = marks[(i, c.method, figures.TAKEN)]
            if taken.value is None:
                out.append(_note(x0 + 12, my, f"{NAMES[c.method]} not run", "not-run", data))
                continue
            if both:
                seen = marks[(i, c.method, figures.SHOWN)]
                if seen.value is not None:  # the gap between taking in and showing
                    out.append(f'<line x1="{axis.x(taken.value):.1f}" y1="{my:.1f}" '
                               f'x2="{axis.x(seen.value):.1f}" y2="{my:.1f}" '
                               f'stroke="{COLOURS[c.method]}" stroke-opacity="0.45" '
                               'stroke-width="2.5"/>')
                    out.append(_mark(seen, c.method, my, axis, data, figures.SHOWN, False))
                else:
                    notes.append((g.name, c.method, seen.note, data))
            out.append(_mark(taken, c.method, my, axis, data, figures.TAKEN, both))
            if figures.margins(g, c):  # on the side away from the marks
                left = axis.x(taken.value) > x0 + PANEL_WIDTH / 2
                out.append(f'<text class="margins" {data} '
                           f'x="{x0 + (8 if left else PANEL_WIDTH - 4):.1f}" y="{my + 4:.1f}" '
                           f'font-size="13" text-anchor="{"start" if left else "end"}" '
                           'fill="#666">margins</text>')
    # One note a method and reason, naming its terminals, wrapped to the panel's width.
    said = {}
    for name, method, note, _ in notes:
        said.setdefault((method, note), []).append(name)
    lines = []
    for (method, note), names in said.items():
        data = f'data-part={quoteattr(part)} data-method={quoteattr(method)}'
        text = f"{NAMES[method]}, {note}: {', '.join(names)}"
        lines += [(line, data) for line in textwrap.wrap(text, int(PANEL_WIDTH / 7))]
    for k, (line, data) in enumerate(lines):
        out.append(_note(x0 + 8, bottom + 68 + 16 * k, line, "shown-note", data))
    return out, len(lines)


def _note(x, y, text, cls, data):
    return (f'<text class="{cls}" {data} x="{x:.1f}" y="{y + 4:.1f}" font-size="13" '
            f'font-style="italic" fill="#666">{escape(text)}</text>')


def _mark(m, method, y, axis, data, measure, hollow):
    out = [f'<g class="mark" {data} data-measure="{measure}" data-value="{m.value:.6g}">']
    if m.low is not None and m.high is not None:
        out.append(f'<line class="whisker" x1="{axis.x(m.low):.1f}" y1="{y:.1f}" '
                   f'x2="{axis.x(m.high):.1f}" y2="{y:.1f}" stroke="#555" stroke-width="1.5"/>')
    out.append(_marker(method, axis.x(m.value), y, hollow))
    out.append("</g>")
    return "".join(out)


def png(svg_text):
    """The chart as PNG, through rsvg-convert (librsvg)."""
    tool = shutil.which("rsvg-convert")
    if not tool:
        raise Failure("--png needs rsvg-convert; install it with: sudo apt-get install -y "
                      "librsvg2-bin")
    done = subprocess.run([tool, "-f", "png"], input=svg_text.encode("utf-8"),
                          capture_output=True)
    if done.returncode != 0:
        raise Failure("rsvg-convert failed: " + done.stderr.decode("utf-8", "replace")[:200])
    return done.stdout
