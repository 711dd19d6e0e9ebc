#!/usr/bin/env python3
"""Times vowelstart-corpus against the ways a corpus is measured without it.

Makes two corpora with TextGrids from espeak-ng speech (the synthesiser and
phoneme events of bench/corpus/): 200 recordings of 3 s with 8 vowels each,
and one 30-minute recording with 2,000 vowels. Then runs, interleaved round
by round so that a drift of the machine's speed touches every way alike:

  corpus -j 1 / -j 2     vowelstart-corpus on the folder, the table to a file
  vowelstart alone       vowelstart once per recording with its 8 points
  README loop            the README's loop with our tools, writing its table
  README loop, xargs -P 2  the same, two recordings at a time
  README loop, SPTK      the README's loop with SPTK's frame, window and mfcc

and, on the 30-minute recording, vowelstart (its chain) against
vowelstart-corpus -j 1 and -j 2. It prints the median wall time of each way,
its ratio to the others, and its peak resident memory (the largest process
of the run, from /usr/bin/time). Every way's onsets are checked to be the
same text (SPTK's may differ: its mfcc writes another last coefficient).

The floor printed beside is what the frames and the search cost at least:
the corpus's frames times one frame's analysis in this process (reading,
window and MFCC) plus its points times one search, divided among the 2
cores; both costs are timed here with vowelstart-corpus -j 1 on the long
recording, with no vowel marked and with its 2,000.

Usage: corpus-speed.py [--bin DIR] [--runs N] [--sptk-runs N] [--work DIR]
  --bin   our built programs and tools (default build/release/bin, then
          build/ci/bin)
  --runs  rounds (default 5); the SPTK loop runs in the first --sptk-runs
          rounds only (default 3), as it takes a minute
  --work  where the corpora go (default: a temporary folder, removed)

Needs g++, libespeak-ng-dev, espeak-ng, sox and Debian's sptk (for the SPTK
loop; it is left out without it) and GNU time (/usr/bin/time).
"""

import argparse
import csv
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import wave
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench" / "corpus"))
import make_corpus  # noqa: E402  (the synthesiser's events and the resampling)

SPTK_DIR = Path("/usr/libexec/sptk/bin")
WAV_RATE = 44100
SYNTH_RATE = 22050  # espeak-ng's, in every voice below
SHORT_SECONDS = 3.0
SHORT_COUNT = 200
POINTS_PER_RECORDING = 8
LONG_MINUTES = 30
LONG_POINTS = 2000

# Phrases with many vowels; each recording says a few of them in a row.
PHRASES = ("a big cat sat on the mat", "my mother made lemon jam", "five fat fish swam",
           "nine nimble men knew", "rob will lend you my van", "she sells sea shells",
           "lily rolled the yellow wool", "the dog took a good bite", "six kids sipped tea",
           "pick up the red kit", "we were away a year ago", "an old owl ate oats",
           "tom took two tiny toys", "a happy hen had eggs", "go and open every door")
VOICES = ("en-us", "en-us+f3", "en-us+m3", "en")


def die(message):
    raise SystemExit(f"corpus-speed: {message}")


def speak(program, voice, text, folder):
    """The text at 44.1 kHz, 16-bit, as a list of phonemes (start, end in
    seconds, is it a vowel) and the WAV file's frames."""
    audio, events = make_corpus.speak_espeak(program, voice, "165", SYNTH_RATE, text, folder)
    raw = Path(folder) / "speech.raw"
    raw.write_bytes(audio)
    wav = Path(folder) / "speech.wav"
    make_corpus.resample(raw, SYNTH_RATE, wav, guard=True)
    with wave.open(str(wav), "rb") as file:
        frames = file.readframes(file.getnframes())
    samples = len(audio) // 2
    phones = []
    for (start, name), following in zip(events, events[1:] + [(samples, "")]):
        if following[0] > start:
            phones.append((start / SYNTH_RATE, following[0] / SYNTH_RATE,
                           make_corpus.is_vowel(name)))
    return phones, frames


def write_wav(path, frames):
    with wave.open(str(path), "wb") as audio:
        audio.setnchannels(1)
        audio.setsampwidth(2)
        audio.setframerate(WAV_RATE)
        audio.writeframes(frames)


