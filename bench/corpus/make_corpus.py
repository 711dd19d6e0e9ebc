#!/usr/bin/env python3
"""Makes a labelled corpus of synthetic speech for bench/accuracy.py.

Each recording is a few texts spoken by espeak-ng, one after another with
silence between them: single syllables said on their own, or short phrases
said in one go. The vowel onsets are the synthesiser's own: espeak_events
(espeak_events.cpp beside this script) reports, through libespeak-ng's
synthesis callback, the sample at which each phoneme starts. The audio is
resampled from the synthesiser's 22050 Hz to 44.1 kHz, 16-bit, with sox (an
exact factor of two, with no trimming and no delay), so a sample n becomes
the time n / 22050 s in the WAV file. The point of each vowel is its middle.

OUTDIR gets the WAV files and corpus.csv with the columns wav, point, onset
(seconds) and, for reading the results by group: voice, speed (isolated or
connected, words per minute), vowel and the phoneme before it (espeak-ng's
names), context (the kind of sound before the vowel), length_ms (the vowel's),
short (yes for a vowel under 90 ms) and rise_ms (where the vowel's low-band
energy rises most steeply, relative to the onset; see check_onsets). A vowel
right after another vowel has no onset to speak of and is left out.

Before corpus.csv is written, every onset is checked against the signal
(check_onsets): a wrong truth would make every figure measured on the corpus
wrong. The script stops with status 1 when a check fails.

Needs g++ (or $CXX), libespeak-ng-dev, espeak-ng's data and sox (Debian's
packages g++, libespeak-ng-dev, espeak-ng, sox). The same versions give the
same bytes on every run.

Usage: make_corpus.py [--slice] [--events PROGRAM] OUTDIR
  --slice   a few texts of two recordings only (for tests; seconds to make)
  --events  a built espeak_events; by default the script compiles its own
"""

import argparse
import csv
import itertools
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import wave
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
SYNTH_RATE = 22050
WAV_RATE = 44100
LEAD_SECONDS = 0.2  # silence before the first text of a recording
GAP_SECONDS = {"isolated": 0.3, "connected": 0.4}  # silence after each text
SHORT_SECONDS = 0.09  # a vowel shorter than this is short (the default frame is 93 ms)

VOICES = {"low": "en-us", "high": "en-us+f3"}


@dataclass(frozen=True)
class Recording:
    """One WAV file: texts said one after another, each followed by a gap."""
    name: str
    voice: str  # a key of VOICES
    style: str  # "isolated" (one syllable per text) or "connected" (a phrase)
    rate: int  # words per minute
    texts: tuple
    in_slice: int = 0  # how many of the texts the --slice corpus keeps


# The texts; "ah", "eat", "odd" and "up" start with their vowel.
STOPS_AND_FRICATIVES = ("pa", "bee", "tie", "do", "key", "go", "fee", "vow", "sue", "zoo",
                        "shy", "thaw", "hay")
SONORANTS = ("ma", "no", "knee", "me", "law", "ray", "we", "you", "yes", "lee", "ah", "eat", "odd",
             "up")
PHRASES_SLOW = ("a big cat sat on the mat", "my mother made lemon jam", "five fat fish swam",
                "nine nimble men knew", "rob will lend you my van")
PHRASES_FAST = ("she sells sea shells", "lily rolled the yellow wool", "the dog took a good bite",
                "six kids sipped pepsi", "pick up the red kit", "we were away a year ago")


def recordings():
    """The whole corpus: for each voice, its syllables alone and its phrases at two speeds."""
    found = []
    for voice in VOICES:
        found += [
            Recording(f"{voice}-obstruents", voice, "isolated", 160, STOPS_AND_FRICATIVES,
                      in_slice=4 if voice == "low" else 0),
            Recording(f"{voice}-sonorants", voice, "isolated", 160, SONORANTS),
            Recording(f"{voice}-phrases-160", voice, "connected", 160, PHRASES_SLOW,
                      in_slice=1 if voice == "high" else 0),
            Recording(f"{voice}-phrases-220", voice, "connected", 220, PHRASES_FAST),
        ]
    return found


# espeak-ng's English phoneme names: a vowel's starts with one of these
# letters; the kind of a consonant is told by its first letter.
VOWEL_LETTERS = set("aAeEiIoOuUV03@")
NOT_VOWELS = {"@L"}  # syllabic l
CONTEXTS = {
    "voiceless stop": set("ptk"),
    "voiced stop": set("bdg"),
    "voiceless fricative": set("fTsShx"),
    "voiced fricative": set("vDzZ"),
    "nasal": set("mnN"),
    "approximant": set("lrwj"),
}


