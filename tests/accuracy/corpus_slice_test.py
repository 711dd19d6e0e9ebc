#!/usr/bin/env python3
"""Makes the slice of the labelled corpus twice and measures vowelstart on it.

Checks, for each source (espeak-ng, Festival), that bench/corpus/make_corpus.py
--slice gives the same bytes on both runs, labels vowels of both voices after
several kinds of sound, inside WAV files of 44.1 kHz, and that its check of
the truth passes on the onsets as made and fails on onsets moved either way (by 6 ms for espeak-ng; by 15 ms for Festival, whose onsets
lie some ms from the signal and whose check allows for that). A slice of
three languages' corpora (espeak-ng's Spanish and Korean, Festival's Italian)
must give the same bytes twice and mark each onset after a pause or a
voiceless sound by whether the signal confirms it. Then
bench/accuracy.py measures the program on the slice: every labelled point
gets a start.

Usage: corpus_slice_test.py SOURCE_DIR VOWELSTART [ESPEAK_EVENTS]
Without ESPEAK_EVENTS (libespeak-ng not found), sox or festival it exits 77
(skipped), or 1 when CI is set.
"""
import csv
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import wave
from pathlib import Path

SOURCE = Path(sys.argv[1]).resolve()
PROGRAM = sys.argv[2]
EVENTS = sys.argv[3] if len(sys.argv) > 3 else None
MAKER = SOURCE / "bench" / "corpus" / "make_corpus.py"


