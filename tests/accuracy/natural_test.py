#!/usr/bin/env python3
"""Checks the natural corpora's truth, their slicing and the stability measure.

- natural_corpus.py: the class of the sound before a klettres vowel read
  from its name (a table of cases across the languages' spellings), which
  sentence stretches count as vowels and in which context, and which truths
  are dropped and why.
- natural_truth.praat on a recording made here whose onsets are known: a
  pause, a noise burst, then a vowel (the burst's pulses must not count),
  and a weak voiced murmur into a loud vowel (the rise must find the join).
- bench/accuracy.py's figures for the natural tables: starts after the point
  and errors over 50 ms counted, groups kept apart.
- bench/stability.py: one step of dither moves no sample further, and on the
  example recording the table counts what moved.

Without praat the Praat tests are skipped, unless CI is set.

Usage: natural_test.py SOURCE_DIR VOWELSTART
"""
import csv
import importlib.util
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave
from pathlib import Path

SOURCE = Path(sys.argv[1]).resolve()
PROGRAM = sys.argv[2]
RATE = 44100


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


CORPUS = load("natural_corpus", SOURCE / "bench" / "corpus" / "natural_corpus.py")
ACCURACY = load("accuracy", SOURCE / "bench" / "accuracy.py")
STABILITY = load("stability", SOURCE / "bench" / "stability.py")