def is_vowel(name):
    """Whether an espeak-ng phoneme name is a vowel's."""
    return name[0] in VOWEL_LETTERS and name not in NOT_VOWELS


def context_of(previous):
    """The kind of sound before a vowel, from the name of the phoneme before it."""
    if previous is None or previous.startswith("_"):
        return "pause"
    if previous in ("tS", "dZ"):
        return "affricate"
    for kind, letters in CONTEXTS.items():
        if previous[0] in letters:
            return kind
    return "vowel" if is_vowel(previous) else "other"


@dataclass
class Vowel:
    """One labelled vowel: sample positions are at the synthesiser's rate."""
    start: int
    end: int
    name: str
    previous: str
    context: str
    recording: Recording
    pitch_hz: float
    rise_ms: float = math.nan


def compile_events(folder):
    """Builds espeak_events in `folder`; returns its path."""
    compiler = os.environ.get("CXX") or shutil.which("c++") or "g++"
    program = Path(folder) / "espeak_events"
    subprocess.run([compiler, "-std=c++20", "-O1", "-Wall", "-Wextra", "-Wpedantic", "-o",
                    str(program), str(HERE / "espeak_events.cpp"), "-lespeak-ng"], check=True)
    return program


def synthesise(events_program, voice, rate, text, folder):
    """Speaks `text`; returns (samples as bytes, [(sample, phoneme name)])."""
    raw = Path(folder) / "text.raw"
    result = subprocess.run([str(events_program), VOICES[voice], str(rate), text, str(raw)],
                            capture_output=True, text=True, check=True)
    rate_line, *event_lines, count_line = result.stdout.splitlines()
    if rate_line != f"rate {SYNTH_RATE}":
        raise SystemExit(f"make_corpus: espeak-ng speaks at {rate_line}, not {SYNTH_RATE} Hz")
    audio = raw.read_bytes()
    if count_line != f"samples {len(audio) // 2}":
        raise SystemExit(f"make_corpus: espeak_events wrote {len(audio) // 2} samples, said "
                         f"{count_line}")
    events = [(int(sample), name) for sample, name in (line.split(" ", 1) for line in event_lines)]
    return audio, events