def write_textgrid(path, seconds, intervals):
    """A long-form TextGrid with one phones tier tiling 0..seconds."""
    tiled, now = [], 0.0
    for start, end, label in intervals:
        if start > now:
            tiled.append((now, start, ""))
        tiled.append((start, end, label))
        now = end
    if now < seconds:
        tiled.append((now, seconds, ""))
    lines = ['File type = "ooTextFile"', 'Object class = "TextGrid"', "", "xmin = 0",
             f"xmax = {seconds!r}", "tiers? <exists>", "size = 1", "item []:", "    item [1]:",
             '        class = "IntervalTier"', '        name = "phones"', "        xmin = 0",
             f"        xmax = {seconds!r}", f"        intervals: size = {len(tiled)}"]
    for number, (start, end, label) in enumerate(tiled, 1):
        lines += [f"        intervals [{number}]:", f"            xmin = {start!r}",
                  f"            xmax = {end!r}", f'            text = "{label}"']
    Path(path).write_text("\n".join(lines) + "\n")


def make_short_corpus(program, folder, scratch):
    """200 recordings of 3 s, each with its 8 vowels marked; returns
    [(wav, [points])] and the pieces the long recording is made of."""
    folder.mkdir(parents=True)
    recordings, pieces = [], []
    bytes_wanted = int(SHORT_SECONDS * WAV_RATE) * 2
    for index in range(SHORT_COUNT):
        text = " ".join(PHRASES[(index + k) % len(PHRASES)] for k in range(3))
        phones, frames = speak(program, VOICES[index % len(VOICES)], text, scratch)
        frames = (b"\0" * int(0.1 * WAV_RATE) * 2 + frames)[:bytes_wanted]
        frames += b"\0" * (bytes_wanted - len(frames))
        vowels = [(start + 0.1, end + 0.1) for start, end, vowel in phones
                  if vowel and end + 0.1 < SHORT_SECONDS][:POINTS_PER_RECORDING]
        if len(vowels) < POINTS_PER_RECORDING:
            die(f"recording {index} has only {len(vowels)} vowels in {SHORT_SECONDS} s")
        wav = folder / f"r{index:03d}.wav"
        write_wav(wav, frames)
        write_textgrid(wav.with_suffix(".TextGrid"), SHORT_SECONDS,
                       [(start, end, "AH1") for start, end in vowels])
        recordings.append((wav, [f"{(start + end) / 2:.4f}" for start, end in vowels]))
        pieces.append((frames, vowels))
    return recordings, pieces


def make_long_recording(pieces, folder):
    """The 3-s pieces one after another for 30 minutes, 2,000 vowels marked."""
    folder.mkdir(parents=True)
    count = int(LONG_MINUTES * 60 / SHORT_SECONDS)
    vowels = [(k * SHORT_SECONDS + start, k * SHORT_SECONDS + end)
              for k in range(count) for start, end in pieces[k % len(pieces)][1]]
    step = len(vowels) / LONG_POINTS
    chosen = [vowels[int(i * step)] for i in range(LONG_POINTS)]
    wav = folder / "interview.wav"
    write_wav(wav, b"".join(pieces[k % len(pieces)][0] for k in range(count)))
    write_textgrid(wav.with_suffix(".TextGrid"), LONG_MINUTES * 60.0,
                   [(start, end, "AH1") for start, end in chosen])
    return wav, [f"{(start + end) / 2:.4f}" for start, end in chosen]


README_LOOP = r"""
program="$1" list="$2" out="$3"; shift 3
while read -r wav points; do
  read -ra pts <<<"$points"
  if starts=$("$program" "$@" "$wav" "${pts[@]}"); then
    paste <(printf '%s\n' "${pts[@]}") <(echo "$starts") |
      while read -r point start; do printf '%s\t%s\t%s\n' "$wav" "$point" "$start"; done
  else printf '%s\tfailed\n' "$wav"; fi
done <"$list" >"$out"
"""

# One recording of the list per call, for xargs: the loop's body.
README_ONE = r"""
program="$1" wav="$2"; shift 2
read -ra pts <<<"$POINTS"
if starts=$("$program" "$@" "$wav" "${pts[@]}"); then
  paste <(printf '%s\n' "${pts[@]}") <(echo "$starts") |
    while read -r point start; do printf '%s\t%s\t%s\n' "$wav" "$point" "$start"; done
else printf '%s\tfailed\n' "$wav"; fi
"""

ALONE_LOOP = r"""
program="$1" list="$2"; shift 2
while read -r wav points; do
  read -ra pts <<<"$points"
  "$program" "$@" "$wav" "${pts[@]}" >/dev/null || echo "failed: $wav" >&2
done <"$list"
"""

XARGS_LINE = r"""
program="$1" list="$2" out="$3" one="$4"
while read -r wav points; do printf '%s\0%s\0' "$points" "$wav"; done <"$list" |
  xargs -0 -n 2 -P 2 sh -c 'POINTS="$2" exec bash "$0" "$1" "$3"' "$one" "$program" >"$out"
"""


