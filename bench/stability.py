#!/usr/bin/env python3
"""Measures whether vowelstart's onsets hold under changes far below hearing.

Reads a CSV with a header and the columns wav and point (seconds; a relative
wav is taken from the CSV's folder) and, optionally, source: the recording
the WAV was made from (e.g. the package's Ogg Vorbis file, decoded to the
same samples within half a step). For every recording and setting it runs
vowelstart, with all of the recording's points, on:

- the WAV as given (16-bit);
- its source, where the column names one ("source");
- the same samples as a 32-bit float WAV ("float", written by sox), which
  the program reads by another road than a 16-bit WAV;
- a copy with one step of dither ("dither"): each sample moves by -1, 0 or
  +1 step (triangular, 1/4, 1/2, 1/4, a fixed seed per file), clipped at
  full scale.

A recording moves when any of its onsets lies more than LIMIT (1 ms) from
the WAV's onset. The table (Markdown, on standard output) has per setting and
variant the recordings compared, the share that moved, and the median and
largest shift of the moved onsets. Failed runs are counted and left out.

With --fail-above PERCENT the exit status is 1 when any share is above it,
so that a test can run this on a table of recordings; otherwise 0 when the
table was printed, 1 on an unusable command line or CSV.

Usage: stability.py [--program PATH] [--setting OPTIONS]... [--variant NAME]...
                    [--fail-above PERCENT] [-j N] [--seed S] [--keep DIR] CSV
Without --setting it measures --recommended; --setting= is the defaults, and
options that start with a dash go after an equals sign: --setting="-l 1024".
"""

import argparse
import array
import csv
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave
import zlib
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILT_PROGRAMS = [ROOT / "build" / preset / "bin" / "vowelstart" for preset in ("release", "ci")]
LIMIT_MS = 1.0
VARIANTS = ("source", "float", "dither")
COLUMNS = ["setting", "variant", "recordings", "moved > 1 ms", "median shift ms",
           "largest shift ms", "failed"]


class UsageError(Exception):
    """A command line or CSV file that cannot be measured."""


def read_table(csv_path):
    """{wav: (source or None, [points])} in the CSV's order."""
    recordings = {}
    try:
        with open(csv_path, newline="", encoding="utf-8-sig") as file:
            reader = csv.DictReader(file)
            missing = {"wav", "point"} - set(reader.fieldnames or ())
            if missing:
                raise UsageError(f"{csv_path}: no column {', '.join(sorted(missing))}")
            for row in reader:
                wav = Path(row["wav"].strip())
                wav = wav if wav.is_absolute() else Path(csv_path).parent / wav
                source = (row.get("source") or "").strip() or None
                entry = recordings.setdefault(wav, (source, []))
                entry[1].append(row["point"].strip())
    except (OSError, UnicodeDecodeError, csv.Error) as error:
        raise UsageError(f"{csv_path}: {error}") from error
    if not recordings:
        raise UsageError(f"{csv_path}: no points")
    return recordings


def dithered(wav, out, seed):
    """A copy of a 16-bit WAV with each sample moved by -1, 0 or +1 step."""
    with wave.open(str(wav), "rb") as reader:
        params = reader.getparams()
        if params.sampwidth != 2:
            raise UsageError(f"{wav}: not 16-bit PCM, cannot dither by one step")
        samples = array.array("h", reader.readframes(params.nframes))
    if sys.byteorder == "big":
        samples.byteswap()
    chance = random.Random(seed)
    for index, value in enumerate(samples):
        step = chance.randint(0, 1) - chance.randint(0, 1)
        samples[index] = max(-32768, min(32767, value + step))
    if sys.byteorder == "big":
        samples.byteswap()
    with wave.open(str(out), "wb") as writer:
        writer.setparams(params)
        writer.writeframes(samples.tobytes())


def float_copy(wav, out):
    """The WAV's samples as a 32-bit float WAV, with sox (exact: no dither)."""
    made = subprocess.run(["sox", "-D", str(wav), "-e", "floating-point", "-b", "32", str(out)],
                          capture_output=True, text=True, check=False)
    if made.returncode != 0:
        raise UsageError(f"{wav}: sox failed: {made.stderr.strip()}")


