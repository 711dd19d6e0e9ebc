#!/usr/bin/env python3
"""Times the whole vowelstart program with our feature tools against SPTK 3.9's.

Makes a 4 s, a 30 s and a 10-minute recording by looping examples/vowels.wav,
then runs vowelstart on each, alternating between a tool folder with our four
tools and one with our wavdump beside SPTK's frame, window and mfcc, and
prints the median wall time of each and the ratio SPTK/ours. It also runs both
feature chains directly and checks that their bytes agree everywhere but the
last coefficient of each frame (SPTK writes a value there, ours 0), and runs
our chain alone to show where its time goes: the user and system time of each
tool (medians).

With --memory it also reports the peak resident memory of each tool of both
chains on the 10-minute recording (/usr/bin/time -v).

Example:
    bench/compare-chain.py --bin build/ci/bin --runs 15 --memory
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import wave
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
EXAMPLE = ROOT / "examples" / "vowels.wav"
SPTK_DIR = Path("/usr/libexec/sptk/bin")

# The program's defaults, as it passes them to the chain.
FRAME_LENGTH = 4096
FRAME_PERIOD = 256
MFCC_DIM = 30

# Centres of the vowels of "ah", "ma", "see", "too" in the example (seconds).
VOWEL_CENTRES = [0.29, 0.83, 1.76, 2.70]


def make_looped(example, seconds, path):
    """Writes the example repeated until it lasts `seconds`; returns the time
    points of its vowels."""
    with wave.open(str(example), "rb") as source:
        params = source.getparams()
        frames = source.readframes(params.nframes)
    rate, frame_bytes = params.framerate, params.sampwidth * params.nchannels
    wanted = int(seconds * rate) * frame_bytes
    repeats = -(-wanted // len(frames))
    with wave.open(str(path), "wb") as target:
        target.setparams(params)
        target.writeframes((frames * repeats)[:wanted])
    loop = params.nframes / rate
    return [round(k * loop + centre, 3) for k in range(repeats)
            for centre in VOWEL_CENTRES if k * loop + centre < seconds]


def chain_commands(tool_dir, wav):
    length, dim = str(FRAME_LENGTH), str(MFCC_DIM)
    return [
        [str(tool_dir / "wavdump"), "-1", "-f", str(wav)],
        [str(tool_dir / "frame"), "-l", length, "-p", str(FRAME_PERIOD)],
        [str(tool_dir / "window"), "-l", length, "-n", "1"],
        [str(tool_dir / "mfcc"), "-l", length, "-f", "44", "-m", dim, "-n", dim,
         "-c", "15", "-w", "0"],
    ]


def run_pipeline(commands, output, wrap=lambda i, command: command):
    """Runs the commands joined by pipes, the last one's output to `output`;
    fails if any stage fails. Returns each stage's resource usage."""
    processes = []
    previous = subprocess.DEVNULL
    for i, command in enumerate(commands):
        last = i == len(commands) - 1
        process = subprocess.Popen(wrap(i, command), stdin=previous,
                                   stdout=output if last else subprocess.PIPE)
        if processes:
            processes[-1].stdout.close()
        processes.append(process)
        previous = process.stdout
    usages = []
    for command, process in zip(commands, processes):
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            sys.exit(f"{command[0]} failed with status {process.returncode}")
        usages.append(usage)
    return usages


def chain_features(tool_dir, wav, scratch):
    path = scratch / f"features-{tool_dir.name}"
    with open(path, "wb") as output:
        run_pipeline(chain_commands(tool_dir, wav), output)
    return path.read_bytes()


def compare_features(ours, sptk):
    """Returns None when the bytes agree but for the last coefficient of each
    frame, which ours writes as 0; otherwise what differs."""
    frame_bytes = 4 * MFCC_DIM
    kept = frame_bytes - 4
    if len(ours) != len(sptk):
        return f"sizes differ: ours {len(ours)} bytes, SPTK {len(sptk)}"
    if len(ours) % frame_bytes:
        return f"{len(ours)} bytes is not a whole number of frames"
    for offset in range(0, len(ours), frame_bytes):
        frame = offset // frame_bytes
        if ours[offset:offset + kept] != sptk[offset:offset + kept]:
            return f"frame {frame} differs"
        if ours[offset + kept:offset + frame_bytes] not in (b"\0\0\0\0", b"\0\0\0\x80"):
            return f"frame {frame}: our last coefficient is not 0"
    return None


def time_run(program, tool_dir, wav, points, work):
    start = time.perf_counter()
    result = subprocess.run([str(program), "-d", str(tool_dir), str(wav)] + points,
                            cwd=work, capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"vowelstart -d {tool_dir} failed: {result.stderr.strip()}")
    return elapsed, result.stdout


