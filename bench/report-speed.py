#!/usr/bin/env python3
"""Times vowelstart-corpus --report on the same audio at 44.1 and 16 kHz.

Makes, with sox, recordings of 4 s and 60 s from the example sentence
(examples/corpus/anna/sentence1.wav, repeated): each first as 16 kHz FLAC,
then the same sound at 44.1 kHz as a WAV file, so that both rates hold the
same audio. Each has two points a second (a CSV for --points). Then runs
vowelstart-corpus on each with and without --report, round by round (every
run of a round once, in turn, so that a drift of the machine's speed
touches every run alike), and prints the median wall time of each, the cost
of --report against the run without it, and the cost at 16 kHz against the
cost at 44.1 kHz for the same audio: of the whole run with --report, and of
what --report adds to the run without it.

A second program (--vs DIR, say a build from before a change) is timed in
the same rounds, and its medians are printed beside.

Usage: report-speed.py [--bin DIR] [--vs DIR] [--runs N] [--jobs N] [--work DIR]
  --bin   the built vowelstart-corpus (default build/release/bin, then
          build/ci/bin)
  --vs    another build's folder of vowelstart-corpus, timed beside it
  --runs  rounds (default 5)
  --jobs  vowelstart-corpus -j (default: its own, one per processor)
  --work  where the recordings go (default: a temporary folder, removed)

Needs sox with FLAC support.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SENTENCE = ROOT / "examples" / "corpus" / "anna" / "sentence1.wav"
LENGTHS = (4, 60)  # seconds
POINTS_PER_SECOND = 2


def die(message):
    sys.exit(f"report-speed.py: {message}")


def program_in(folder):
    path = Path(folder) / "vowelstart-corpus"
    if not path.is_file():
        die(f"no vowelstart-corpus in {folder}")
    return path


def make_recordings(work):
    """{(seconds, rate): (recording, points CSV)}."""
    if shutil.which("sox") is None:
        die("sox is needed to make the recordings")
    made = {}
    for seconds in LENGTHS:
        flac = work / f"r{seconds}s-16k.flac"
        wav = work / f"r{seconds}s-44k.wav"
        repeats = seconds // 2
        subprocess.run(["sox", str(SENTENCE), "-r", "16000", str(flac), "repeat", str(repeats),
                        "trim", "0", str(seconds)], check=True)
        subprocess.run(["sox", str(flac), "-r", "44100", "-b", "16", str(wav)], check=True)
        for rate, recording in ((44100, wav), (16000, flac)):
            points = work / f"{recording.stem}.csv"
            with open(points, "w", encoding="utf-8") as out:
                out.write("wav,point\n")
                for i in range(seconds * POINTS_PER_SECOND):
                    out.write(f"{recording.name},{(i + 0.5) / POINTS_PER_SECOND:.3f}\n")
            made[(seconds, rate)] = (recording, points)
    return made


def timed(command):
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        die(f"{' '.join(command)} failed: {result.stderr.strip()}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin")
    parser.add_argument("--vs")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--jobs", type=int)
    parser.add_argument("--work")
    args = parser.parse_args()
    if args.bin:
        folder = Path(args.bin)
    else:
        folder = next((ROOT / "build" / name / "bin" for name in ("release", "ci")
                       if (ROOT / "build" / name / "bin" / "vowelstart-corpus").is_file()), None)
        if folder is None:
            die("no built vowelstart-corpus: build it, or give --bin")
    programs = {"this": program_in(folder)}
    if args.vs:
        programs["vs"] = program_in(args.vs)

    scratch = None
    if args.work:
        work = Path(args.work)
        work.mkdir(parents=True, exist_ok=True)
    else:
        scratch = tempfile.mkdtemp(prefix="report-speed-")
        work = Path(scratch)
    try:
        recordings = make_recordings(work)
        runs = []  # (program, seconds, rate, report)
        for name in programs:
            for key in recordings:
                for report in (False, True):
                    runs.append((name, *key, report))
        times = {run: [] for run in runs}
        for _ in range(args.runs):
            for run in runs:
                name, seconds, rate, report = run
                recording, points = recordings[(seconds, rate)]
                command = [str(programs[name]), "--points", str(points), "-o", os.devnull]
                if args.jobs:
                    command += ["-j", str(args.jobs)]
                if report:
                    command += ["--report", str(work / f"{name}-{recording.stem}.html")]
                times[run].append(timed(command))
        median = {run: statistics.median(values) for run, values in times.items()}

        print(f"median wall seconds of {args.runs} runs, {POINTS_PER_SECOND} points a second")
        for name, program in programs.items():
            print(f"\n{name}: {program}")
            print(f"{'audio':>6} {'rate':>6} {'without':>8} {'--report':>9} {'ratio':>6}")
            for seconds in LENGTHS:
                for rate in (44100, 16000):
                    plain = median[(name, seconds, rate, False)]
                    report = median[(name, seconds, rate, True)]
                    print(f"{seconds:>5}s {rate:>6} {plain:>8.3f} {report:>9.3f} "
                          f"{report / plain:>5.2f}x")
            for seconds in LENGTHS:
                slow = median[(name, seconds, 16000, True)]
                fast = median[(name, seconds, 44100, True)]
                added = {rate: median[(name, seconds, rate, True)] -
                         median[(name, seconds, rate, False)] for rate in (16000, 44100)}
                print(f"{seconds} s at 16 kHz against 44.1 kHz: with --report {slow / fast:.2f}x, "
                      f"what --report adds {added[16000]:.3f} s against {added[44100]:.3f} s")
    finally:
        if scratch:
            shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
