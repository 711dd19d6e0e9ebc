#!/usr/bin/env python3
"""Recordings in the forms corpora hold, made by sox from the example recording.

For each form (rate, container, encoding, channel) of the table below:
- wavdump's samples (resampled to 44.1 kHz where the rate differs) have the
  length `sox IN -r 44100 -D -e signed-integer -b 16` gives and lie within
  2 steps of its samples: the resampler is a real one, aligned (no delay)
  and rounded to 16 bits as sox rounds;
- vowelstart (the chain), vowelstart -r (the refinement reads the recording
  itself) and vowelstart-corpus (in process) give on the recording exactly
  the onsets they give on those samples written out as a 44.1 kHz WAV file;
- where no resampling is needed, the samples are exactly the example's;
- MP3 (made by lame, which sox reads only without the encoder's delay) is
  held to lame's own decoding, resampled by sox: the same length, within 2
  steps.
Then a corpus folder of FLAC files (and a NIST SPHERE file named .WAV, and an
MP3) with their TextGrids, made from the example corpus, in one run of
vowelstart-corpus: the rows it gives on its own samples; and a recording in
a form that is not read, beside its TextGrid: an error row that says what to
convert it with. Then the bad files: each gives onsets or a one-line error
naming it (forms that are not read: with what to convert them with), never a
crash or a hang. With --windows DIR, the Windows build's wavdump.exe gives
the same bytes as the Linux wavdump on every form, and vowelstart.exe the
same onsets (under wine).

Prints how many onsets differ from those on `sox`'s conversion: the
agreement docs/tools.md quotes.

Usage: recordings_test.py LINUX_BIN_DIR EXAMPLE_WAV [--windows WINDOWS_BIN_DIR]
"""
import array
import csv
import io
import os
import struct
import subprocess
import sys
import tempfile
import wave

POINTS = ["0.29", "0.83", "1.76", "2.70"]  # inside the example's vowels
HANG_SECONDS = 60


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=HANG_SECONDS, check=False,
                          **kwargs)


def sox(*args):
    subprocess.run(["sox", *args], check=True, capture_output=True)


def lame(*args):
    subprocess.run(["lame", "--quiet", *args], check=True, capture_output=True)


