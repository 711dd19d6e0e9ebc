#!/usr/bin/env python3
"""Checks bench/accuracy.py's figures against errors known in advance.

The labels are made at run time: vowelstart is run on the example recording,
and each labelled onset is put at a chosen distance before or after the start
it prints, so that every error, and so every figure of the table, is known
exactly. Two names of the recording (a.wav with four points, b.wav with two)
and a file that is no WAV (broken.wav, two points) sit in a subfolder of the
CSV's folder; the CSV has its columns in another order and extra ones.

The peers (Praat scripts run headless) are checked the same way on a
recording made here, whose true onsets are exact: their onsets must lie near
those, and the evaluator's figures must be those of labels set at known
distances from them. Without praat these tests are skipped, unless CI is set.

Usage: evaluator_test.py SOURCE_DIR VOWELSTART
"""
import csv
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave
from decimal import Decimal
from pathlib import Path

SOURCE = Path(sys.argv[1]).resolve()
PROGRAM = sys.argv[2]
EVALUATOR = SOURCE / "bench" / "accuracy.py"
EXAMPLE = SOURCE / "examples" / "vowels.wav"
POINTS = ["0.29", "0.83", "1.76", "2.70"]

# Each labelled point's error (start minus onset, ms): a.wav's four points,
# then b.wav's first two. Their sizes sorted: 2 4 10 16 30 60.
ERRORS_MS = {"a.wav": [4, -10, 16, -30], "b.wav": [60, -2]}
COLUMNS = ["setting", "n", "MAE ms", "median ms", "p90 ms", "within 10 ms", "within 20 ms",
           "within 50 ms", "bias ms", "failed"]
# Mean 122/6; median between 10 and 16; the 90th percentile halfway from 30
# to 60; 3, 4 and 5 of 6 within 10, 20 and 50 ms (10 counts as within);
# bias 38/6; broken.wav's two points failed.
EXPECTED = ["6", "20.3", "13.0", "45.0", "50%", "67%", "83%", "+6.3", "2"]
EXPECTED_BY_SPEAKER = {
    # a.wav: 4 10 16 30 -> percentile at rank 2.7: 16 + 0.7 * 14.
    "x": ["4", "15.0", "13.0", "25.8", "50%", "75%", "100%", "-5.0", "0"],
    # b.wav: 2 60 -> percentile 2 + 0.9 * 58.
    "y": ["2", "31.0", "31.0", "54.2", "50%", "50%", "50%", "+29.0", "0"],
    "z": ["0", "", "", "", "", "", "", "", "2"],
}


def starts(options):
    """What vowelstart prints for the example's points, as text."""
    result = subprocess.run([PROGRAM, *options, str(EXAMPLE), *POINTS], capture_output=True,
                            text=True, check=True)
    return result.stdout.split()


def write_labels(folder, options=()):
    """The fixture, from the starts printed with `options`; returns the CSV's path."""
    printed = starts(options)
    recordings = Path(folder) / "rec"
    recordings.mkdir()
    for name in ERRORS_MS:
        (recordings / name).symlink_to(EXAMPLE)
    (recordings / "broken.wav").write_text("not a recording\n")
    path = Path(folder) / "labels.csv"
    with open(path, "w", newline="") as file:
        writer = csv.writer(file)
        writer.writerow(["speaker", "onset", "wav", "note", "point"])
        for name, speaker in (("a.wav", "x"), ("b.wav", "y")):
            for index, error in enumerate(ERRORS_MS[name]):
                onset = Decimal(printed[index]) - Decimal(error) / 1000
                writer.writerow([speaker, str(onset), f"rec/{name}", "", POINTS[index]])
        writer.writerow([])
        for point in POINTS[:2]:
            writer.writerow(["z", "0.1", "rec/broken.wav", "no WAV", point])
    return path


def evaluate(*arguments, cwd=None):
    """Runs the evaluator (in `cwd`, if given); returns the finished process."""
    return subprocess.run([sys.executable, str(EVALUATOR), "--program", PROGRAM, *arguments],
                          capture_output=True, text=True, check=False, cwd=cwd)


def table(output):
    """The rows of the Markdown table printed, as lists of cells, after checking its header."""
    lines = output.strip().split("\n")
    header = [cell.strip() for cell in lines[0].strip("|").split("|")]
    if header != COLUMNS:
        raise AssertionError(f"header {header}")
    return [[cell.strip() for cell in line.strip("|").split("|")] for line in lines[2:]]


