#!/usr/bin/env python3
"""Measures how close vowelstart's starts come to labelled vowel onsets.

Reads a CSV file with a header and the columns wav, point and onset (seconds;
other columns are ignored; a relative wav is taken from the CSV's folder),
runs vowelstart once per recording with all of its points, as a user would,
and prints a Markdown table with one row per setting: the number of points
measured (n), the mean, median and 90th percentile of the absolute error
(printed start minus labelled onset; the percentile interpolates linearly
between ranks), the shares within 10, 20 and 50 ms, the mean signed error
(bias: positive means late) and the points whose run failed.

With --grid it measures every pair of a few frame lengths (-l) and threshold
coefficients (-t) and prints the rows best first (fewest failures, then the
smallest mean error), the program's defaults marked. --setting OPTIONS adds a
setting of the program's options (repeat it for several), and --peer NAME
measures a method a user might take instead, on the same labels: a Praat
script (bench/peer_walkback.praat, run headless) that walks back from each
point while the pitch is voiced (praat-pitch), while the intensity stays
within 10 dB of the point's (praat-intensity), or both (praat-pitch10db).
With --by COLUMN each setting also gets one row per value of that column of
the CSV; with --only COLUMN=VALUE[,VALUE...] only the rows with one of those
values count (repeat it to narrow further). Options after -- go to every run
of vowelstart (with --grid, all but -l and -t). Progress and the program's
warnings and failures go to standard error.

With --truth rise the truth is, where the signal defines the onset (after a
pause, a voiceless stop, fricative or affricate, and where make_corpus's
check confirmed it), the rise that check found (onset plus rise_ms), and
only such rows count; the table then has the shares within 5, 10 and 20 ms
and the labels' median offset from the rise. --languages DIR measures every
language's corpus of bench/corpus/make_corpus.py (making those missing in
DIR; --held-out for the held-out languages only) and prints all their tables.

--natural DIR measures the corpora of people's voices that
bench/corpus/natural_corpus.py makes (klettres, made in DIR where missing)
with the defaults, -l 1024, -r -l 1024 and --recommended and the three
Praat peers (or those --peer names), against the truth measured from the signal (the
column onset; truth says whether it is the first glottal pulse, where the
signal defines the onset, or the rougher intensity rise after a voiced
sound): pooled, by corpus and language, and by the sound before the vowel,
with the points over 50 ms off and the starts after the point. With
--languages as well, the natural tables come first, in one run.

Usage: accuracy.py [--program PATH] [--grid] [--setting OPTIONS] [--peer NAME] [--praat PATH]
                   [-j N] [--by COLUMN] [--only COLUMN=VALUES] [--truth label|rise]
                   CSV [-- options...]
       accuracy.py [--languages DIR [--held-out]] [--natural DIR] [--program PATH]
                   [--praat PATH] [-j N]

Without --program it runs the build's vowelstart (build/release, then
build/ci), else the one on PATH; peers run the praat on PATH or --praat.
Rows are sorted best first whenever there are several. Exit status 0 when
the table was printed (failed runs are counted in it), 1 on an unusable CSV
or command line.
"""

import argparse
import csv
import importlib.util
import math
import os
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor, as_completed
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILT_PROGRAMS = [ROOT / "build" / preset / "bin" / "vowelstart" for preset in ("release", "ci")]
GRID_LENGTHS = ("512", "1024", "2048", "4096")
GRID_COEFFICIENTS = ("0.4", "0.5", "0.6", "0.7", "0.8", "0.9")
DEFAULTS = ("-l", "4096", "-t", "0.8")
PEER_SCRIPT = ROOT / "bench" / "peer_walkback.praat"
# --peer NAME: (the script's method, the table's label).
PEERS = {
    "praat-pitch": ("pitch", "Praat pitch walk-back"),
    "praat-intensity": ("intensity", "Praat intensity walk-back, 10 dB"),
    "praat-pitch10db": ("pitch10db", "Praat pitch walk-back, at most 10 dB below"),
}
WITHIN_MS = (10, 20, 50)
COLUMNS = ["setting", "n", "MAE ms", "median ms", "p90 ms"] + \
    [f"within {limit} ms" for limit in WITHIN_MS] + ["bias ms", "failed"]
