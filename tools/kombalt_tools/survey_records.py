"""The survey's records: provisional ones as the trials stand (for the stop rule), and at its end
each terminal's own, with what its window showed and how the survey went, written to
DIR/survey.jsonl (a file the survey made itself: it never writes over an earlier survey)."""
import json
import os

from . import figures, ranking, records, shown, trial_record, whole_file


def provisional(w, limit_ms):
    """A record of the window's trials so far, as the ranking reads one (counts of 1: only the
    ratios of the rates count for the stop rule)."""
    parts = {}
    for t in w.trials:
        if t.cycle == 0:
            continue
        f = parts.setdefault(t.part, {"direct": None, "bios": None})
        if f[t.method] is None:
            f[t.method] = {"lines": 1, "lines_per_second": 0, "samples_us": [], "kept": [],
                           "cycles": []}
        f[t.method]["samples_us"].append(max(1, t.end - t.start))
        f[t.method]["kept"].append(True)
        f[t.method]["cycles"].append(t.cycle)
    raw = {"program": "kombalt", "schema": 3, "label": w.name, "trials": True, "parts": parts}
    raw["shown"] = shown.shown_object(w.trials, parts, w.watched, w.why_unwatched, limit_ms)
    return raw


def neighbours_now(opened, limit_ms):
    """The intervals of each ranked terminal against the one above, as the trials stand."""
    raws = [provisional(w, limit_ms) for w in opened if any(t.cycle for t in w.trials)]
    if len(raws) < 2:
        return []
    runs = [records.parse_record(r, r["label"]) for r in raws]
    groups = figures.group_runs(runs)
    return ranking.rank(groups, figures.columns(runs)).neighbours()


def info(load, why, budget_s, cycles, complete, one_at_a_time=False):
    """The `survey` object every record of a survey (or of one terminal's turn) carries; its
    `seconds` set once the records are written."""
    out = {"seconds": 0, "load": load, "why": why, "budget_s": budget_s, "cycles": cycles,
           "complete": complete}
    if one_at_a_time:
        out["one_at_a_time"] = True
    return out


def take_all(opened, limit_ms, whole, say):
    """Ends every window and takes its record with what its window showed; the records (raw).
    `whole`: the cycles an interrupted survey took whole, the only ones kept (kombalt leaves the
    later ones out of its record, and so do the trials here)."""
    kept = []
    for w in opened:
        cut = trial_record.whole_cycles(w, whole)
        raw = w.close(whole=cut)
        if raw is None:
            # Its samples came over the channel as they were taken: they stand all the same.
            raw = trial_record.from_trials(w, whole)
            if raw is None:
                say(f"{w.name}: kombalt wrote no sound record, left out")
                continue
            say(f"{w.name}: kombalt wrote no sound record; its record is made of the trials it "
                "reported as they came")
        trials = w.trials if cut is None else [t for t in w.trials if t.cycle <= cut]
        raw["shown"] = shown.shown_object(trials, raw["parts"], w.watched, w.why_unwatched,
                                          limit_ms)
        kept.append(raw)
    return kept


def write(kept, out):
    """DIR/survey.jsonl, made new and whole, of records whose `survey` object is set; the runs."""
    if not kept:
        return []
    text = "".join(json.dumps(raw, ensure_ascii=False) + "\n" for raw in kept)
    whole_file.write(os.path.join(out, "survey.jsonl"), text, exclusive=True)
    return [records.parse_record(raw, raw["label"]) for raw in kept]