class Figures(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def test_figures_are_those_of_the_known_errors(self):
        labels = write_labels(self.folder.name)
        result = evaluate(str(labels))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(table(result.stdout), [["defaults"] + EXPECTED])
        self.assertIn("broken.wav", result.stderr)

    def test_options_after_the_separator_reach_every_run(self):
        self.assertNotEqual(starts(["-l", "512"]), starts([]), "the fixture needs a setting "
                            "that moves a start")
        labels = write_labels(self.folder.name, ["-l", "512"])
        result = evaluate(str(labels), "--", "-l", "512")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(table(result.stdout), [["-l 512"] + EXPECTED])

    def test_rows_per_group_and_a_filter(self):
        labels = write_labels(self.folder.name)
        result = evaluate("--by", "speaker", str(labels))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(table(result.stdout), [["defaults"] + EXPECTED] + [
            [f"defaults, speaker {group}"] + cells for group, cells in EXPECTED_BY_SPEAKER.items()])
        result = evaluate("--only", "speaker=y,z", str(labels))
        self.assertEqual(table(result.stdout),
                         [["defaults", "2"] + EXPECTED_BY_SPEAKER["y"][1:-1] + ["2"]])

    def test_grid_puts_the_best_first_and_marks_the_defaults(self):
        labels = write_labels(self.folder.name)
        result = evaluate("--grid", "-j", "2", "--only", "speaker=x", str(labels))
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = table(result.stdout)
        self.assertEqual(len(rows), 4 * 6)
        self.assertEqual(len({row[0] for row in rows}), len(rows))
        errors = [float(row[2]) for row in rows]
        self.assertEqual(errors, sorted(errors))
        defaults = [row for row in rows if row[0] == "-l 4096 -t 0.8 (default)"]
        self.assertEqual([row[1:] for row in defaults], [EXPECTED_BY_SPEAKER["x"]])
        self.assertIn("24/24 settings measured", result.stderr)

    def test_grid_puts_a_setting_with_failed_runs_last(self):
        # A stand-in program: exact with -l 512 but failing on b.wav there,
        # 5 ms late with every other setting.
        fake = Path(self.folder.name) / "fake-vowelstart"
        fake.write_text(f"""#!{sys.executable}
import sys
arguments = sys.argv[1:]
wav_at = next(i for i, a in enumerate(arguments) if a.endswith(".wav"))
exact = arguments[arguments.index("-l") + 1] == "512"
if exact and arguments[wav_at].endswith("b.wav"):
    print("-1", end="")
    sys.exit(1)
for point in arguments[wav_at + 1:]:
    print("%f" % (float(point) - 0.1 + (0 if exact else 0.005)))
""")
        fake.chmod(0o755)
        labels = Path(self.folder.name) / "labels.csv"
        labels.write_text("wav,point,onset\na.wav,1.0,0.9\nb.wav,2.0,1.9\n")
        result = subprocess.run([sys.executable, str(EVALUATOR), "--program", str(fake), "--grid",
                                 str(labels)], capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = table(result.stdout)
        self.assertEqual([row[0].startswith("-l 512 ") for row in rows], [False] * 18 + [True] * 6)
        self.assertEqual({(row[1], row[2], row[-1]) for row in rows[:18]}, {("2", "5.0", "0")})
        self.assertEqual({(row[1], row[2], row[-1]) for row in rows[18:]}, {("1", "0.0", "1")})

    def test_the_signals_rise_as_truth_where_it_defines_the_onset(self):
        # a.wav's points, each truth (label + rise) at its known error from the
        # start printed; the nasal's onset is the signal's nowhere, the 12 ms
        # rise lies too far from its label to confirm it, and of a language's
        # rows only those its check confirmed count.
        printed = starts([])
        cases = [("pause", "2.0", ""), ("voiceless stop", "-3.0", ""), ("nasal", "0.0", ""),
                 ("voiceless fricative", "12.0", "")]
        path = Path(self.folder.name) / "labels.csv"
        for name, confirmed in (("english", ("", "", "", "")), ("language", ("yes", "yes", "",
                                                                            "no"))):
            with self.subTest(corpus=name):
                header = ["wav", "point", "onset", "context", "rise_ms"] + \
                    (["confirmed"] if name == "language" else [])
                lines = [",".join(header)]
                for index, ((context, rise, _), error) in enumerate(zip(cases, ERRORS_MS["a.wav"])):
                    truth = Decimal(printed[index]) - Decimal(error) / 1000
                    onset = truth - Decimal(rise) / 1000
                    cells = [str(EXAMPLE), POINTS[index], str(onset), context, rise]
                    lines.append(",".join(cells + ([confirmed[index]] if name == "language"
                                                   else [])))
                path.write_text("\n".join(lines) + "\n")
                result = evaluate("--truth", "rise", str(path))
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = [[cell.strip() for cell in line.strip("|").split("|")]
                        for line in result.stdout.strip().split("\n")]
                self.assertEqual(rows[0], ["setting", "n", "MAE ms", "median ms", "p90 ms",
                                           "within 5 ms", "within 10 ms", "within 20 ms",
                                           "bias ms", "label offset ms", "failed"])
                # Errors 4 and -10 ms; labels 2 ms before and 3 ms after the rise.
                self.assertEqual(rows[2:], [["defaults", "2", "7.0", "7.0", "9.4", "50%", "100%",
                                             "100%", "-3.0", "+0.5", "0"]])

    def test_an_unusable_csv_is_refused(self):
        path = Path(self.folder.name) / "labels.csv"
        path.write_text("wav,point\nrec/a.wav,0.29\n")
        result = evaluate(str(path))
        self.assertEqual((result.returncode, result.stdout), (1, ""))
        self.assertIn("no column onset", result.stderr)
        path.write_text("wav,point,onset\nrec/a.wav,0.29,0.1\nrec/a.wav,0;83,0.6\n")
        result = evaluate(str(path))
        self.assertEqual((result.returncode, result.stdout), (1, ""))
        self.assertIn("labels.csv:3: point '0;83'", result.stderr)


# Two vowels of the peers' recording (a harmonic tone at 120 Hz, then one at
# 200 Hz, each 0.3 s between stretches of silence): true onsets and points.
PEER_ONSETS = [Decimal("0.3"), Decimal("0.9")]
PEER_POINTS = ["0.45", "1.05"]
PEERS = {"praat-pitch": "Praat pitch walk-back",
         "praat-intensity": "Praat intensity walk-back, 10 dB",
         "praat-pitch10db": "Praat pitch walk-back, at most 10 dB below"}


def write_vowels(path):
    """The peers' recording: silence, a vowel, silence, a vowel, silence."""
    rate = 44100

    def vowel(pitch_hz):
        return [6000 * sum(math.sin(2 * math.pi * pitch_hz * k * i / rate) / k for k in range(1, 8))
                for i in range(int(0.3 * rate))]

    silence = [0.0] * int(0.3 * rate)
    samples = silence + vowel(120) + silence + vowel(200) + silence[:int(0.2 * rate)]
    with wave.open(str(path), "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(rate)
        file.writeframes(b"".join(struct.pack("<h", round(value)) for value in samples))


@unittest.skipUnless(shutil.which("praat") or os.environ.get("CI"), "no praat")
class Peers(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.wav = Path(self.folder.name) / "vowels.wav"
        write_vowels(self.wav)

    def peer_onsets(self, method):
        result = subprocess.run(["praat", "--no-pref-files", "--run",
                                 str(SOURCE / "bench" / "peer_walkback.praat"), method,
                                 str(self.wav), " ".join(PEER_POINTS)],
                                capture_output=True, text=True, check=True)
        return [Decimal(line) for line in result.stdout.split()]

    def test_each_peer_finds_the_onsets_and_is_scored_on_its_own_row(self):
        # Each peer's labels lie 4 ms before and 12 ms after what it prints.
        for name, label in PEERS.items():
            with self.subTest(peer=name):
                onsets = self.peer_onsets(name.removeprefix("praat-"))
                self.assertEqual(len(onsets), 2)
                for found, true in zip(onsets, PEER_ONSETS):
                    self.assertLessEqual(abs(found - true), Decimal("0.010"), name)
                labels = Path(self.folder.name) / f"{name}.csv"
                labels.write_text("wav,point,onset\n" + "".join(
                    f"vowels.wav,{point},{onset - error}\n" for point, onset, error in
                    zip(PEER_POINTS, onsets, (Decimal("0.004"), Decimal("-0.012")))))
                result = evaluate("--peer", name, str(labels))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(table(result.stdout), [
                    [label, "2", "8.0", "8.0", "11.2", "50%", "100%", "100%", "-4.0", "0"]])

    def test_peers_and_settings_share_one_table(self):
        labels = Path(self.folder.name) / "labels.csv"
        labels.write_text("wav,point,onset\n" + "".join(
            f"vowels.wav,{point},{onset}\n" for point, onset in zip(PEER_POINTS, PEER_ONSETS)))
        # A relative CSV path: Praat, which reads paths from its script's
        # folder, must still find the recording.
        result = evaluate("--setting", "-l 512", "--setting", "", "--peer", "praat-pitch",
                          "--peer", "praat-intensity", labels.name, cwd=self.folder.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = table(result.stdout)
        self.assertEqual({row[-1] for row in rows}, {"0"}, result.stderr)
        self.assertEqual(sorted(row[0] for row in rows),
                         sorted(["-l 512", "defaults", PEERS["praat-pitch"],
                                 PEERS["praat-intensity"]]))
        errors = [float(row[2]) for row in rows]
        self.assertEqual(errors, sorted(errors))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