# Against the signal's rise, where the onsets are sharp, the close shares count
# most; and beside each row, how far the synthesiser's labels lie from the rise.
RISE_WITHIN_MS = (5, 10, 20)
RISE_COLUMNS = ["setting", "n", "MAE ms", "median ms", "p90 ms"] + \
    [f"within {limit} ms" for limit in RISE_WITHIN_MS] + ["bias ms", "label offset ms", "failed"]
# Where the signal defines a vowel's onset: after these sounds it starts abruptly.
SIGNAL_CONTEXTS = {"pause", "voiceless stop", "voiceless fricative", "affricate"}
# The settings each language's tables hold: the defaults, the earlier advice
# (-l 1024 -t 0.6), the frame length alone, each with -r (-r -l 1024 -t 0.6
# was --recommended before it had a refinement of its own), and --recommended.
LANGUAGE_SETTINGS = ("", "-l 1024 -t 0.6", "-l 1024", "-r -l 1024", "-r -l 1024 -t 0.6",
                     "--recommended")
MAKER = ROOT / "bench" / "corpus" / "make_corpus.py"
# --natural: the corpora of people's voices natural_corpus.py makes, the
# settings measured on them beside the Praat peers, and their table's columns.
NATURAL_MAKER = ROOT / "bench" / "corpus" / "natural_corpus.py"
# fillets-ng's dialogue is left out: its sentences' voicing runs on through
# most gaps the pitch track leaves, and several voices are processed, so the
# signal gives no onset there (docs/accuracy.md, "Natural speech").
NATURAL_CORPORA = ("klettres",)
NATURAL_SETTINGS = ("", "-l 1024", "-r -l 1024", "--recommended")
NATURAL_COLUMNS = ["setting", "n", "MAE ms", "median ms", "p90 ms", "within 10 ms",
                   "within 20 ms", "over 50 ms", "after the point", "bias ms", "failed"]
# --languages' last table: per language, --recommended where the signal
# defines the onset (n, mean error, within 10 ms) beside -r -l 1024 -t 0.6's
# mean error and the best Praat peer
# and the labels' offset from the rise, then the mean error on all vowels of
# --recommended, of the grid's best fixed setting and of the defaults.
SUMMARY_COLUMNS = ["language", "signal n", "--recommended MAE ms", "within 10 ms",
                   "-r -l 1024 -t 0.6 MAE ms", "best peer MAE ms", "label offset ms",
                   "all vowels: --recommended MAE ms", "grid's best MAE ms", "defaults MAE ms"]


class UsageError(Exception):
    """A command line or CSV file that cannot be measured."""


@dataclass
class Label:
    """One labelled point of a recording, with the CSV row it came from, and
    how far its label lies from the truth measured against (0 for a label)."""
    point: str
    onset: float
    row: dict
    offset: float = 0.0


@dataclass
class Outcome:
    """What one setting gave: the errors in seconds, and the failed points, by
    group; and the labels' offsets from the truth of the points measured."""
    errors: dict = field(default_factory=dict)
    failed: dict = field(default_factory=dict)
    offsets: dict = field(default_factory=dict)
    after: dict = field(default_factory=dict)

    def add(self, group, error, offset=0.0, after_point=False):
        self.errors.setdefault(group, []).append(error)
        self.offsets.setdefault(group, []).append(offset)
        self.after[group] = self.after.get(group, 0) + int(after_point)

    def fail(self, group):
        self.failed[group] = self.failed.get(group, 0) + 1


def signal_onset(row, onset):
    """The signal's own onset of a row, the rise make_corpus's check found
    (rise_ms after the label), where the signal defines it; else None. A row
    of a language's corpus says whether the check confirmed it; the English
    corpora keep only confirmed ones after pauses and voiceless sounds."""
    rise = (row.get("rise_ms") or "").strip()
    context = (row.get("context") or "").strip()
    confirmed = (row.get("confirmed") or "").strip()
    if not is_number(rise) or context not in SIGNAL_CONTEXTS:
        return None
    if "confirmed" in row and confirmed != "yes":
        return None
    if "confirmed" not in row and (context == "affricate" or abs(float(rise)) > 10):
        return None
    return onset + float(rise) / 1000