def write_wav(path, samples):
    with wave.open(str(path), "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(RATE)
        file.writeframes(b"".join(struct.pack("<h", max(-32768, min(32767, round(value))))
                                  for value in samples))


def vowel(seconds, amplitude, hertz=120.0):
    """A vowel-like periodic sound: a few harmonics, steady pitch."""
    count = int(seconds * RATE)
    return [amplitude * sum(math.sin(2 * math.pi * hertz * k * n / RATE) / k for k in (1, 2, 3, 4))
            for n in range(count)]


def noise(seconds, amplitude, seed=7):
    """Aperiodic noise from a fixed linear congruential sequence."""
    state, out = seed, []
    for _ in range(int(seconds * RATE)):
        state = (1103515245 * state + 12345) % (1 << 31)
        out.append(amplitude * (state / (1 << 30) - 1))
    return out


class ContextFromName(unittest.TestCase):
    CASES = [
        ("cs", "TA", "voiceless stop"), ("cs", "ŘE", "voiced fricative"), ("cs", "MÁ", "nasal"),
        ("da", "BE", "voiceless stop"), ("da", "AD", "pause"), ("da", "VI", "voiced fricative"),
        ("de", "SEIN", "voiced fricative"), ("de", "SCHIET", "voiceless fricative"),
        ("de", "VOR", "voiceless fricative"), ("de", "ZU", "affricate"), ("de", "FRAU", "rhotic"),
        ("de", "ÖL", "pause"), ("nds", "STUNN", "voiceless stop"), ("nds", "CENT", None),
        ("en", "SKY", "voiceless stop"), ("en", "GEM", None), ("en", "JET", "voiced affricate"),
        ("en", "CH", None), ("en_GB", "THE", "voiced fricative"), ("fr", "PU", "voiceless stop"),
        ("hu", "CSÍK", "affricate"), ("hu", "CÉL", "affricate"), ("hu", "SZÖG",
                                                                 "voiceless fricative"),
        ("hu", "GYÍK", "voiced stop"), ("hu", "ŰR", "pause"), ("nl", "UUR", "pause"),
        ("he", "כן", "voiceless stop"), ("he", "עד", "pause"), ("ar", "ب", "voiced stop"),
        ("ar", "ك", "voiceless stop"), ("nb", "W", None), ("nb", "F", "pause"),
        ("ml", "cchaa", "affricate"), ("ml", "bhaa", "voiced stop"), ("ml", "khaa",
                                                                      "voiceless stop"),
        ("ml", "haa", "h"),
    ]

    def test_the_name_tells_the_sound_before_the_vowel(self):
        for language, text, expected in self.CASES:
            with self.subTest(language=language, text=text):
                self.assertEqual(CORPUS.initial_context(language, text), expected)

    def test_no_held_out_language_is_made(self):
        used = set(CORPUS.KLETTRES_SYLLABLES + CORPUS.KLETTRES_LETTERS)
        self.assertFalse(used & {"es", "it", "pt_BR", "ru", "uk", "lt", "tn"})


def stretch(start, end, pre_db, peak_db=80.0, onset=None, rise=-1.0, flat_top=False):
    onset = start if onset is None else onset
    return {"start": start, "end": end, "centre": (start + end) / 2, "onset": onset,
            "unguarded": onset, "rise": rise, "peak_db": peak_db, "pre_db": pre_db,
            "build_ms": 0.0, "clipped": 0.0, "flat_top": flat_top}


class SentenceVowels(unittest.TestCase):
    def test_one_vowel_long_after_a_gap_with_its_context(self):
        stretches = [
            stretch(0.03, 0.20, 40.0),  # too close to the recording's start
            stretch(0.40, 0.55, 40.0),  # after a pause: 40 dB down
            stretch(0.62, 0.80, 70.0),  # 70 ms gap, noise 10 dB down: voiceless
            stretch(0.83, 1.00, 40.0),  # 30 ms gap: a voiced consonant may join it
            stretch(1.20, 1.60, 40.0),  # 400 ms: more than one vowel
            stretch(1.80, 1.83, 40.0),  # 30 ms: too short for a vowel
        ]
        found = [(found["start"], context) for found, context in
                 CORPUS.sentence_vowels(stretches)]
        self.assertEqual(found, [(0.40, "pause"), (0.62, "voiceless")])


class TruthRows(unittest.TestCase):
    CASES = [
        # stretch, context, truth or None, the reason's start
        (stretch(0.1, 0.3, 40.0, onset=0.095), "voiceless stop", ("pulse", 0.095), None),
        (stretch(0.1, 0.3, 40.0, rise=0.16), "nasal", ("rise", 0.16), None),
        (stretch(0.1, 0.3, 40.0), "nasal", None, "no rise"),
        (stretch(0.1, 0.3, 40.0, onset=-1.0), "pause", None, "no pulse"),
        (stretch(0.1, 0.3, 40.0, flat_top=True), "pause", None, "clipped"),
        (stretch(0.1, 0.3, 40.0), "voiceless", ("pulse", 0.1), None),
    ]

    def test_truth_by_context_and_the_drops(self):
        for each, context, expected, reason in self.CASES:
            with self.subTest(context=context, reason=reason):
                fields, why = CORPUS.truth_row(each, context)
                if expected is None:
                    self.assertIsNone(fields)
                    self.assertTrue(why.startswith(reason), why)
                else:
                    self.assertIsNone(why)
                    self.assertEqual((fields["truth"], float(fields["onset"])), expected)


@unittest.skipUnless(shutil.which("praat") or os.environ.get("CI"), "no praat")
class TruthFromTheSignal(unittest.TestCase):
    def measure(self, samples):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "made.wav"
            write_wav(path, samples)
            return CORPUS.measure("praat", "longest", path)

    def test_pulses_in_a_burst_before_the_vowel_do_not_count(self):
        # 200 ms pause, 40 ms of a loud burst, 300 ms vowel from 0.24 s.
        samples = [0.0] * int(0.2 * RATE) + noise(0.04, 6000) + vowel(0.3, 4000) + \
            [0.0] * int(0.2 * RATE)
        [found] = self.measure(samples)
        self.assertAlmostEqual(found["centre"], 0.39, delta=0.01)
        self.assertGreaterEqual(found["onset"], 0.24 - 0.002)
        self.assertLessEqual(found["onset"], 0.24 + 1 / 120 + 0.002)

    def test_a_flat_top_in_the_vowel_is_clipped_a_single_peak_is_not(self):
        # Each case: where the full-scale samples lie, whether the vowel is clipped.
        cases = [([0.25], False), ([0.25, 0.25 + 1 / RATE, 0.25 + 2 / RATE], True),
                 ([0.05, 0.05 + 1 / RATE, 0.05 + 2 / RATE], False)]
        for times, clipped in cases:
            with self.subTest(times=times), tempfile.TemporaryDirectory() as folder:
                samples = [0.0] * int(0.5 * RATE)
                for time in times:
                    samples[round(time * RATE)] = 32767.0
                path = Path(folder) / "peak.wav"
                write_wav(path, samples)
                [marked] = CORPUS.flat_tops(path, [stretch(0.2, 0.4, 40.0)])
                self.assertEqual(marked["flat_top"], clipped)

    def test_the_rise_finds_a_murmur_turning_into_a_vowel(self):
        # 100 ms of a murmur 20 dB down, then the vowel from 0.3 s, voiced throughout.
        samples = [0.0] * int(0.2 * RATE) + vowel(0.1, 400) + vowel(0.3, 4000) + \
            [0.0] * int(0.2 * RATE)
        [found] = self.measure(samples)
        self.assertLess(found["onset"], 0.21)
        self.assertAlmostEqual(found["rise"], 0.30, delta=0.01)


class NaturalFigures(unittest.TestCase):
    def test_starts_after_the_point_and_over_50_ms_are_counted_by_group(self):
        outcome = ACCURACY.Outcome()
        # (group, error ms, after the point)
        for group, error, after in ((("k", "cs", "pause", "pulse"), 4, False),
                                    (("k", "cs", "pause", "pulse"), -60, False),
                                    (("k", "cs", "pause", "pulse"), 70, True),
                                    (("k", "da", "nasal", "rise"), 30, True)):
            outcome.add(group, error / 1000, 0.0, after)
        outcome.fail(("k", "cs", "pause", "pulse"))
        pulse = ACCURACY.natural_figures(outcome, lambda group: group[3] == "pulse")
        self.assertEqual(pulse, ["3", "44.7", "60.0", "68.0", "33%", "33%", "2 (67%)", "1",
                                 "+4.7", "1"])
        rise = ACCURACY.natural_figures(outcome, lambda group: group[3] == "rise")
        self.assertEqual(rise[0], "1")
        self.assertEqual(rise[7], "1")
        # The wide table: per group, n and each setting's mean error / share within 10 ms.
        wide = ACCURACY.natural_wide({"s": outcome}, ["s"], [
            ("pulse", lambda group: group[3] == "pulse"), ("da", lambda group: group[1] == "da")])
        self.assertEqual(wide, [["pulse", "3", "44.7 / 33%"], ["da", "1", "30.0 / 0%"]])


class Stability(unittest.TestCase):
    def test_dither_moves_each_sample_by_at_most_one_step_and_repeats(self):
        with tempfile.TemporaryDirectory() as folder:
            given, first, second = (Path(folder) / name for name in ("a.wav", "b.wav", "c.wav"))
            write_wav(given, [32767.0, -32768.0] + vowel(0.05, 9000))
            STABILITY.dithered(given, first, 5)
            STABILITY.dithered(given, second, 5)
            self.assertEqual(first.read_bytes(), second.read_bytes())
            with wave.open(str(given)) as a, wave.open(str(first)) as b:
                count = a.getnframes()
                old = struct.unpack(f"<{count}h", a.readframes(count))
                new = struct.unpack(f"<{count}h", b.readframes(count))
            steps = [y - x for x, y in zip(old, new)]
            self.assertLessEqual(max(abs(step) for step in steps), 1)
            self.assertGreater(sum(1 for step in steps if step), count // 4)

    def test_the_table_counts_what_moved(self):
        example = SOURCE / "examples" / "vowels.wav"
        with tempfile.TemporaryDirectory() as folder:
            table = Path(folder) / "table.csv"
            # The same file named as its own source: nothing may move.
            table.write_text("wav,point,source\n" + "".join(
                f"{example},{point},{example}\n" for point in ("0.29", "0.83", "1.76")))
            result = subprocess.run(
                [sys.executable, str(SOURCE / "bench" / "stability.py"), "--program", PROGRAM,
                 "--setting", "", "--variant", "source", "--variant", "dither", "--fail-above",
                 "0", str(table)], capture_output=True, text=True, check=False)
            rows = [[cell.strip() for cell in line.strip("|").split("|")]
                    for line in result.stdout.strip().split("\n")[2:]]
            by_variant = {row[1]: row for row in rows}
            self.assertEqual(by_variant["source"][2:4], ["1", "0 (0%)"])
            self.assertEqual(by_variant["dither"][2], "1")
            moved = by_variant["dither"][3] != "0 (0%)"
            self.assertEqual(result.returncode, 1 if moved else 0, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
