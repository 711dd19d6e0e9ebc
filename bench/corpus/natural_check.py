#!/usr/bin/env python3
"""Draws pictures for checking natural_corpus.py's truths by eye.

For each vowel of a corpus CSV (natural_corpus.py's), runs the Praat pitch
walk-back (bench/peer_walkback.praat pitch) from its point, and draws, with
natural_picture.praat, waveform and spectrogram around the truth for:
the WORST vowels where truth and walk-back disagree most, the vowels whose
voicing builds up slowly inside an aspirated or breathy stretch (build_ms
over BUILD_MS, not after a pause: the truth there is ambiguous by tens of
ms), and a random SAMPLE of the rest (a fixed seed). The truth is red, the
walk-back blue, the pitch track's stretch start green, the point black.

OUTDIR gets the PNG files (shrunk to 1000 pixels wide with ImageMagick's
convert when it is there) and index.csv: picture, why, wav, point, truth,
walk-back, their difference in ms, context. Look at them, and list the wrong
truths in natural_drops.csv beside this script with the reason.

Usage: natural_check.py [--worst N] [--sample N] [--seed S] [-j N] CSV OUTDIR
"""

import argparse
import csv
import random
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
PICTURE = HERE / "natural_picture.praat"
WALKBACK = HERE.parent / "peer_walkback.praat"
BUILD_MS = 25
BEFORE, AFTER = 0.15, 0.12  # seconds drawn before and after the truth


def walkbacks(praat, wav, points):
    """The pitch walk-back's onsets for the points of one recording."""
    ran = subprocess.run([praat, "--no-pref-files", "--run", str(WALKBACK), "pitch",
                          str(Path(wav).absolute()), " ".join(points)],
                         capture_output=True, text=True, check=False)
    values = [float(line) for line in ran.stdout.split()]
    if ran.returncode != 0 or len(values) != len(points):
        raise RuntimeError(f"{wav}: peer_walkback.praat failed: {ran.stderr.strip()}")
    return values


def draw(praat, row, folder, why, name):
    """One picture; returns its path."""
    truth, other = float(row["onset"]), float(row["walkback"])
    start = max(0.0, min(truth, other) - BEFORE)
    end = max(truth, other) + AFTER
    png = folder / f"{name}.png"
    title = (f"{row['wav']} {row['context']} ({why}): truth {truth:.3f} walk-back {other:.3f}"
             f" ({1000 * (other - truth):+.0f} ms)")
    subprocess.run([praat, "--no-pref-files", "--run", str(PICTURE),
                    str(Path(row["path"]).absolute()), f"{start:.4f}", f"{end:.4f}",
                    row["onset"], row["walkback"], row.get("stretch", row["onset"]),
                    row["point"], title, str(png.absolute())],
                   capture_output=True, check=True)
    if shutil.which("convert"):
        subprocess.run(["convert", str(png), "-resize", "1000x", str(png)], check=True)
    return png


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--worst", type=int, default=40)
    parser.add_argument("--sample", type=int, default=20)
    parser.add_argument("--seed", type=int, default=34)
    parser.add_argument("-j", "--jobs", type=int, default=2)
    parser.add_argument("--praat", default="praat")
    parser.add_argument("csv", type=Path)
    parser.add_argument("outdir", type=Path)
    arguments = parser.parse_args(argv)
    praat = shutil.which(arguments.praat)
    if not praat:
        print("natural_check: no praat on PATH", file=sys.stderr)
        return 1
    with open(arguments.csv, newline="", encoding="utf-8") as file:
        rows = list(csv.DictReader(file))
    by_wav = {}
    for row in rows:
        row["path"] = str(arguments.csv.parent / row["wav"])
        by_wav.setdefault(row["path"], []).append(row)

    def one(item):
        wav, group = item
        for row, value in zip(group, walkbacks(praat, wav, [row["point"] for row in group])):
            row["walkback"] = f"{value:.6f}"
            row["difference_ms"] = 1000 * (value - float(row["onset"]))

    with ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
        list(pool.map(one, by_wav.items()))
    chosen = {}
    for row in sorted(rows, key=lambda row: -abs(row["difference_ms"]))[:arguments.worst]:
        chosen.setdefault(id(row), (row, "worst"))
    for row in rows:
        slow = row["build_ms"] and float(row["build_ms"]) > BUILD_MS and row["context"] != "pause"
        if slow and row["truth"] == "pulse":
            chosen.setdefault(id(row), (row, "slow build"))
    rest = [row for row in rows if id(row) not in chosen]
    for row in random.Random(arguments.seed).sample(rest, min(arguments.sample, len(rest))):
        chosen[id(row)] = (row, "sample")
    arguments.outdir.mkdir(parents=True, exist_ok=True)
    jobs = [(row, why, f"{index:03d}-{why.replace(' ', '-')}")
            for index, (row, why) in enumerate(chosen.values())]
    with ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
        list(pool.map(lambda job: draw(praat, job[0], arguments.outdir, job[1], job[2]), jobs))
    with open(arguments.outdir / "index.csv", "w", newline="", encoding="utf-8") as file:
        writer = csv.writer(file)
        writer.writerow(["picture", "why", "wav", "point", "truth", "walkback", "difference_ms",
                         "context", "build_ms"])
        for row, why, name in jobs:
            writer.writerow([f"{name}.png", why, row["wav"], row["point"], row["onset"],
                             row["walkback"], f"{row['difference_ms']:+.1f}", row["context"],
                             row["build_ms"]])
    print(f"natural_check: {len(jobs)} pictures in {arguments.outdir}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