def read_labels(csv_path, only=(), truth="label"):
    """The labelled points of a CSV file, by recording, in the file's order;
    with `only` ((column, allowed values) pairs), the rows that pass them.
    With truth "rise", each onset is the signal's, and only rows that have
    one count."""
    recordings = {}
    try:
        with open(csv_path, newline="", encoding="utf-8-sig") as file:
            reader = csv.DictReader(file)
            missing = {"wav", "point", "onset", *(column for column, _ in only)} - \
                set(reader.fieldnames or ())
            if missing:
                names = ", ".join(sorted(missing))
                raise UsageError(f"{csv_path}: no column {names} in the header")
            for row in reader:
                if not any((value or "").strip() for value in row.values()):
                    continue
                if any((row[column] or "").strip() not in values for column, values in only):
                    continue
                where = f"{csv_path}:{reader.line_num}"
                point, onset = (row["point"] or "").strip(), (row["onset"] or "").strip()
                for name, value in (("point", point), ("onset", onset)):
                    if not is_number(value):
                        raise UsageError(f"{where}: {name} {value!r} is not a number of seconds")
                wav = Path(row["wav"].strip())
                wav = wav if wav.is_absolute() else Path(csv_path).parent / wav
                truth_s = float(onset)
                if truth == "rise":
                    truth_s = signal_onset(row, float(onset))
                    if truth_s is None:
                        continue
                recordings.setdefault(wav, []).append(
                    Label(point, truth_s, row, float(onset) - truth_s))
    except (OSError, UnicodeDecodeError, csv.Error) as error:
        raise UsageError(f"{csv_path}: {error}") from error
    if not recordings:
        raise UsageError(f"{csv_path}: no labelled points")
    return recordings


def is_number(text):
    """Whether text is a finite decimal number."""
    try:
        return math.isfinite(float(text))
    except ValueError:
        return False


def find_program(given):
    """The vowelstart to run: the one given, the build's, or the one on PATH."""
    if given:
        if not os.access(given, os.X_OK):
            raise UsageError(f"{given}: not an executable program")
        return str(given)
    for candidate in BUILT_PROGRAMS:
        if os.access(candidate, os.X_OK):
            return str(candidate)
    found = shutil.which("vowelstart")
    if not found:
        raise UsageError("no vowelstart in build/release, build/ci or on PATH; give --program")
    return found


def settings_to_run(options, grid, extra=()):
    """(label, option list) for each setting of the program to measure: the
    grid, or the options after -- and each --setting (the defaults when none
    of them is given)."""
    if not grid:
        chosen = [list(more) for more in extra]
        if options or not extra:
            chosen.append(list(options))
        return [(" ".join(each) or "defaults", each) for each in chosen]
    if "-l" in options or "-t" in options:
        raise UsageError("--grid sets -l and -t itself; give the other options only")
    settings = []
    for length in GRID_LENGTHS:
        for coefficient in GRID_COEFFICIENTS:
            chosen = list(options) + ["-l", length, "-t", coefficient]
            label = " ".join(chosen)
            if (length, coefficient) == (DEFAULTS[1], DEFAULTS[3]):
                label += " (default)"
            settings.append((label, chosen))
    return settings


def program_command(program, options):
    """How vowelstart is run on a recording: its options, the file, the points."""
    return lambda wav, points: [program, *options, str(wav), *points]


def peer_command(praat, method):
    """How a peer is run on a recording: the Praat script, headless, with the points in one
    word. Praat takes a relative path from the script's folder: the recording's is made
    absolute."""
    return lambda wav, points: [praat, "--no-pref-files", "--run", str(PEER_SCRIPT), method,
                                str(Path(wav).absolute()), " ".join(points)]


def run_recording(command, wav, labels):
    """Runs one method on one recording; returns (starts or None, messages for stderr)."""
    arguments = command(wav, [label.point for label in labels])
    try:
        result = subprocess.run(arguments, capture_output=True, text=True, check=False)
    except OSError as error:
        return None, [f"{wav}: cannot run {arguments[0]}: {error}"]
    messages = [f"{wav}: {line}" for line in result.stderr.splitlines() if line.strip()]
    lines = result.stdout.splitlines()
    if result.returncode != 0:
        return None, messages or [f"{wav}: exit status {result.returncode}"]
    if len(lines) != len(labels) or not all(is_number(line) for line in lines):
        return None, messages + [f"{wav}: {len(lines)} lines printed for {len(labels)} points"]
    return [float(line) for line in lines], messages


def group_of(label, by):
    """The group a point counts in: the value of the --by column, if any, or
    what a function of the label gives."""
    if callable(by):
        return by(label)
    return None if by is None else (label.row.get(by) or "").strip()