def timed(command, stdout=subprocess.DEVNULL):
    """Wall seconds and peak resident KiB (the largest process) of a command."""
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], stdout=stdout,
                            stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        die(f"{' '.join(map(str, command[:3]))} ... failed ({result.returncode}):\n"
            f"{result.stderr[-2000:]}")
    return wall, int(result.stderr.strip().splitlines()[-1])


def table_onsets(path):
    """The onset column of a vowelstart-corpus table, in row order."""
    with open(path, newline="", encoding="utf-8") as table:
        return [row["onset"] for row in csv.DictReader(table)]


def loop_onsets(path):
    with open(path, encoding="utf-8") as table:
        return [line.rstrip("\n").split("\t")[2] for line in table]


def costs(bin_dir, long_wav, folder):
    """One frame's cost (reading, window and MFCC) and one point's search in
    this process, in microseconds: vowelstart-corpus -j 1 on the long
    recording with one vowel marked, and with its 2,000 (fastest of 3)."""
    folder.mkdir(exist_ok=True)
    bare = folder / long_wav.name
    if not bare.exists():
        os.link(long_wav, bare)
    grid = long_wav.with_suffix(".TextGrid").read_text()
    first = grid.index('"AH1"') + len('"AH1"')
    bare.with_suffix(".TextGrid").write_text(grid[:first] + grid[first:].replace('"AH1"', '"x"'))
    command = [str(bin_dir / "vowelstart-corpus"), "-j", "1", "--no-progress"]
    one_point = min(timed(command + [str(bare)])[0] for _ in range(3))
    with_points = min(timed(command + [str(long_wav)])[0] for _ in range(3))
    frames = -(-LONG_MINUTES * 60 * WAV_RATE // 256)
    return (one_point / frames * 1e6,
            max(with_points - one_point, 0.0) / (LONG_POINTS - 1) * 1e6)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", type=Path)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sptk-runs", type=int, default=3)
    parser.add_argument("--work", type=Path)
    args = parser.parse_args()
    bin_dir = args.bin or next((ROOT / "build" / preset / "bin" for preset in ("release", "ci")
                                if (ROOT / "build" / preset / "bin" / "vowelstart-corpus").exists()),
                               None)
    if bin_dir is None:
        die("no build found: give --bin")
    bin_dir = bin_dir.resolve()
    work = args.work or Path(tempfile.mkdtemp(prefix="corpus-speed-"))
    try:
        run(bin_dir, work, args)
    finally:
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)