def onsets(program, options, path, points):
    """vowelstart's onsets for the points (floats), or None when the run failed."""
    ran = subprocess.run([program, *options, str(path), *points], capture_output=True,
                         text=True, check=False)
    lines = ran.stdout.split()
    if ran.returncode != 0 or len(lines) != len(points):
        return None
    return [float(line) for line in lines]


def measure(program, settings, variants, recordings, folder, jobs, seed):
    """{(setting, variant): (shifts of moved recordings' largest moves, compared, failed)}."""
    def one(item):
        index, (wav, (source, points)) = item
        copies = {}
        if "source" in variants and source:
            copies["source"] = Path(source)
        if "float" in variants:
            copies["float"] = folder / f"{index:05d}-float.wav"
            float_copy(wav, copies["float"])
        if "dither" in variants:
            copies["dither"] = folder / f"{index:05d}-dither.wav"
            dithered(wav, copies["dither"], seed + zlib.crc32(wav.name.encode()))
        found = []
        for label, options in settings:
            base = onsets(program, options, wav, points)
            for variant, path in copies.items():
                other = onsets(program, options, path, points)
                if base is None or other is None:
                    found.append((label, variant, None))
                else:
                    found.append((label, variant,
                                  max(abs(a - b) * 1000 for a, b in zip(base, other))))
        return found

    results = {}
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for found in pool.map(one, enumerate(recordings.items())):
            for label, variant, shift in found:
                results.setdefault((label, variant), []).append(shift)
    return results


def table(results):
    """The Markdown rows, and the largest share moved (percent)."""
    rows, worst = [], 0.0
    for (label, variant), shifts in results.items():
        done = [shift for shift in shifts if shift is not None]
        moved = sorted(shift for shift in done if shift > LIMIT_MS + 1e-6)
        share = 100 * len(moved) / len(done) if done else 0.0
        worst = max(worst, share)
        median = moved[len(moved) // 2] if moved else 0.0
        rows.append([label, variant, str(len(done)), f"{len(moved)} ({share:.0f}%)",
                     f"{median:.1f}" if moved else "", f"{moved[-1]:.1f}" if moved else "",
                     str(len(shifts) - len(done))])
    lines = ["| " + " | ".join(COLUMNS) + " |", "|---|---" + "|---:" * (len(COLUMNS) - 2) + "|"]
    return "\n".join(lines + ["| " + " | ".join(row) + " |" for row in rows]), worst


def find_program(given):
    """The vowelstart to run: the one given, the build's, or the one on PATH."""
    for candidate in ([Path(given)] if given else BUILT_PROGRAMS):
        if os.access(candidate, os.X_OK):
            return str(candidate)
    found = None if given else shutil.which("vowelstart")
    if not found:
        raise UsageError(f"{given or 'vowelstart'}: no such program; give --program")
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--program")
    parser.add_argument("--setting", action="append", metavar="OPTIONS")
    parser.add_argument("--variant", action="append", choices=VARIANTS)
    parser.add_argument("--fail-above", type=float, metavar="PERCENT")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--seed", type=int, default=34)
    parser.add_argument("--keep", type=Path, metavar="DIR", help="keep the copies made here")
    parser.add_argument("csv")
    arguments = parser.parse_args(argv)
    try:
        if not shutil.which("sox"):
            raise UsageError("needs sox on PATH")
        program = find_program(arguments.program)
        recordings = read_table(arguments.csv)
        settings = [(each or "defaults", each.split())
                    for each in (arguments.setting or ["--recommended"])]
        variants = tuple(arguments.variant or VARIANTS)
        with tempfile.TemporaryDirectory(prefix="stability-") as scratch:
            folder = arguments.keep or Path(scratch)
            folder.mkdir(parents=True, exist_ok=True)
            results = measure(program, settings, variants, recordings, folder, arguments.jobs,
                              arguments.seed)
    except UsageError as error:
        print(f"stability: {error}", file=sys.stderr)
        return 1
    text, worst = table(results)
    print(text)
    if arguments.fail_above is not None and worst > arguments.fail_above:
        print(f"stability: {worst:.0f}% of recordings moved, above {arguments.fail_above:g}%",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