def measure(settings, recordings, jobs, by):
    """Runs every setting ((label, command) pairs) on every recording;
    returns ({label: Outcome}, messages)."""
    outcomes = {label: Outcome() for label, _ in settings}
    messages = []
    remaining = {label: len(recordings) for label, _ in settings}
    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(run_recording, command, wav, labels): (label, labels)
                   for label, command in settings for wav, labels in recordings.items()}
        for future in as_completed(futures):
            label, labels = futures[future]
            starts, found = future.result()
            messages += found
            for index, point in enumerate(labels):
                if starts is None:
                    outcomes[label].fail(group_of(point, by))
                else:
                    # A start after the point lies past the vowel's centre: never right.
                    outcomes[label].add(group_of(point, by), starts[index] - point.onset,
                                        point.offset, starts[index] > float(point.point) + 1e-6)
            remaining[label] -= 1
            if remaining[label] == 0 and len(settings) > 1:
                done = sum(1 for left in remaining.values() if left == 0)
                print(f"accuracy: {done}/{len(settings)} settings measured "
                      f"({time.monotonic() - started:.1f} s): {label}", file=sys.stderr)
    return outcomes, messages


def percentile(values, share):
    """The value below which `share` of the sorted values lie, interpolated linearly."""
    position = share * (len(values) - 1)
    low = math.floor(position)
    high = min(low + 1, len(values) - 1)
    return values[low] + (values[high] - values[low]) * (position - low)


def summary(errors, failed, offsets=None):
    """The table's figures for one row, from errors in seconds; with the
    labels' offsets from the truth (seconds), those of RISE_COLUMNS."""
    limits = WITHIN_MS if offsets is None else RISE_WITHIN_MS
    offset = [] if offsets is None else \
        [f"{1000 * percentile(sorted(offsets), 0.5):+.1f}" if offsets else ""]
    if not errors:
        return ["0", "", "", ""] + [""] * len(limits) + [""] + offset + [str(failed)]
    absolute = sorted(abs(error) * 1000 for error in errors)
    count = len(absolute)
    # Errors are read from %f output, so a limit is compared with a margin far
    # below the printed microsecond.
    within = [sum(1 for value in absolute if value <= limit + 1e-6) / count
              for limit in limits]
    return [str(count), f"{sum(absolute) / count:.1f}", f"{percentile(absolute, 0.5):.1f}",
            f"{percentile(absolute, 0.9):.1f}"] + [f"{100 * share:.0f}%" for share in within] + \
        [f"{1000 * sum(errors) / count:+.1f}"] + offset + [str(failed)]


def table_rows(outcomes, by, rise=False):
    """The table's rows, best setting first; with `rise`, RISE_COLUMNS's."""
    def overall(outcome):
        errors = [error for group in outcome.errors.values() for error in group]
        return errors, sum(outcome.failed.values())

    def rank(item):
        errors, failed = overall(item[1])
        mean = sum(abs(error) for error in errors) / len(errors) if errors else math.inf
        return failed, mean

    def offsets(outcome, group=None):
        if not rise:
            return None
        if group is not None:
            return outcome.offsets.get(group, [])
        return [offset for each in outcome.offsets.values() for offset in each]

    rows = []
    for label, outcome in sorted(outcomes.items(), key=rank):
        rows.append([label] + summary(*overall(outcome), offsets(outcome)))
        if by is not None:
            for group in sorted(set(outcome.errors) | set(outcome.failed)):
                rows.append([f"{label}, {by} {group or '(empty)'}"] +
                            summary(outcome.errors.get(group, []), outcome.failed.get(group, 0),
                                    offsets(outcome, group)))
    return rows