def stage_times(tool_dir, wav, runs):
    """The median user and system time (ms) of each stage of the chain, run
    `runs` times into /dev/null."""
    samples = []
    with open(os.devnull, "wb") as sink:
        for _ in range(runs):
            samples.append(run_pipeline(chain_commands(tool_dir, wav), sink))
    return [(statistics.median(run[i].ru_utime * 1000 for run in samples),
             statistics.median(run[i].ru_stime * 1000 for run in samples))
            for i in range(len(samples[0]))]


def peak_memory(tool_dir, wav, scratch):
    """Maximum resident set size of each stage, in kB. Measured by
    /usr/bin/time: a child forked from this script would start with the
    script's own peak, which exec does not reset."""
    reports = [scratch / f"time-{tool_dir.name}-{i}" for i in range(4)]
    wrap = lambda i, command: ["/usr/bin/time", "-v", "-o", str(reports[i])] + command
    with open(os.devnull, "wb") as sink:
        run_pipeline(chain_commands(tool_dir, wav), sink, wrap)
    peaks = []
    for report in reports:
        match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", report.read_text())
        peaks.append(int(match.group(1)))
    return peaks


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", type=Path, default=ROOT / "build" / "ci" / "bin",
                        help="release build folder holding vowelstart and our four tools "
                             "(default: build/ci/bin)")
    parser.add_argument("--sptk", type=Path, default=SPTK_DIR,
                        help=f"folder of SPTK 3.9's frame, window, mfcc (default: {SPTK_DIR})")
    parser.add_argument("--runs", type=int, default=10,
                        help="timed runs of each program on 4 s and 30 s (default: 10)")
    parser.add_argument("--long-runs", type=int, default=3,
                        help="timed runs of each program on 10 minutes (default: 3)")
    parser.add_argument("--memory", action="store_true",
                        help="also report each tool's peak memory on the 10-minute recording")
    args = parser.parse_args()

    bin_dir = args.bin.resolve()
    program = bin_dir / "vowelstart"
    for needed in [program] + [bin_dir / t for t in ("wavdump", "frame", "window", "mfcc")] + \
                  [args.sptk / t for t in ("frame", "window", "mfcc")]:
        if not os.access(needed, os.X_OK):
            sys.exit(f"missing: {needed}")

    with tempfile.TemporaryDirectory(prefix="compare-chain-") as temp:
        scratch = Path(temp)
        ours = bin_dir
        sptk = scratch / "sptk"
        sptk.mkdir()
        (sptk / "wavdump").symlink_to(bin_dir / "wavdump")
        for tool in ("frame", "window", "mfcc"):
            (sptk / tool).symlink_to(args.sptk.resolve() / tool)
        work = scratch / "work"
        work.mkdir()

        print(f"program: {program}, alternating ours and SPTK's; "
              f"default settings (-l {FRAME_LENGTH} -p {FRAME_PERIOD} -m {MFCC_DIM}); "
              f"medians of {args.runs} runs ({args.long_runs} on 600 s)")
        all_identical = True
        for seconds in (4, 30, 600):
            runs = args.long_runs if seconds >= 600 else args.runs
            wav = scratch / f"vowels-{seconds}s.wav"
            points = [str(p) for p in make_looped(EXAMPLE, seconds, wav)]

            difference = compare_features(chain_features(ours, wav, scratch),
                                          chain_features(sptk, wav, scratch))
            all_identical &= difference is None
            features = "identical but for the last coefficient" if difference is None \
                else f"DIFFERENT: {difference}"

            time_run(program, ours, wav, points, work)  # warm the caches
            time_run(program, sptk, wav, points, work)
            times = {"ours": [], "sptk": []}
            printed = {}
            for _ in range(runs):
                for name, tool_dir in (("ours", ours), ("sptk", sptk)):
                    elapsed, printed[name] = time_run(program, tool_dir, wav, points, work)
                    times[name].append(elapsed)
            median_ours = statistics.median(times["ours"])
            median_sptk = statistics.median(times["sptk"])
            same_times = "same" if printed["ours"] == printed["sptk"] else "different"
            print(f"{seconds:>3} s, {len(points)} points: ours {median_ours * 1000:8.1f} ms, "
                  f"SPTK {median_sptk * 1000:8.1f} ms, SPTK/ours {median_sptk / median_ours:5.2f}; "
                  f"features {features}; printed start times {same_times}")
            stages = stage_times(ours, wav, max(3, runs))
            print("      our chain alone, user + system ms: " + ", ".join(
                f"{tool} {user:.0f} + {system:.0f}" for tool, (user, system) in
                zip(("wavdump", "frame", "window", "mfcc"), stages)))

            if args.memory and seconds >= 600:
                print("      peak resident memory (kB):")
                for name, tool_dir in (("ours", ours), ("SPTK", sptk)):
                    peaks = peak_memory(tool_dir, wav, scratch)
                    print(f"        {name:<5}" + "  ".join(
                        f"{tool} {kb}" for tool, kb in
                        zip(("wavdump", "frame", "window", "mfcc"), peaks)))

    return 0 if all_identical else 1


if __name__ == "__main__":
    sys.exit(main())