def chunks(riff):
    """The chunks of a RIFF file after its 12-byte header: (id, body)."""
    found, at = [], 12
    while at + 8 <= len(riff):
        name, size = riff[at:at + 4], struct.unpack("<I", riff[at + 4:at + 8])[0]
        found.append((name, riff[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return found


def riff(parts, form=b"RIFF"):
    body = b"".join(name + struct.pack("<I", len(data)) + data + b"\0" * (len(data) & 1)
                    for name, data in parts)
    return form + struct.pack("<I", 4 + len(body)) + b"WAVE" + body


def with_bext_first(path):
    """A Broadcast WAV as recorders write it: a bext chunk before fmt."""
    with open(path, "rb") as file:
        parts = chunks(file.read())
    bext = b"vowelstart test recorder".ljust(256, b"\0") + b"\0" * 346
    with open(path, "wb") as file:
        file.write(riff([(b"bext", bext)] + parts))


def to_rf64(source, target):
    """An RF64 file (as long takes are written) with the samples of `source`."""
    with open(source, "rb") as file:
        parts = dict(chunks(file.read()))
    data = parts[b"data"]
    ds64 = struct.pack("<QQQI", 36 + 8 + len(parts[b"fmt "]) + 8 + len(data), len(data),
                       len(data) // 2, 0)
    body = (b"ds64" + struct.pack("<I", len(ds64)) + ds64 + b"fmt " +
            struct.pack("<I", len(parts[b"fmt "])) + parts[b"fmt "] + b"data" +
            struct.pack("<I", 0xFFFFFFFF) + data)
    with open(target, "wb") as file:
        file.write(b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + body)


def samples_of(bin_dir, path, channel, windows=False):
    if windows:
        command = ["bash", WINE_RUN, os.path.join(bin_dir, "wavdump.exe"), f"-{channel}", "-f",
                   windows_path(path)]
    else:
        command = [os.path.join(bin_dir, "wavdump"), f"-{channel}", "-f", path]
    done = run(command)
    if done.returncode != 0:
        raise AssertionError(f"wavdump {path}: status {done.returncode}: {done.stderr.decode()}")
    return done.stdout


def floats(raw):
    values = array.array("f")
    values.frombytes(raw)
    return values


def wav_samples(path):
    with wave.open(path) as file:
        values = array.array("h")
        values.frombytes(file.readframes(file.getnframes()))
        return values


def write_wav(path, values):
    """A 44.1 kHz WAV file of `values`: 16-bit where every one is a whole
    number, else 32-bit float (an MP3's samples at 44.1 kHz are the decoder's
    own), so that it holds exactly those samples."""
    if all(v == int(v) for v in values):
        with wave.open(path, "wb") as file:
            file.setnchannels(1)
            file.setsampwidth(2)
            file.setframerate(44100)
            file.writeframes(array.array("h", (int(v) for v in values)).tobytes())
        return
    data = array.array("f", (v / 32768 for v in values)).tobytes()
    fmt = struct.pack("<HHIIHH", 3, 1, 44100, 44100 * 4, 4, 32)
    with open(path, "wb") as file:
        file.write(riff([(b"fmt ", fmt), (b"fact", struct.pack("<I", len(values))),
                         (b"data", data)]))


def onsets(bin_dir, path, options=(), windows=False):
    if windows:
        command = ["bash", WINE_RUN, os.path.join(bin_dir, "vowelstart.exe"), *options,
                   windows_path(path), *POINTS]
    else:
        command = [os.path.join(bin_dir, "vowelstart"), *options, path, *POINTS]
    done = run(command)
    if done.returncode != 0:
        raise AssertionError(f"vowelstart {path}: {done.stderr.decode()}")
    return done.stdout.decode().split()


def corpus_onsets(bin_dir, pairs, folder, channel):
    """vowelstart-corpus's onsets for each path of `pairs`, in order."""
    points_file = os.path.join(folder, "points.csv")
    with open(points_file, "w", encoding="utf-8") as file:
        file.write("wav,point\r\n")
        for path in pairs:
            for point in POINTS:
                file.write(f"{path},{point}\r\n")
    done = run([os.path.join(bin_dir, "vowelstart-corpus"), "-r", "--channel", str(channel),
                "--points", points_file])
    lines = done.stdout.decode().splitlines()
    header = lines[0].split(",")
    rows = [dict(zip(header, line.split(","))) for line in lines[1:]]
    if done.returncode != 0:
        raise AssertionError(f"vowelstart-corpus: {done.stderr.decode()}")
    return {path: [r["onset"] for r in rows if r["wav"] == path] for path in pairs}


def corpus_rows(bin_dir, path, folder):
    """vowelstart-corpus's rows for POINTS in one recording (status 1 or 0)."""
    points_file = os.path.join(folder, "one.csv")
    with open(points_file, "w", encoding="utf-8") as file:
        file.write("wav,point\r\n" + "".join(f"{path},{point}\r\n" for point in POINTS))
    done = run([os.path.join(bin_dir, "vowelstart-corpus"), "--points", points_file])
    if done.returncode not in (0, 1):
        raise AssertionError(f"vowelstart-corpus: status {done.returncode}: {done.stderr!r}")
    return list(csv.DictReader(io.StringIO(done.stdout.decode())))


def windows_path(unix):
    return "Z:" + os.path.abspath(unix).replace("/", "\\")


CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "corpus")
WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                        "wine-run.sh")


# How a form's samples are checked against sox's conversion (see the module's
# docstring): the example's own samples; resampled, within 2 steps; MP3.
SAME, RESAMPLED, MP3 = "same", "resampled", "mp3"


def make_forms(example, folder):
    """(name, path, channel, check) for every form the table holds."""
    forms = []

    def path(name):
        return os.path.join(folder, name)

    sox(example, "-r", "16000", path("16k.wav"))
    forms.append(("16 kHz WAV", path("16k.wav"), 1, RESAMPLED))
    sox(example, "-r", "16000", path("16k.flac"))
    forms.append(("16 kHz FLAC", path("16k.flac"), 1, RESAMPLED))
    # TIMIT's: a NIST SPHERE header inside a file named .WAV.
    sox(example, "-r", "16000", "-t", "sph", path("TIMIT.WAV"))
    forms.append(("16 kHz NIST SPHERE named .WAV", path("TIMIT.WAV"), 1, RESAMPLED))
    # A field recorder's: 48 kHz, 24 bits, two channels, bext before fmt;
    # channel 2 holds the example 0.1 s later, so each channel shows.
    sox(example, path("later.wav"), "pad", "0.1")
    sox("-M", example, path("later.wav"), "-r", "48000", "-b", "24", path("48k-stereo.wav"))
    with_bext_first(path("48k-stereo.wav"))
    forms.append(("48 kHz 24-bit stereo BWF, channel 1", path("48k-stereo.wav"), 1, RESAMPLED))
    forms.append(("48 kHz 24-bit stereo BWF, channel 2", path("48k-stereo.wav"), 2, RESAMPLED))
    sox(example, "-r", "8000", "-e", "u-law", path("8k-ulaw.wav"))
    forms.append(("8 kHz mu-law WAV", path("8k-ulaw.wav"), 1, RESAMPLED))
    sox(example, "-r", "22050", path("22k.aiff"))
    forms.append(("22.05 kHz AIFF", path("22k.aiff"), 1, RESAMPLED))
    to_rf64(example, path("44k.rf64"))
    forms.append(("44.1 kHz RF64", path("44k.rf64"), 1, SAME))
    sox(example, path("44k.flac"))
    forms.append(("44.1 kHz FLAC", path("44k.flac"), 1, SAME))
    # MP3 as lame writes it by default (128 kbit/s at 44.1 kHz, 48 kHz
    # joint stereo), and at 16 kHz with room in the first frame for the tag
    # that holds the encoder's delay and padding (at its 16 kHz default of
    # 24 kbit/s lame leaves the tag out, and no decoder can know them).
    lame(example, path("44k.mp3"))
    forms.append(("44.1 kHz MP3", path("44k.mp3"), 1, MP3))
    sox(example, "-r", "16000", path("16k-for-mp3.wav"))
    lame("-b", "64", path("16k-for-mp3.wav"), path("16k.mp3"))
    forms.append(("16 kHz MP3", path("16k.mp3"), 1, MP3))
    sox("-M", example, path("later.wav"), "-r", "48000", path("48k-stereo-for-mp3.wav"))
    lame(path("48k-stereo-for-mp3.wav"), path("48k-stereo.mp3"))
    forms.append(("48 kHz stereo MP3, channel 1", path("48k-stereo.mp3"), 1, MP3))
    forms.append(("48 kHz stereo MP3, channel 2", path("48k-stereo.mp3"), 2, MP3))
    return forms


def bad_files(example, folder):
    """(name, path, whether it may give onsets[, what its refusal must say]) for
    files no reader should trust."""
    def path(name):
        return os.path.join(folder, name)

    cases = []
    open(path("empty.flac"), "wb").close()
    cases.append(("a zero-length file", path("empty.flac"), False))
    sox(example, "-r", "16000", path("whole.flac"))
    with open(path("whole.flac"), "rb") as file:
        whole = file.read()
    with open(path("cut.flac"), "wb") as file:
        file.write(whole[:len(whole) // 2])
    cases.append(("a FLAC file cut in the middle", path("cut.flac"), True))
    with open(path("header.flac"), "wb") as file:
        file.write(whole[:200])
    cases.append(("a FLAC file of its header only", path("header.flac"), True))
    sox(example, "-r", "16000", path("16k.wav"))
    with open(path("16k.wav"), "rb") as file:
        parts = chunks(file.read())
    fmt = dict(parts)[b"fmt "]
    data = dict(parts)[b"data"]

    def wav(name, fmt_bytes, data_size=None, form=b"RIFF"):
        body = riff([(b"fmt ", fmt_bytes), (b"data", data)], form)
        if data_size is not None:  # a data chunk that claims more than is there
            at = body.index(b"data") + 4
            body = body[:at] + struct.pack("<I", data_size) + body[at + 4:]
        with open(path(name), "wb") as file:
            file.write(body)
        return path(name)

    cases.append(("a header that claims ten times the data",
                  wav("lies.wav", fmt, data_size=10 * len(data)), True))
    cases.append(("zero channels", wav("mute.wav", fmt[:2] + b"\0\0" + fmt[4:]), False))
    for rate in (1, 4_000_000_000):
        cases.append((f"a sample rate of {rate} Hz",
                      wav(f"rate{rate}.wav", fmt[:4] + struct.pack("<I", rate) + fmt[8:]), False))
    # Cut inside the data chunk's size: sox refuses these, and so must we
    # (libsndfile reads them as empty recordings).
    for rate in (44100, 16000):
        sox(example, "-r", str(rate), path(f"whole{rate}.wav"))
        with open(path(f"whole{rate}.wav"), "rb") as file:
            whole = file.read()
        for length in (41, 42, 43):
            cut = path(f"cut{rate}-{length}.wav")
            with open(cut, "wb") as file:
                file.write(whole[:length])
            if run(["sox", cut, "-n"]).returncode == 0:
                raise AssertionError(f"sox reads {cut}")
            cases.append((f"a {rate} Hz WAV file cut at byte {length}", cut, False))
    # One NaN or infinite sample in a float recording, on our own reader's
    # road (44.1 kHz WAV) and through the resampler: refused alike.
    for rate, value in ((44100, float("nan")), (44100, float("inf")), (48000, float("nan")),
                        (16000, float("-inf"))):
        made = path(f"float{rate}.wav")
        sox(example, "-r", str(rate), "-e", "floating-point", "-b", "32", made)
        with open(made, "rb") as file:
            body = bytearray(file.read())
        at = body.index(b"data") + 8 + 4 * (rate // 2)
        body[at:at + 4] = struct.pack("<f", value)
        spoilt = path(f"float{rate}-{value}.wav")
        with open(spoilt, "wb") as file:
            file.write(body)
        cases.append((f"a {rate} Hz float WAV file with one {value} sample", spoilt, False))
    with open(path("shorten.sph"), "wb") as file:
        file.write(b"NIST_1A\n   1024\nsample_coding -s26 pcm,embedded-shorten-v2.00\n"
                   b"sample_rate -i 16000\nchannel_count -i 1\nsample_n_bytes -i 2\n"
                   b"end_head\n".ljust(1024, b" ") + b"\x01\x02" * 500)
    cases.append(("a NIST file compressed with shorten", path("shorten.sph"), False))
    with open(path("noise.ogg"), "wb") as file:
        file.write(b"OggS" + bytes(range(256)) * 8)
    cases.append(("an Ogg file of noise", path("noise.ogg"), False))
    lame(path("16k.wav"), path("whole.mp3"))
    with open(path("whole.mp3"), "rb") as file:
        whole = file.read()
    with open(path("cut.mp3"), "wb") as file:
        file.write(whole[:len(whole) // 2])
    cases.append(("an MP3 file cut in the middle", path("cut.mp3"), True))
    # Frame headers are searched for in whatever the file holds: noise may
    # decode as noise.
    with open(path("noise.mp3"), "wb") as file:
        file.write(bytes(range(256)) * 8)
    cases.append(("an MP3 file of noise", path("noise.mp3"), True))
    for name, start in (("podcast.m4a", b"\0\0\0\x20ftypM4A \0\0\0\0M4A mp42isom"),
                        ("talk.WMA", bytes.fromhex("3026b2758e66cf11a6d900aa0062ce6c"))):
        with open(path(name), "wb") as file:
            file.write(start + bytes(2000))
        cases.append((f"a form that is not read ({name})", path(name), False,
                      "convert it to WAV or FLAC first, for example with ffmpeg"))
    return cases


def unread_in_corpus(bin_dir, corpus, folder):
    """A recording in a form that is not read, beside its TextGrid in a corpus
    folder: its row is an error that says what to convert it with."""
    target = os.path.join(folder, "unread corpus")
    os.makedirs(target)
    with open(os.path.join(target, "podcast.m4a"), "wb") as file:
        file.write(b"\0\0\0\x20ftypM4A " + bytes(2000))
    with open(os.path.join(corpus, "anna", "sentence1.TextGrid"), "rb") as grid, \
            open(os.path.join(target, "podcast.TextGrid"), "wb") as copy:
        copy.write(grid.read())
    done = run([os.path.join(bin_dir, "vowelstart-corpus"), target])
    lines = done.stdout.decode().splitlines()
    if done.returncode != 1 or len(lines) != 2 or \
            not lines[1].startswith(os.path.join(target, "podcast.m4a") + ",") or \
            ",error," not in lines[1] or "convert it to WAV or FLAC first" not in lines[1]:
        raise AssertionError(f"status {done.returncode}, table {lines}")
    return lines[1]


def corpus_folder(bin_dir, corpus, folder):
    """A corpus of FLAC files (and one NIST SPHERE file named .WAV, as TIMIT
    holds them, and one MP3) with their TextGrids, in one run: each row as on
    the same samples written out as 44.1 kHz WAV files."""
    recordings, references = os.path.join(folder, "flac corpus"), os.path.join(folder, "refs")
    made = 0
    for root, folders, names in os.walk(corpus):
        folders.sort()
        for name in sorted(names):
            stem, extension = os.path.splitext(name)
            if extension.lower() != ".wav" or not os.path.exists(os.path.join(root, stem + ".TextGrid")):
                continue
            below = os.path.relpath(root, corpus)
            for target in (recordings, references):
                os.makedirs(os.path.join(target, below), exist_ok=True)
                with open(os.path.join(root, stem + ".TextGrid"), "rb") as grid:
                    data = grid.read()
                with open(os.path.join(target, below, stem + ".TextGrid"), "wb") as copy:
                    copy.write(data)
            nist, mp3 = made == 0, made == 1
            path = os.path.join(recordings, below,
                                stem + (".WAV" if nist else ".mp3" if mp3 else ".flac"))
            sox(os.path.join(root, name), *(["-t", "sph"] if nist else []), "-r", "16000", "-b", "16",
                path + ".wav" if mp3 else path)
            if mp3:
                lame("-b", "64", path + ".wav", path)
                os.remove(path + ".wav")
            write_wav(os.path.join(references, below, stem + ".wav"),
                      floats(samples_of(bin_dir, path, 1)))
            made += 1
    tables = []
    for target in (recordings, references):
        done = run([os.path.join(bin_dir, "vowelstart-corpus"), "-r", "-l", "1024", "-t", "0.6",
                    target])
        if done.returncode != 0:
            raise AssertionError(f"vowelstart-corpus {target}: {done.stderr.decode()}")
        lines = done.stdout.decode().splitlines()
        header = lines[0].split(",")
        tables.append([{k: v for k, v in zip(header, line.split(",")) if k in
                        ("tier", "item", "label", "onset", "status")} for line in lines[1:]])
    if not tables[0] or tables[0] != tables[1]:
        raise AssertionError(f"the FLAC corpus's rows differ from those on its own samples: "
                             f"{tables}")
    return made, len(tables[0])


def main():
    bin_dir, example = sys.argv[1], sys.argv[2]
    windows_bin = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--windows" else None
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        forms = make_forms(example, folder)
        example_samples = floats(samples_of(bin_dir, example, 1))
        for channel in (1, 2):
            chosen = [form for form in forms if form[2] == channel]
            references, differing_from_sox = [], 0
            for name, path, _, check in chosen:
                try:
                    raw = samples_of(bin_dir, path, channel)
                    ours = floats(raw)
                    if windows_bin and samples_of(windows_bin, path, channel, True) != raw:
                        raise AssertionError("wavdump.exe gives other samples than wavdump")
                    sox_reference = os.path.join(folder, f"sox-{len(references)}.wav")
                    # sox reads no MP3 without its MP3 package, and then
                    # without the encoder's delay: lame's own decoder, which
                    # takes it from lame's tag, gives sox the samples.
                    source = path
                    if check == MP3:
                        source = os.path.join(folder, f"lame-{len(references)}.wav")
                        lame("--decode", path, source)
                    sox(source, "-r", "44100", "-D", "-e", "signed-integer", "-b", "16",
                        sox_reference, "remix", str(channel))
                    theirs = wav_samples(sox_reference)
                    # The same length for MP3 too: ours drops the encoder's
                    # delay and padding as lame's decoder does.
                    if len(ours) != len(theirs):
                        raise AssertionError(f"{len(ours)} samples, sox gives {len(theirs)}")
                    if check == RESAMPLED and any(v != int(v) or not -32768 <= v <= 32767
                                                  for v in ours):
                        raise AssertionError("resampled samples not rounded to 16 bits")
                    if check in (RESAMPLED, MP3):
                        # MP3: lame's decoder rounds to 16 bits before sox
                        # resamples and rounds again, ours rounds once (not
                        # at all at 44.1 kHz, where the decoder's own
                        # samples are kept), and the two decoders compute in
                        # floating point each its own way: 2 steps hold as
                        # for the other forms, and only if both are aligned
                        # (a sample's shift is hundreds of steps here).
                        worst = max(abs(a - b) for a, b in zip(ours, theirs))
                        if worst > 2:
                            raise AssertionError(f"samples up to {worst} steps from sox's")
                    elif channel == 1 and ours != example_samples:
                        raise AssertionError("samples differ from the example's own")
                    reference = os.path.join(folder, f"ours-{len(references)}.wav")
                    write_wav(reference, ours)
                    references.append((name, path, reference))
                    for options in ((), ("-r", "-l", "1024", "-t", "0.6")):
                        given = onsets(bin_dir, path, ("--channel", str(channel), *options))
                        expected = onsets(bin_dir, reference, options)
                        if given != expected:
                            raise AssertionError(f"vowelstart {' '.join(options)} gives {given}, "
                                                 f"on its own samples {expected}")
                        if options and windows_bin:
                            on_windows = onsets(windows_bin, path,
                                                ("--channel", str(channel), *options), True)
                            if on_windows != given:
                                raise AssertionError(f"vowelstart.exe gives {on_windows}")
                        if options:
                            differing_from_sox += sum(
                                a != b for a, b in zip(given, onsets(bin_dir, sox_reference,
                                                                     options)))
                    print(f"ok: {name}")
                except (AssertionError, subprocess.SubprocessError) as failure:
                    failures.append(f"{name}: {failure}")
                    print(f"FAILED: {name}: {failure}")
            try:
                given = corpus_onsets(bin_dir, [p for _, p, _ in references], folder, channel)
                expected = corpus_onsets(bin_dir, [r for _, _, r in references], folder, 1)
                for name, path, reference in references:
                    if given[path] != expected[reference] or len(given[path]) != len(POINTS):
                        raise AssertionError(f"{name}: vowelstart-corpus gives {given[path]}, "
                                             f"on its own samples {expected[reference]}")
                print(f"ok: vowelstart-corpus, channel {channel}")
            except (AssertionError, subprocess.SubprocessError) as failure:
                failures.append(str(failure))
                print(f"FAILED: {failure}")
            print(f"channel {channel}: {differing_from_sox} of "
                  f"{len(references) * len(POINTS)} onsets (-r -l 1024 -t 0.6) differ from those "
                  f"on sox's conversion")

        try:
            made, rows = corpus_folder(bin_dir, CORPUS, folder)
            print(f"ok: a corpus of {made} FLAC, NIST and MP3 recordings, {rows} rows, as on their samples")
        except (AssertionError, subprocess.SubprocessError) as failure:
            failures.append(f"corpus folder: {failure}")
            print(f"FAILED: corpus folder: {failure}")

        try:
            print(f"ok: a recording in a form not read, in a corpus: "
                  f"{unread_in_corpus(bin_dir, CORPUS, folder)}")
        except (AssertionError, subprocess.SubprocessError) as failure:
            failures.append(f"a form not read, in a corpus: {failure}")
            print(f"FAILED: a form not read, in a corpus: {failure}")

        for name, path, may_measure, *says in bad_files(example, folder):
            try:
                done = run([os.path.join(bin_dir, "vowelstart"), path, *POINTS])
                lines = done.stderr.decode().splitlines()
                if done.returncode == 0 and may_measure and len(done.stdout.split()) == 4:
                    print(f"ok: {name}: measured")
                    continue
                if done.returncode != 1 or done.stdout != b"-1" or len(lines) != 1 or \
                        path not in lines[0] or (says and says[0] not in lines[0]):
                    raise AssertionError(f"status {done.returncode}, output {done.stdout!r}, "
                                         f"standard error {lines}")
                if not may_measure:  # the corpus program's error rows say the same
                    rows = corpus_rows(bin_dir, path, folder)
                    if not rows or any(row["status"] != "error" or
                                       not lines[0].endswith(row["message"]) for row in rows):
                        raise AssertionError(f"vowelstart-corpus gives {rows}")
                print(f"ok: {name}: {lines[0]}")
            except (AssertionError, subprocess.SubprocessError) as failure:
                failures.append(f"{name}: {failure}")
                print(f"FAILED: {name}: {failure}")

        # An empty recording (sox writes it) gives at every rate and in every
        # form what an empty 44.1 kHz WAV file gives, in both programs.
        def outcome(path):
            done = run([os.path.join(bin_dir, "vowelstart"), path, *POINTS])
            rows = corpus_rows(bin_dir, path, folder)
            return (done.returncode, done.stdout, done.stderr.decode().replace(path, "FILE"),
                    [(r["status"], r["onset"], r["message"].replace(path, "FILE")) for r in rows])
        sox("-n", "-r", "44100", "-b", "16", os.path.join(folder, "empty44k.wav"), "trim", "0", "0")
        expected = outcome(os.path.join(folder, "empty44k.wav"))
        for name, options in (("empty16k.wav", ["-r", "16000"]), ("empty48k.wav", ["-r", "48000"]),
                              ("empty16k.flac", ["-r", "16000"]), ("empty8k.aiff", ["-r", "8000"])):
            try:
                path = os.path.join(folder, name)
                sox("-n", *options, "-b", "16", path, "trim", "0", "0")
                given = outcome(path)
                if given != expected:
                    raise AssertionError(f"gives {given}; an empty 44.1 kHz WAV file {expected}")
                print(f"ok: an empty recording, {name}")
            except (AssertionError, subprocess.SubprocessError) as failure:
                failures.append(f"{name}: {failure}")
                print(f"FAILED: {name}: {failure}")

    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