def markdown(rows, columns=None):
    """A Markdown table of the rows under COLUMNS (or the columns given)."""
    columns = columns or COLUMNS
    lines = ["| " + " | ".join(columns) + " |", "|---" + "|---:" * (len(columns) - 1) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def parse_command_line(argv):
    """(arguments, vowelstart options): the options are what follows --."""
    options = []
    if "--" in argv:
        at = argv.index("--")
        argv, options = argv[:at], argv[at + 1:]
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n", 1)[0],
        usage="%(prog)s [--program PATH] [--grid] [--setting OPTIONS] [--peer NAME] "
              "[--praat PATH] [-j N] [--by COLUMN] [--only COLUMN=VALUES] [--truth label|rise] "
              "CSV [-- options...]\n       %(prog)s [--languages DIR [--held-out]] [--natural DIR] "
              "[--program PATH] [--praat PATH] [-j N]")
    parser.add_argument("--program",
                        help="the vowelstart to run (default: the build's, then PATH's)")
    parser.add_argument("--grid", action="store_true", help="measure a grid of -l and -t values")
    parser.add_argument("--setting", metavar="OPTIONS", action="append", default=[],
                        type=str.split, help="also measure the program with these options")
    parser.add_argument("--peer", action="append", default=[], choices=sorted(PEERS),
                        help="also measure this Praat method")
    parser.add_argument("--praat", default="praat", help="the praat to run peers with")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1,
                        help="runs at once (default: the number of processors)")
    parser.add_argument("--by", metavar="COLUMN", help="also one row per value of this column")
    parser.add_argument("--only", metavar="COLUMN=VALUES", action="append", default=[],
                        type=column_filter, help="only rows whose COLUMN is one of the VALUES")
    parser.add_argument("--truth", choices=("label", "rise"), default="label",
                        help="measure against the labels (default) or, where the signal "
                             "defines the onset, against its rise (rise_ms)")
    parser.add_argument("--languages", metavar="DIR", type=Path,
                        help="every language's tables; corpora made in DIR where missing")
    parser.add_argument("--held-out", action="store_true",
                        help="with --languages: the held-out languages only")
    parser.add_argument("--natural", metavar="DIR", type=Path,
                        help="the natural corpora's tables (first, with --languages too); "
                             "made in DIR where missing")
    parser.add_argument("csv", nargs="?", help="wav,point,onset per labelled point, with a header")
    arguments = parser.parse_args(argv)
    if arguments.jobs < 1:
        parser.error("-j needs a number of 1 or more")
    corpora = arguments.languages is not None or arguments.natural is not None
    if (arguments.csv is None) == (not corpora):
        parser.error("give a CSV file, or --languages DIR and/or --natural DIR")
    if arguments.held_out and arguments.languages is None:
        parser.error("--held-out goes with --languages")
    return arguments, options


def column_filter(text):
    """COLUMN=VALUE[,VALUE...] as (column, set of values)."""
    column, equals, values = text.partition("=")
    if not equals or not column:
        raise argparse.ArgumentTypeError(f"{text!r} is not COLUMN=VALUE[,VALUE...]")
    return column, {value.strip() for value in values.split(",")}