def run(bin_dir, work, args):
    scratch = work / "scratch"
    scratch.mkdir(parents=True, exist_ok=True)
    print(f"making the corpora in {work} ...", file=sys.stderr)
    program = make_corpus.compile_events(scratch)
    short, pieces = make_short_corpus(program, work / "short", scratch)
    long_wav, long_points = make_long_recording(pieces, work / "long")
    listing = work / "short.list"
    listing.write_text("".join(f"{wav} {' '.join(points)}\n" for wav, points in short))
    for name, text in (("loop.sh", README_LOOP), ("one.sh", README_ONE), ("alone.sh", ALONE_LOOP),
                       ("xargs.sh", XARGS_LINE)):
        (work / name).write_text(text)
    sptk_tools = None
    if all((SPTK_DIR / tool).exists() for tool in ("frame", "window", "mfcc")):
        sptk_tools = work / "sptk-tools"
        sptk_tools.mkdir(exist_ok=True)
        for tool in ("frame", "window", "mfcc"):
            (sptk_tools / tool).unlink(missing_ok=True)
            (sptk_tools / tool).symlink_to(SPTK_DIR / tool)
        (sptk_tools / "wavdump").unlink(missing_ok=True)
        (sptk_tools / "wavdump").symlink_to(bin_dir / "wavdump")

    corpus = str(bin_dir / "vowelstart-corpus")
    vowelstart = str(bin_dir / "vowelstart")
    table = work / "table.csv"
    loop_table = work / "loop.tsv"
    ways = {
        "corpus -j 1": [corpus, "--no-progress", "-j", "1", "-o", str(table), str(work / "short")],
        "corpus -j 2": [corpus, "--no-progress", "-j", "2", "-o", str(table), str(work / "short")],
        "vowelstart alone": ["bash", str(work / "alone.sh"), vowelstart, str(listing)],
        "README loop": ["bash", str(work / "loop.sh"), vowelstart, str(listing), str(loop_table)],
        "README loop, xargs -P 2": ["bash", str(work / "xargs.sh"), vowelstart, str(listing),
                                    str(loop_table), str(work / "one.sh")],
    }
    if sptk_tools:
        ways["README loop, SPTK"] = ["bash", str(work / "loop.sh"), vowelstart, str(listing),
                                     str(work / "sptk.tsv"), "-d", str(sptk_tools)]
    long_ways = {
        "vowelstart (chain)": [vowelstart, str(long_wav), *long_points],
        "corpus -j 1": [corpus, "--no-progress", "-j", "1", "-o", str(work / "long.csv"),
                        str(long_wav)],
        "corpus -j 2": [corpus, "--no-progress", "-j", "2", "-o", str(work / "long.csv"),
                        str(long_wav)],
    }

    # The same onsets every way (SPTK's aside).
    timed(ways["corpus -j 2"][:])
    corpus_onsets = table_onsets(table)
    timed(ways["README loop"])
    if loop_onsets(loop_table) != corpus_onsets:
        die("the README loop's onsets are not the corpus program's")
    timed(ways["README loop, xargs -P 2"])
    if sorted(loop_onsets(loop_table)) != sorted(corpus_onsets):
        die("the README loop through xargs does not give the corpus program's onsets")
    with open(work / "long-chain.txt", "w") as out:
        timed(long_ways["vowelstart (chain)"], stdout=out)
    timed(long_ways["corpus -j 2"])
    if (work / "long-chain.txt").read_text().split() != table_onsets(work / "long.csv"):
        die("vowelstart's onsets on the long recording are not the corpus program's")

    times = {name: [] for name in ways}
    memory = {name: 0 for name in ways}
    long_times = {name: [] for name in long_ways}
    long_memory = {name: 0 for name in long_ways}
    for round_ in range(args.runs):
        print(f"round {round_ + 1} of {args.runs} ...", file=sys.stderr)
        for name, command in ways.items():
            if name.endswith("SPTK") and round_ >= args.sptk_runs:
                continue
            wall, peak = timed(command)
            times[name].append(wall)
            memory[name] = max(memory[name], peak)
        for name, command in long_ways.items():
            wall, peak = timed(command)
            long_times[name].append(wall)
            long_memory[name] = max(long_memory[name], peak)

    frames_short = SHORT_COUNT * -(-int(SHORT_SECONDS * WAV_RATE) // 256)
    frame_us, point_us = costs(bin_dir, long_wav, work / "bare")
    median = {name: statistics.median(values) for name, values in times.items() if values}
    print(f"\n{SHORT_COUNT} recordings of {SHORT_SECONDS:g} s, {POINTS_PER_RECORDING} points each "
          f"({args.runs} interleaved rounds; medians):\n")
    print("| way | wall s | per recording ms | corpus -j 2 is faster by | peak MiB |")
    print("|---|---:|---:|---:|---:|")
    for name in median:
        print(f"| {name} | {median[name]:.2f} | {median[name] / SHORT_COUNT * 1000:.1f} | "
              f"{median[name] / median['corpus -j 2']:.2f}x | {memory[name] / 1024:.1f} |")
    points_short = SHORT_COUNT * POINTS_PER_RECORDING
    floor = (frames_short * frame_us + points_short * point_us) / 2 / 1e6
    print(f"\n-j 2 against -j 1: {median['corpus -j 1'] / median['corpus -j 2']:.2f}x.")
    print(f"Floor: ({frames_short} frames x {frame_us:.1f} us + {points_short} points x "
          f"{point_us:.0f} us) / 2 cores = {floor:.2f} s (one frame's reading, window and MFCC "
          f"and one point's search, timed in this process; a search too short to tell from "
          f"the noise shows as 0); -j 2 takes {median['corpus -j 2'] / floor:.2f}x the floor.")

    long_median = {name: statistics.median(values) for name, values in long_times.items()}
    frames_long = -(-LONG_MINUTES * 60 * WAV_RATE // 256)
    long_floor = (frames_long * frame_us + LONG_POINTS * point_us) / 2 / 1e6
    print(f"\nOne {LONG_MINUTES}-minute recording, {LONG_POINTS} points:\n")
    print("| way | wall s | vowelstart (chain) is slower by | peak MiB |")
    print("|---|---:|---:|---:|")
    for name in long_ways:
        print(f"| {name} | {long_median[name]:.2f} | "
              f"{long_median['vowelstart (chain)'] / long_median[name]:.2f}x | "
              f"{long_memory[name] / 1024:.1f} |")
    print(f"\nFloor: ({frames_long} frames x {frame_us:.1f} us + {LONG_POINTS} points x "
          f"{point_us:.0f} us) / 2 cores = {long_floor:.2f} s; -j 2 takes "
          f"{long_median['corpus -j 2'] / long_floor:.2f}x the floor.")
    print(f"{frames_long} frames: the frame table is {frames_long * 120 / 2**20:.1f} MiB "
          f"(120 bytes a frame); the recording's samples would be "
          f"{LONG_MINUTES * 60 * WAV_RATE * 4 / 2**20:.0f} MiB as floats.")


if __name__ == "__main__":
    main()