def vowels_of(events, audio, offset, recording):
    """The vowels among one text's events, shifted by `offset` samples.

    A vowel ends where the next phoneme starts, or before the digital silence
    that comes first (the synthesiser does not always mark a pause)."""
    samples = memoryview(audio).cast("h")
    found = []
    for index, (start, name) in enumerate(events):
        previous = events[index - 1][1] if index > 0 else None
        if not is_vowel(name) or context_of(previous) in ("vowel", "other"):
            continue
        end = events[index + 1][0] if index + 1 < len(events) else len(samples)
        while end > start and samples[end - 1] == 0:
            end -= 1
        found.append(Vowel(start + offset, end + offset, name, previous or "_",
                           context_of(previous), recording, pitch_hz(samples, (start + end) // 2)))
    return found


def pitch_hz(samples, middle):
    """The voice's pitch at a sample: the strongest autocorrelation over 30 ms
    at a period of 2.5 to 12.5 ms (80 to 400 Hz)."""
    span = samples[max(middle - SYNTH_RATE * 15 // 1000, 0):middle + SYNTH_RATE * 15 // 1000]
    periods = range(SYNTH_RATE // 400, SYNTH_RATE // 80 + 1)

    def similarity(lag):
        return sum(a * b for a, b in zip(span, span[lag:])) / (len(span) - lag)

    return SYNTH_RATE / max(periods, key=similarity)


def make_recording(events_program, recording, texts, folder):
    """Speaks the texts into one raw 22050 Hz file; returns (its path, its vowels)."""
    audio = bytearray(2 * round(LEAD_SECONDS * SYNTH_RATE))
    gap = bytes(2 * round(GAP_SECONDS[recording.style] * SYNTH_RATE))
    vowels = []
    for text in texts:
        spoken, events = synthesise(events_program, recording.voice, recording.rate, text, folder)
        vowels += vowels_of(events, spoken, len(audio) // 2, recording)
        audio += spoken + gap
    raw = Path(folder) / f"{recording.name}.raw"
    raw.write_bytes(audio)
    return raw, vowels


def resample(raw, wav):
    """22050 Hz raw samples to a 44.1 kHz 16-bit WAV file (no dither, so the same bytes)."""
    subprocess.run(["sox", "-D", "-t", "raw", "-r", str(SYNTH_RATE), "-e", "signed-integer",
                    "-b", "16", "-c", "1", "-L", str(raw), "-r", str(WAV_RATE), "-b", "16",
                    str(wav)], check=True)


def read_wav(path):
    """The samples of a 16-bit mono WAV file."""
    with wave.open(str(path), "rb") as file:
        if (file.getframerate(), file.getsampwidth(), file.getnchannels()) != (WAV_RATE, 2, 1):
            raise SystemExit(f"make_corpus: {path} is not 44.1 kHz 16-bit mono")
        return memoryview(file.readframes(file.getnframes())).cast("h")


class LowBandEnergy:
    """Energy of the signal below about 1 kHz over any span, from prefix sums.

    A moving average over 32 samples (its first null at 1378 Hz) keeps the
    voicing and the first formant and drops most of the noise of bursts,
    aspiration and voiceless fricatives."""

    WIDTH = 32

    def __init__(self, samples):
        sums = list(itertools.accumulate(samples, initial=0))
        low = [(sums[i + self.WIDTH] - sums[i]) / self.WIDTH
               for i in range(len(samples) - self.WIDTH + 1)]
        self.prefix = list(itertools.accumulate((v * v for v in low), initial=0.0))

    def mean(self, first, last):
        """Mean energy over the samples [first, last) (clipped to the file)."""
        first = min(max(first, 0), len(self.prefix) - 2)
        last = min(max(last, first + 1), len(self.prefix) - 1)
        return (self.prefix[last] - self.prefix[first]) / (last - first)


def ms(milliseconds):
    """A span in samples of the WAV file."""
    return round(milliseconds * WAV_RATE / 1000)


# The checks on the truth (check_onsets), in ms and dB.
RISE_SEARCH_MS = (-60, 30)  # where the rise is looked for, around the onset
RISE_WINDOW_MS = 10  # energies compared: the 10 ms before a time and the 10 ms after it
FLOOR_DB = -15  # energies below the vowel's middle by more than this count as this
ABRUPT_CONTEXTS = ("pause", "voiceless stop", "voiceless fricative")
ABRUPT_EACH_MS = 10  # after these, each rise within this of the onset
ABRUPT_STEP_DB = 3  # and at least this steep
# and their median, per file, within this span: the vowels ramp up over their
# first milliseconds, so the steepest rise comes 1 to 3.5 ms after a true onset
ABRUPT_MEDIAN_MS = (-1, 5)


def steepest_rise(energy, onset, middle):
    """Where, around the WAV sample `onset`, the energy of the 10 ms after a
    time exceeds that of the 10 ms before it by the most; returns (ms from
    the onset, dB). Energies are floored FLOOR_DB below the 20 ms around the
    vowel's middle, so that a burst out of a stop's silence is no rise."""
    floor = energy.mean(middle - ms(10), middle + ms(10)) * 10 ** (FLOOR_DB / 10)
    width = ms(RISE_WINDOW_MS)

    def step_db(at):
        after = max(energy.mean(at, at + width), floor)
        before = max(energy.mean(at - width, at), floor)
        return 10 * math.log10(after / before)

    steps = range(onset + ms(RISE_SEARCH_MS[0]), onset + ms(RISE_SEARCH_MS[1]) + 1, ms(0.5))
    best = max(steps, key=step_db)
    return (best - onset) * 1000 / WAV_RATE, step_db(best)


def check_onsets(wav_path, vowels_s, contexts):
    """Checks labelled onsets against a WAV file's signal; returns (rise_ms list, problems).

    `vowels_s` holds each vowel's (onset, point) in seconds. For each onset,
    steepest_rise finds where the vowel's low-band energy rises. After a
    pause, a voiceless stop or a voiceless fricative a vowel starts abruptly,
    so there the rise must be at least ABRUPT_STEP_DB and lie within
    ABRUPT_EACH_MS of the onset, and their median within ABRUPT_MEDIAN_MS:
    onsets off by 5 ms (a wrong offset or resampling ratio) fail here. After voiced
    consonants the synthesiser moves into the vowel while still in the
    consonant (or the consonant is voiced like the vowel), so there the rise
    is measured and reported, not bounded."""
    energy = LowBandEnergy(read_wav(wav_path))
    rises, problems, abrupt = [], [], []
    for (onset_s, point_s), context in zip(vowels_s, contexts):
        rise_ms, rise_db = steepest_rise(energy, round(onset_s * WAV_RATE),
                                         round(point_s * WAV_RATE))
        rises.append(rise_ms)
        if context not in ABRUPT_CONTEXTS:
            continue
        abrupt.append(rise_ms)
        if abs(rise_ms) > ABRUPT_EACH_MS or rise_db < ABRUPT_STEP_DB:
            problems.append(f"{wav_path.name}, vowel at {onset_s:.4f} s after a {context}: the "
                            f"energy rises by {rise_db:.1f} dB {rise_ms:+.1f} ms from the onset")
    if abrupt and not ABRUPT_MEDIAN_MS[0] <= statistics.median(abrupt) <= ABRUPT_MEDIAN_MS[1]:
        problems.append(f"{wav_path.name}: the energy rises {statistics.median(abrupt):+.1f} ms "
                        f"from the onsets after pauses and voiceless sounds (median)")
    return rises, problems


def csv_rows(vowels, wav_names):
    """The corpus.csv rows of the vowels."""
    rows = []
    for vowel in vowels:
        recording = vowel.recording
        rows.append({
            "wav": wav_names[recording.name],
            "point": f"{(vowel.start + vowel.end) / 2 / SYNTH_RATE:.4f}",
            "onset": f"{vowel.start / SYNTH_RATE:.6f}",
            "voice": recording.voice,
            "speed": f"{recording.style} {recording.rate}",
            "vowel": vowel.name,
            "previous": vowel.previous,
            "context": vowel.context,
            "length_ms": f"{(vowel.end - vowel.start) * 1000 / SYNTH_RATE:.1f}",
            "short": "yes" if vowel.end - vowel.start < SHORT_SECONDS * SYNTH_RATE else "no",
            "rise_ms": f"{vowel.rise_ms:.1f}",
        })
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--slice", action="store_true", help="a few texts only, for tests")
    parser.add_argument("--events", type=Path, help="a built espeak_events")
    parser.add_argument("outdir", type=Path)
    args = parser.parse_args()
    args.outdir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        events_program = args.events or compile_events(scratch)
        vowels, wav_names, problems = [], {}, []
        for recording in recordings():
            texts = recording.texts[:recording.in_slice] if args.slice else recording.texts
            if not texts:
                continue
            raw, found = make_recording(events_program, recording, texts, scratch)
            wav = args.outdir / f"{recording.name}.wav"
            resample(raw, wav)
            rises, found_problems = check_onsets(
                wav, [(v.start / SYNTH_RATE, (v.start + v.end) / 2 / SYNTH_RATE) for v in found],
                [v.context for v in found])
            for vowel, rise in zip(found, rises):
                vowel.rise_ms = rise
            vowels += found
            problems += found_problems
            wav_names[recording.name] = wav.name
    for problem in problems:
        print(f"make_corpus: {problem}", file=sys.stderr)
    if problems:
        return 1
    with open(args.outdir / "corpus.csv", "w", newline="", encoding="utf-8") as file:
        rows = csv_rows(vowels, wav_names)
        writer = csv.DictWriter(file, fieldnames=list(rows[0]), lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)
    short = sum(1 for v in vowels if v.end - v.start < SHORT_SECONDS * SYNTH_RATE)
    pitches = []
    for voice, name in VOICES.items():
        found = [vowel.pitch_hz for vowel in vowels if vowel.recording.voice == voice]
        if found:
            pitches.append(f"{voice} ({name}) {statistics.median(found):.0f} Hz")
    print(f"make_corpus: {len(wav_names)} recordings, {len(vowels)} vowels ({short} under 90 ms) "
          f"in {args.outdir}; median pitch {', '.join(pitches)}", file=sys.stderr)
    print("make_corpus: where the energy rises, from the onset (ms), by the sound before the "
          "vowel: count, median, range", file=sys.stderr)
    for context in sorted({vowel.context for vowel in vowels}):
        rises = sorted(vowel.rise_ms for vowel in vowels if vowel.context == context)
        print(f"  {context}: {len(rises)}, {statistics.median(rises):+.1f}, "
              f"{rises[0]:+.1f} to {rises[-1]:+.1f}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