def load_maker():
    """bench/corpus/make_corpus.py as a module, for its table of languages."""
    spec = importlib.util.spec_from_file_location("make_corpus", MAKER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def language_tables(arguments):
    """Every language's tables, in Markdown on standard output: per corpus,
    the settings and the Praat peers against the signal's rise by the sound
    before the vowel, and all vowels against the labels, with the grid's best;
    then one table of every language's chief figures."""
    maker = load_maker()
    program = find_program(arguments.program)
    praat = shutil.which(arguments.praat)
    if not praat:
        raise UsageError(f"{arguments.praat}: no such program, for the peers")
    summaries = []
    # English first: the main sets of texts, each synthesiser's two voices.
    corpora = [] if arguments.held_out else [
        (source, None, maker.Language("English", maker.VOICES[source], "")) for source in
        maker.VOICES]
    corpora += [(source, code, language) for source, languages in maker.LANGUAGES.items()
                for code, language in languages.items() if language.held_out == arguments.held_out]
    for source, code, language in corpora:
        folder = arguments.languages / f"{source}-{code or 'en'}"
        if not (folder / "corpus.csv").exists():
            print(f"accuracy: making {folder}", file=sys.stderr)
            made = subprocess.run([sys.executable, str(MAKER), "--source", source,
                                   *(["--language", code] if code else []), str(folder)],
                                  check=False, capture_output=True, text=True)
            if made.returncode != 0:
                raise UsageError(f"{folder}: make_corpus.py failed: {made.stderr.strip()}")
        csv_path = folder / "corpus.csv"
        voices = ", ".join(voice[0] for voice in language.voices.values())
        print(f"\n### {language.name}, {source} ({voices})\n")
        settings = [(label, program_command(program, chosen))
                    for label, chosen in settings_to_run((), False, [
                        each.split() for each in LANGUAGE_SETTINGS])]
        peers = [(PEERS[name][1], peer_command(praat, PEERS[name][0])) for name in PEERS]
        recordings = read_labels(csv_path, (), "rise")
        outcomes, _ = measure(settings + peers, recordings, arguments.jobs, "context")
        print("Where the signal defines the onset, against its rise:\n")
        rows = table_rows(outcomes, "context", rise=True)
        print(markdown(rows, RISE_COLUMNS))
        overall = {row[0]: row for row in rows}
        best_peer = min((overall[label] for label, _ in peers),
                        key=lambda row: float(row[2]) if row[2] else math.inf)
        recordings = read_labels(csv_path)
        grid = [(label, program_command(program, chosen))
                for label, chosen in settings_to_run((), True)]
        outcomes, _ = measure(grid, recordings, arguments.jobs, None)
        best = table_rows(outcomes, None)[0][0]
        chosen = settings + [(best + " (grid's best)", program_command(
            program, best.replace(" (default)", "").split()))]
        outcomes, _ = measure(chosen, recordings, arguments.jobs, "context")
        print("\nAll vowels, against the labels:\n")
        rows = table_rows(outcomes, "context")
        print(markdown(rows))
        labelled = {row[0]: row for row in rows}
        ours = overall["--recommended"]
        summaries.append([f"{language.name}, {source}", ours[1], ours[2], ours[6],
                          overall["-r -l 1024 -t 0.6"][2],
                          f"{best_peer[2]} ({best_peer[0].removeprefix('Praat ')})",
                          ours[9], labelled["--recommended"][2],
                          labelled[best + " (grid's best)"][2] + f" ({best})",
                          labelled["defaults"][2]])
    print("\n### Every language\n")
    print(markdown(summaries, SUMMARY_COLUMNS))


def natural_slice(label):
    """A natural corpus's point's group: (corpus, language, context, truth)."""
    row = label.row
    return (row.get("_corpus", ""), (row.get("language") or "").strip(),
            (row.get("context") or "").strip(), (row.get("truth") or "").strip())


def natural_figures(outcome, keep):
    """NATURAL_COLUMNS' figures (after the setting) over the groups that `keep` passes."""
    errors = [error for group, each in outcome.errors.items() if keep(group) for error in each]
    failed = sum(count for group, count in outcome.failed.items() if keep(group))
    after = sum(count for group, count in outcome.after.items() if keep(group))
    if not errors:
        return ["0", "", "", "", "", "", "", "", "", str(failed)]
    absolute = sorted(abs(error) * 1000 for error in errors)
    count = len(absolute)
    within = [sum(1 for value in absolute if value <= limit + 1e-6) / count for limit in (10, 20)]
    over = sum(1 for value in absolute if value > 50 + 1e-6)
    return [str(count), f"{sum(absolute) / count:.1f}", f"{percentile(absolute, 0.5):.1f}",
            f"{percentile(absolute, 0.9):.1f}"] + [f"{100 * share:.0f}%" for share in within] + \
        [f"{over} ({100 * over / count:.0f}%)", str(after),
         f"{1000 * sum(errors) / count:+.1f}", str(failed)]


def natural_wide(outcomes, labels, groups):
    """One row per group: n, then each setting's mean error and share within 10 ms."""
    rows = []
    for name, keep in groups:
        cells = [natural_figures(outcomes[label], keep) for label in labels]
        count = next((cell[0] for cell in cells if cell[0] != "0"), "0")
        rows.append([name, count] + [f"{cell[1]} / {cell[4]}" if cell[1] else "" for cell in cells])
    return rows


def find_natural(folder, praat):
    """The natural corpora's CSVs in `folder`, made there by natural_corpus.py where missing."""
    wanted = [folder / name / f"{name}.csv" for name in NATURAL_CORPORA]
    if not all(path.exists() for path in wanted):
        print(f"accuracy: making the natural corpora in {folder}", file=sys.stderr)
        made = subprocess.run([sys.executable, str(NATURAL_MAKER), "--praat", praat,
                               *(argument for name in NATURAL_CORPORA
                                 for argument in ("--source", name)), str(folder)],
                              check=False, capture_output=True, text=True)
        if made.returncode != 0:
            raise UsageError(f"{folder}: natural_corpus.py failed: {made.stderr.strip()}")
    return wanted


def natural_tables(arguments):
    """The natural corpora's tables, in Markdown on standard output: where
    the signal defines the onset (after a pause or a voiceless sound) pooled
    and per corpus, then per language, then per class of the sound before the
    vowel (after voiced ones against the rougher intensity-rise truth)."""
    program = find_program(arguments.program)
    praat = shutil.which(arguments.praat)
    if not praat:
        raise UsageError(f"{arguments.praat}: no such program, for the peers")
    recordings = {}
    for path in find_natural(arguments.natural, praat):
        for wav, labels in read_labels(path).items():
            for label in labels:
                label.row["_corpus"] = path.stem
            recordings[wav] = labels
    settings = [(label, program_command(program, chosen))
                for label, chosen in settings_to_run((), False, [
                    each.split() for each in NATURAL_SETTINGS])]
    peers = [(PEERS[name][1], peer_command(praat, PEERS[name][0]))
             for name in dict.fromkeys(arguments.peer or PEERS)]
    outcomes, messages = measure(settings + peers, recordings, arguments.jobs, natural_slice)
    for message in sorted(set(messages)):
        print(f"accuracy: {message}", file=sys.stderr)
    labels = [label for label, _ in settings + peers]
    points = sum(len(each) for each in recordings.values())
    print(f"\n### Natural speech ({points} vowels in {len(recordings)} recordings)\n")
    print("Where the signal defines the onset (after a pause or a voiceless sound), "
          "against the first glottal pulse:\n")
    signal = lambda group: group[3] == "pulse"  # noqa: E731
    print(markdown([[label] + natural_figures(outcomes[label], signal) for label in labels],
                   NATURAL_COLUMNS))
    corpora = sorted({group[0] for outcome in outcomes.values() for group in outcome.errors})
    languages = sorted({group[:2] for outcome in outcomes.values() for group in outcome.errors})
    contexts = sorted({group[2:] for outcome in outcomes.values() for group in outcome.errors},
                      key=lambda key: (key[1] != "pulse", key))
    wide = ["group", "n"] + [f"{label} MAE ms / within 10 ms" for label in labels]
    print("\nBy corpus and by language, where the signal defines the onset:\n")
    groups = [(f"{corpus}, all languages", lambda group, c=corpus: signal(group) and
               group[0] == c) for corpus in corpora]
    groups += [(f"{corpus} {language}", lambda group, key=(corpus, language): signal(group) and
                group[:2] == key) for corpus, language in languages]
    print(markdown(natural_wide(outcomes, labels, groups), wide))
    print("\nBy the sound before the vowel (after voiced sounds against the intensity rise):\n")
    groups = [(f"{context} ({'pulse' if truth == 'pulse' else 'rise'})",
               lambda group, key=(context, truth): group[2:] == key) for context, truth in contexts]
    print(markdown(natural_wide(outcomes, labels, groups), wide))


def main(argv):
    arguments, options = parse_command_line(argv)
    if arguments.languages is not None or arguments.natural is not None:
        try:
            if arguments.natural is not None:
                natural_tables(arguments)
            if arguments.languages is not None:
                language_tables(arguments)
        except UsageError as error:
            print(f"accuracy: {error}", file=sys.stderr)
            return 1
        return 0
    try:
        recordings = read_labels(arguments.csv, arguments.only, arguments.truth)
        if arguments.by is not None:
            row = next(iter(recordings.values()))[0].row
            if arguments.by not in row:
                raise UsageError(f"{arguments.csv}: no column {arguments.by} for --by")
        settings = []
        if options or arguments.grid or arguments.setting or not arguments.peer:
            program = find_program(arguments.program)
            settings = [(label, program_command(program, chosen)) for label, chosen in
                        settings_to_run(options, arguments.grid, arguments.setting)]
        if arguments.peer:
            praat = shutil.which(arguments.praat)
            if not praat:
                raise UsageError(f"{arguments.praat}: no such program, for --peer")
            settings += [(PEERS[name][1], peer_command(praat, PEERS[name][0]))
                         for name in dict.fromkeys(arguments.peer)]
    except UsageError as error:
        print(f"accuracy: {error}", file=sys.stderr)
        return 1
    points = sum(len(labels) for labels in recordings.values())
    print(f"accuracy: {points} points in {len(recordings)} recordings, {len(settings)} settings",
          file=sys.stderr)
    outcomes, messages = measure(settings, recordings, arguments.jobs, arguments.by)
    for message in sorted(set(messages)):
        print(f"accuracy: {message}", file=sys.stderr)
    rise = arguments.truth == "rise"
    print(markdown(table_rows(outcomes, arguments.by, rise), RISE_COLUMNS if rise else None))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