def load_maker():
    """make_corpus.py as a module, for its check of the onsets."""
    spec = importlib.util.spec_from_file_location("make_corpus", MAKER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def make_slice(source, folder, language=None):
    """Runs make_corpus.py --slice into folder; returns the seconds it took."""
    started = time.monotonic()
    subprocess.run([sys.executable, str(MAKER), "--source", source, "--slice", "--events", EVENTS,
                    *(["--language", language] if language else []), str(folder)], check=True,
                   capture_output=True, text=True)
    return time.monotonic() - started


class EspeakSlice(unittest.TestCase):
    SOURCE = "espeak"
    VOICES = {"low", "high"}
    CONTEXTS = {"pause", "voiceless stop", "voiced stop", "voiceless fricative", "nasal"}
    MOVED = 0.006  # seconds an onset is moved by for the check to fail

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.first = Path(cls.scratch.name) / "first"
        cls.second = Path(cls.scratch.name) / "second"
        seconds = make_slice(cls.SOURCE, cls.first)
        print(f"{cls.SOURCE} corpus slice made in {seconds:.1f} s", file=sys.stderr)
        make_slice(cls.SOURCE, cls.second)
        with open(cls.first / "corpus.csv", newline="") as file:
            cls.rows = list(csv.DictReader(file))

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_two_runs_give_the_same_bytes(self):
        names = sorted(path.name for path in self.first.iterdir())
        self.assertEqual(names, sorted(path.name for path in self.second.iterdir()))
        self.assertIn("corpus.csv", names)
        for name in names:
            self.assertEqual((self.first / name).read_bytes(), (self.second / name).read_bytes(),
                             name)

    def test_labels_cover_both_voices_and_several_contexts(self):
        self.assertEqual({row["voice"] for row in self.rows}, self.VOICES)
        contexts = {row["context"] for row in self.rows}
        self.assertTrue(self.CONTEXTS <= contexts, contexts)
        for row in self.rows:
            onset, point = float(row["onset"]), float(row["point"])
            length = float(row["length_ms"]) / 1000
            self.assertAlmostEqual(point, onset + length / 2, delta=1e-4, msg=row)
            with wave.open(str(self.first / row["wav"]), "rb") as file:
                self.assertEqual((file.getframerate(), file.getsampwidth(), file.getnchannels()),
                                 (44100, 2, 1))
                self.assertLess(point, file.getnframes() / 44100)

    def test_the_check_passes_the_onsets_and_fails_moved_ones(self):
        maker = load_maker()
        for wav in sorted({row["wav"] for row in self.rows}):
            rows = [row for row in self.rows if row["wav"] == wav]
            contexts = [row["context"] for row in rows]
            for shift in (0, -self.MOVED, self.MOVED):
                vowels = [(float(row["onset"]) + shift, float(row["point"])) for row in rows]
                _, unconfirmed, problems = maker.check_onsets(self.first / wav, vowels, contexts,
                                                              self.SOURCE)
                self.assertEqual(bool(problems or unconfirmed), shift != 0,
                                 f"{wav} moved by {shift} s: {problems} {unconfirmed}")

    def test_the_evaluator_measures_every_point(self):
        result = subprocess.run([sys.executable, str(SOURCE / "bench" / "accuracy.py"), "--program",
                                 PROGRAM, "-j", "2", str(self.first / "corpus.csv")],
                                capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.strip().split("\n")
        self.assertEqual(len(lines), 3, result.stdout)
        cells = [cell.strip() for cell in lines[2].strip("|").split("|")]
        self.assertEqual((cells[0], cells[1], cells[-1]), ("defaults", str(len(self.rows)), "0"))
        self.assertGreaterEqual(float(cells[2]), 0)


class FestivalSlice(EspeakSlice):
    SOURCE = "festival"
    VOICES = {"kal", "slt"}
    CONTEXTS = {"voiceless stop", "voiced stop"}

    # Its onsets lie some ms from the signal, and its check allows for that.
    MOVED = 0.015


class LanguageSlices(unittest.TestCase):
    """A slice of a few languages' corpora: espeak-ng's, whose phonemes are
    sorted by their IPA names, and a Festival voice's, by its phone set."""
    LANGUAGES = (("espeak", "es"), ("espeak", "ko"), ("festival", "it"))

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.made = {}
        for source, language in cls.LANGUAGES:
            folders = [Path(cls.scratch.name) / f"{source}-{language}-{run}" for run in (1, 2)]
            for folder in folders:
                make_slice(source, folder, language)
            cls.made[source, language] = folders

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def rows(self, folder):
        with open(folder / "corpus.csv", newline="") as file:
            return list(csv.DictReader(file))

    def test_two_runs_give_the_same_bytes(self):
        for (source, language), (first, second) in self.made.items():
            names = sorted(path.name for path in first.iterdir())
            self.assertEqual(names, sorted(path.name for path in second.iterdir()))
            for name in names:
                self.assertEqual((first / name).read_bytes(), (second / name).read_bytes(),
                                 f"{source} {language} {name}")

    def test_onsets_after_abrupt_sounds_are_marked_by_the_signal(self):
        abrupt = {"pause", "voiceless stop", "voiceless fricative", "affricate"}
        for (source, language), (first, _) in self.made.items():
            rows = self.rows(first)
            self.assertTrue(rows, f"{source} {language}")
            self.assertEqual({row["language"] for row in rows}, {language})
            self.assertIn("yes", {row["confirmed"] for row in rows}, f"{source} {language}")
            for row in rows:
                expected = {"yes", "no"} if row["context"] in abrupt else {""}
                self.assertIn(row["confirmed"], expected, row)
                if row["confirmed"] == "yes":
                    self.assertLessEqual(abs(float(row["rise_ms"])), 10, row)

    def test_ipa_names_are_sorted_into_classes(self):
        maker = load_maker()
        cases = {"a": "vowel", "ˈaː": "vowel", "ɛ̃": "vowel", "ɯ": "vowel", "": "pause",
                 "p": "voiceless stop", "kʰ": "voiceless stop", "t̪": "voiceless stop",
                 "ʔ": "voiceless stop", "ɡʰ": "voiced stop", "ɗ": "voiced stop",
                 "tɕh": "affricate", "tʃ": "affricate", "dʒ": "voiced affricate",
                 "s-": "voiceless fricative", "h": "voiceless fricative",
                 "ɣ": "voiced fricative", "ŋ": "nasal", "ɾ": "approximant", "ɫ": "approximant"}
        for name, kind in cases.items():
            self.assertEqual(maker.ipa_kind(name), kind, name)
        with self.assertRaises(SystemExit):
            maker.ipa_kind("☃")


def main():
    missing = [what for what, there in (("espeak_events (libespeak-ng)", EVENTS),
                                        ("sox", shutil.which("sox")),
                                        ("festival", shutil.which("festival"))) if not there]
    if missing:
        print(f"corpus_slice_test: no {', '.join(missing)}", file=sys.stderr)
        return 1 if os.environ.get("CI") else 77
    program = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
