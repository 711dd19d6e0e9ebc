#!/usr/bin/env python3
"""Makes the example corpus: three recordings, each with a TextGrid beside it.

The TextGrids look as a forced aligner leaves them: a words tier and a phones
tier tiling the file, silence as empty labels. The boundaries are espeak-ng's
own: bench/corpus/espeak_events reports the sample at which each phoneme
starts, and `espeak-ng -x` says which phonemes make up which word and which
vowels are stressed. The audio is made as bench/corpus/make_corpus.py makes
it (same synthesis, same resampling with sox), so a boundary at sample n of
the synthesiser's 22050 Hz is at n / 22050 s in the 44.1 kHz WAV file.

  anna/words1      single words said on their own; tiers "words", "phones";
                   ARPABET labels with stress digits; long text form, ASCII,
                   written by this script
  anna/sentence1   a phrase; the same tiers and labels plus a point tier
                   "probe" with points in three vowels; short text form,
                   saved by Praat
  ben/sentence2    another voice and phrase; tiers "ben - words",
                   "ben - phones" with IPA labels as MFA's english_us_mfa
                   model writes them; long text form saved by Praat, which
                   makes it UTF-16 (big-endian, with a byte-order mark)

Every TextGrid is read back with Praat and compared with what was meant, and
every vowel onset after a pause or a voiceless sound is checked against the
signal (make_corpus.check_onsets); the script stops with status 1 when a
check fails. Standard output gets the vowels of each recording as Markdown
tables (for README.md).

Needs Python 3, g++, libespeak-ng-dev, espeak-ng, sox and praat (Debian's
packages). The same versions give the same bytes on every run.

Usage: make-corpus.py [OUTDIR]   (default: the folder of this script)
"""

import subprocess
import sys
import tempfile
import wave
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
sys.path.insert(0, str(HERE.parent.parent / "bench" / "corpus"))
import make_corpus  # noqa: E402  (the synthesis, resampling and onset checks)

SYNTH_RATE = make_corpus.VOICES["espeak"]["low"][1]  # espeak-ng speaks at 22050 Hz
WAV_RATE = make_corpus.WAV_RATE
RATE_WPM = 160
LEAD_SECONDS = make_corpus.LEAD_SECONDS
GAP_SECONDS = make_corpus.GAP_SECONDS

# espeak-ng's (en-us) phoneme mnemonics: ARPABET (CMUdict's, without the
# stress digit) and IPA as MFA's english_us_mfa phone set writes it. The
# voiceless stops are aspirated in IPA where a stressed vowel follows them in
# the word and no s comes before them (see ipa_labels).
PHONES = {
    # vowels
    "A:": ("AA", "ɑː"), "a": ("AE", "æ"), "a#": ("AH", "ə"), "@": ("AH", "ə"),
    "@2": ("AH", "ə"), "aI": ("AY", "aj"), "aU": ("AW", "aw"), "E": ("EH", "ɛ"),
    "3:": ("ER", "ɝ"), "3": ("ER", "ɚ"), "eI": ("EY", "ej"), "I": ("IH", "ɪ"),
    "I#": ("IH", "ɪ"), "i:": ("IY", "iː"), "oU": ("OW", "ow"), "OI": ("OY", "ɔj"),
    "U": ("UH", "ʊ"), "u:": ("UW", "ʉː"),
    # consonants
    "b": ("B", "b"), "d": ("D", "d"), "g": ("G", "ɡ"), "p": ("P", "p"), "t": ("T", "t"),
    "k": ("K", "k"), "f": ("F", "f"), "v": ("V", "v"), "T": ("TH", "θ"), "D": ("DH", "ð"),
    "s": ("S", "s"), "z": ("Z", "z"), "S": ("SH", "ʃ"), "Z": ("ZH", "ʒ"), "h": ("HH", "h"),
    "tS": ("CH", "tʃ"), "dZ": ("JH", "dʒ"), "m": ("M", "m"), "n": ("N", "n"),
    "N": ("NG", "ŋ"), "r": ("R", "ɹ"), "w": ("W", "w"), "j": ("Y", "j"),
}
ARPABET_VOWELS = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER", "EY", "IH", "IY", "OW", "OY",
                  "UH", "UW"}
VOICELESS_STOPS = {"p", "t", "k"}
STRESS_MARKS = {"'": 1, ",": 2}  # espeak-ng -x marks before a vowel; none: 0


def is_pause(mnemonic):
    return mnemonic.startswith("_")


def is_vowel(mnemonic):
    return PHONES[mnemonic][0] in ARPABET_VOWELS


@dataclass(frozen=True)
class Example:
    """One recording of the corpus."""
    path: str  # relative to OUTDIR, without extension
    voice: str  # a key of make_corpus.VOICES
    style: str  # "isolated" (a word per text) or "connected" (one phrase)
    texts: tuple
    labels: str  # "arpabet" or "ipa"
    tier_prefix: str  # "" or "<speaker> - "
    layout: str  # "long" (this script), "short" (Praat) or "praat-long" (Praat)
    probe_words: tuple = ()  # words whose vowel gets a point on the "probe" tier
    form: str = "wav"  # a key of FORMS: how the recording is stored


# How a recording is stored: its extension and sox's options for it, from
# the synthesiser's samples. The 44.1 kHz WAV file is the programs' own form;
# the others are as corpora hold them, and the programs resample them.
FORMS = {
    "wav": (".wav", None),
    "flac16k": (".flac", ["-r", "16000", "-b", "16"]),
    "wav48k24": (".wav", ["-r", "48000", "-b", "24"]),
}

EXAMPLES = (
    Example("anna/words1", "low", "isolated", ("ah", "pay", "see", "two", "go", "me"),
            "arpabet", "", "long"),
    Example("anna/sentence1", "low", "connected", ("a big cat ate five red figs",), "arpabet",
            "", "short", probe_words=("big", "five", "red")),
    Example("ben/sentence2", "high", "connected", ("my father made two pies",), "ipa", "ben - ",
            "praat-long"),
    Example("carl/sentence3", "low", "connected", ("she had two fat cats",), "arpabet", "",
            "long", form="flac16k"),
    Example("carl/words2", "high", "isolated", ("bee", "tea", "fee", "pay"), "arpabet", "",
            "long", form="wav48k24"),
)


def fail(message):
    raise SystemExit(f"make-corpus: {message}")


@dataclass
class Phone:
    start: int  # samples at SYNTH_RATE, from the start of the recording
    end: int
    mnemonic: str
    stress: int  # 0, 1 or 2 for vowels
    label: str = ""
    word: str = ""


@dataclass
class Word:
    text: str
    phones: list = field(default_factory=list)


def transcribe(voice, text):
    """espeak-ng's own transcription of `text`: per word, [(mnemonic, stress)]
    with the pauses left out."""
    result = subprocess.run(["espeak-ng", "-q", "-x", "-v", make_corpus.VOICES["espeak"][voice][0], "-s",
                             str(RATE_WPM), text], capture_output=True, text=True, check=True)
    names = sorted(list(PHONES) + ["_:", "_!", "_"], key=len, reverse=True)
    words = []
    for chunk in result.stdout.split():
        phones, stress, rest = [], 0, chunk
        while rest:
            if rest[0] in STRESS_MARKS:
                stress, rest = STRESS_MARKS[rest[0]], rest[1:]
                continue
            name = next((n for n in names if rest.startswith(n)), None)
            if name is None:
                fail(f"espeak-ng -x wrote {chunk!r} for {text!r}: {rest!r} is not in the "
                     f"phoneme table")
            rest = rest[len(name):]
            if is_pause(name):
                continue
            phones.append((name, stress if is_vowel(name) else 0))
            if is_vowel(name):
                stress = 0
        words.append(phones)
    return words


def speak(events_program, example, text, offset, folder):
    """Synthesises one text; returns (its samples as bytes, its words with phones
    placed at `offset` + the sample where espeak-ng starts them)."""
    speaker = make_corpus.Recording(name=example.path, source="espeak", voice=example.voice,
                                    style="isolated", speed=str(RATE_WPM), texts=())
    audio, events = make_corpus.synthesise_espeak(events_program, speaker, text, folder)
    samples = memoryview(audio).cast("h")
    for _, name in events:
        if not is_pause(name) and name not in PHONES:
            fail(f"espeak-ng phoneme {name!r} (in {text!r}) is not in the phoneme table")
    phones = []
    for index, (start, name) in enumerate(events):
        if is_pause(name):
            continue
        following = events[index + 1] if index + 1 < len(events) else None
        end = following[0] if following else len(samples)
        if following is None or is_pause(following[1]):
            # The last sound before a pause ends where the digital silence begins.
            while end > start and samples[end - 1] == 0:
                end -= 1
        if end <= start:
            fail(f"espeak-ng phoneme {name!r} in {text!r} at sample {start} has no length")
        phones.append(Phone(start + offset, end + offset, name, 0))

    spellings = text.split()
    transcription = transcribe(example.voice, text)
    if len(transcription) != len(spellings):
        fail(f"espeak-ng -x gives {len(transcription)} words for {text!r}")
    expected = [name for word in transcription for name, _ in word]
    if expected != [phone.mnemonic for phone in phones]:
        fail(f"espeak-ng's events {[p.mnemonic for p in phones]} for {text!r} differ from its "
             f"transcription {expected}")
    words, position = [], 0
    for spelling, word_phones in zip(spellings, transcription):
        word = Word(spelling)
        for _, stress in word_phones:
            phones[position].stress = stress
            phones[position].word = spelling
            word.phones.append(phones[position])
            position += 1
        words.append(word)
    return audio, words


def arpabet_labels(words):
    for word in words:
        for phone in word.phones:
            base = PHONES[phone.mnemonic][0]
            phone.label = f"{base}{phone.stress}" if is_vowel(phone.mnemonic) else base


def ipa_labels(words):
    for word in words:
        for index, phone in enumerate(word.phones):
            phone.label = PHONES[phone.mnemonic][1]
            if phone.mnemonic in VOICELESS_STOPS:
                after = word.phones[index + 1] if index + 1 < len(word.phones) else None
                before = word.phones[index - 1].mnemonic if index > 0 else None
                if after and is_vowel(after.mnemonic) and after.stress and before != "s":
                    phone.label += "ʰ"


def tile(spans, total):
    """[(start, end, label)] in samples, in order and apart, to intervals tiling
    [0, total): the gaps become empty (silence) intervals."""
    intervals, at = [], 0
    for start, end, label in spans:
        if not at <= start < end <= total:
            fail(f"interval {label!r} at samples {start} to {end} overlaps or leaves the file")
        if start > at:
            intervals.append((at, start, ""))
        intervals.append((start, end, label))
        at = end
    if at < total:
        intervals.append((at, total, ""))
    return intervals


@dataclass
class Grid:
    """A TextGrid as meant: times in seconds."""
    xmax: float
    tiers: list  # (name, "IntervalTier", [(xmin, xmax, text)]) or (name, "TextTier", [(time, mark)])


def praat_number(value):
    """A number as Praat writes it: %.15g, widened until it reads back the same."""
    for digits in (15, 16, 17):
        text = f"{value:.{digits}g}"
        if float(text) == value:
            return text
    return text


def praat_string(text):
    return '"' + text.replace('"', '""') + '"'


def long_text(grid):
    """The TextGrid in Praat's long text form, laid out exactly as Praat saves it."""
    n = praat_number
    lines = ['File type = "ooTextFile"', 'Object class = "TextGrid"', "", "xmin = 0 ",
             f"xmax = {n(grid.xmax)} ", "tiers? <exists> ", f"size = {len(grid.tiers)} ",
             "item []: "]
    for number, (name, kind, items) in enumerate(grid.tiers, 1):
        lines += [f"    item [{number}]:", f"        class = {praat_string(kind)} ",
                  f"        name = {praat_string(name)} ", "        xmin = 0 ",
                  f"        xmax = {n(grid.xmax)} "]
        if kind == "IntervalTier":
            lines.append(f"        intervals: size = {len(items)} ")
            for index, (start, end, text) in enumerate(items, 1):
                lines += [f"        intervals [{index}]:", f"            xmin = {n(start)} ",
                          f"            xmax = {n(end)} ",
                          f"            text = {praat_string(text)} "]
        else:
            lines.append(f"        points: size = {len(items)} ")
            for index, (time, mark) in enumerate(items, 1):
                lines += [f"        points [{index}]:", f"            number = {n(time)} ",
                          f"            mark = {praat_string(mark)} "]
    return "\n".join(lines) + "\n"


RESAVE_SCRIPT = """\
form Save a TextGrid again
    sentence Source
    sentence Target
    word Layout long
endform
Read from file: source$
if layout$ = "short"
    Save as short text file: target$
else
    Save as text file: target$
endif
"""

DUMP_SCRIPT = """\
form: "Dump TextGrid"
    infile: "Textgrid file", ""
endform
tg = Read from file: textgrid_file$
tmin = Get start time
tmax = Get end time
ntiers = Get number of tiers
writeInfoLine: "textgrid", tab$, tmin, tab$, tmax, tab$, ntiers
for itier to ntiers
    name$ = Get tier name: itier
    isInterval = Is interval tier: itier
    if isInterval
        n = Get number of intervals: itier
        appendInfoLine: "tier", tab$, itier, tab$, "IntervalTier", tab$, name$, tab$, n
        for i to n
            t1 = Get start time of interval: itier, i
            t2 = Get end time of interval: itier, i
            lab$ = Get label of interval: itier, i
            appendInfoLine: "interval", tab$, itier, tab$, i, tab$, t1, tab$, t2, tab$, lab$
        endfor
    else
        n = Get number of points: itier
        appendInfoLine: "tier", tab$, itier, tab$, "TextTier", tab$, name$, tab$, n
        for i to n
            t = Get time of point: itier, i
            lab$ = Get label of point: itier, i
            appendInfoLine: "point", tab$, itier, tab$, i, tab$, t, tab$, lab$
        endfor
    endif
endfor
removeObject: tg
"""


def praat(script, *arguments):
    """Runs a Praat script headless; returns what it wrote to the Info window."""
    result = subprocess.run(["praat", "--no-pref-files", "--run", str(script), *map(str, arguments)],
                            capture_output=True, check=False)
    if result.returncode != 0:
        fail(f"praat {Path(script).name} {' '.join(map(str, arguments))} failed: "
             f"{result.stderr.decode('utf-8', 'replace').strip()}")
    return result.stdout.decode("utf-8")


def expected_dump(grid):
    """The lines the dump script prints for a grid read as meant."""
    n = praat_number
    lines = [f"textgrid\t0\t{n(grid.xmax)}\t{len(grid.tiers)}"]
    for number, (name, kind, items) in enumerate(grid.tiers, 1):
        lines.append(f"tier\t{number}\t{kind}\t{name}\t{len(items)}")
        for index, item in enumerate(items, 1):
            if kind == "IntervalTier":
                lines.append(f"interval\t{number}\t{index}\t{n(item[0])}\t{n(item[1])}\t{item[2]}")
            else:
                lines.append(f"point\t{number}\t{index}\t{n(item[0])}\t{item[1]}")
    return lines


def check_with_praat(dump_script, path, grid):
    """Fails unless Praat reads the TextGrid at `path` as `grid`: the same
    tiers, intervals, points, times (to the last bit) and labels."""
    got = praat(dump_script, path.resolve()).splitlines()
    want = expected_dump(grid)
    for number, (line, expected) in enumerate(zip(got, want), 1):
        if line != expected:
            fail(f"Praat reads {path} otherwise than meant, dump line {number}: {line!r}, "
                 f"not {expected!r}")
    if len(got) != len(want):
        fail(f"Praat's dump of {path} has {len(got)} lines, not {len(want)}")


def make_recording(events_program, example, outdir, scratch, scripts):
    """Writes one WAV file and its TextGrid; returns the vowels' phones and the grid."""
    style = example.style
    audio = bytearray(2 * round(LEAD_SECONDS * SYNTH_RATE))
    gap = bytes(2 * round(GAP_SECONDS[style] * SYNTH_RATE))
    words = []
    for text in example.texts:
        spoken, text_words = speak(events_program, example, text, len(audio) // 2, scratch)
        words += text_words
        audio += spoken + gap
    total = len(audio) // 2
    (arpabet_labels if example.labels == "arpabet" else ipa_labels)(words)

    extension, sox_options = FORMS[example.form]
    recording = outdir / f"{example.path}{extension}"
    recording.parent.mkdir(parents=True, exist_ok=True)
    # The onsets are checked on the 44.1 kHz WAV file, the form the others
    # are shipped in; another form is made from the same samples.
    wav = recording if sox_options is None else Path(scratch) / "recording.wav"
    raw = Path(scratch) / "recording.raw"
    raw.write_bytes(audio)
    make_corpus.resample(raw, SYNTH_RATE, wav)
    if sox_options is not None:
        subprocess.run(["sox", "-D", "-t", "raw", "-r", str(SYNTH_RATE), "-e", "signed-integer",
                        "-b", "16", "-c", "1", "-L", str(raw), *sox_options, str(recording)],
                       check=True)
    with wave.open(str(wav), "rb") as file:
        frames = file.getnframes()
    if frames != 2 * total:
        fail(f"{wav} has {frames} samples, not twice the synthesiser's {total}")

    def seconds(intervals):
        return [(start / SYNTH_RATE, end / SYNTH_RATE, label) for start, end, label in intervals]

    phones = [phone for word in words for phone in word.phones]
    word_tier = tile([(w.phones[0].start, w.phones[-1].end, w.text) for w in words], total)
    phone_tier = tile([(p.start, p.end, p.label) for p in phones], total)
    grid = Grid(frames / WAV_RATE, [
        (f"{example.tier_prefix}words", "IntervalTier", seconds(word_tier)),
        (f"{example.tier_prefix}phones", "IntervalTier", seconds(phone_tier)),
    ])
    if example.probe_words:
        points = []
        for spelling in example.probe_words:
            word = next((w for w in words if w.text == spelling), None)
            vowel = next((p for p in word.phones if is_vowel(p.mnemonic)), None) if word else None
            if vowel is None:
                fail(f"no vowel in {spelling!r} for the probe tier")
            # Placed by hand: at a round time in the vowel's middle third.
            time = round((vowel.start + vowel.end) / 2 / SYNTH_RATE, 2)
            third = (vowel.end - vowel.start) / 3
            if not vowel.start + third <= time * SYNTH_RATE <= vowel.end - third:
                fail(f"the probe point {time} is not in the middle of {spelling!r}'s vowel")
            points.append((time, spelling))
        grid.tiers.append(("probe", "TextTier", points))

    textgrid = outdir / f"{example.path}.TextGrid"
    if example.layout == "long":
        textgrid.write_bytes(long_text(grid).encode("ascii"))
        # Praat saving it again must give the same bytes: the layout is Praat's own.
        again = Path(scratch) / "again.TextGrid"
        praat(scripts["resave"], textgrid.resolve(), again, "long")
        if again.read_bytes() != textgrid.read_bytes():
            fail(f"Praat saves {textgrid} otherwise than this script wrote it")
    else:
        source = Path(scratch) / "source.TextGrid"
        source.write_bytes(long_text(grid).encode("utf-8"))
        praat(scripts["resave"], source, textgrid.resolve(),
              "short" if example.layout == "short" else "long")
    data = textgrid.read_bytes()
    if example.labels == "ipa":
        if not data.startswith(b"\xfe\xff"):
            fail(f"Praat did not save {textgrid} as UTF-16 with a byte-order mark")
    elif not data.isascii():
        fail(f"{textgrid} is not ASCII")
    if example.layout == "short" and b"intervals [" in data:
        fail(f"Praat did not save {textgrid} in the short form")
    check_with_praat(scripts["dump"], textgrid, grid)

    vowels = [(phones[i - 1].mnemonic if i > 0 and phones[i - 1].end == p.start else None, p)
              for i, p in enumerate(phones) if is_vowel(p.mnemonic)]
    rises, unconfirmed, problems = make_corpus.check_onsets(
        wav, [(p.start / SYNTH_RATE, (p.start + p.end) / 2 / SYNTH_RATE) for _, p in vowels],
        [make_corpus.context_of(previous) for previous, _ in vowels])
    # Every onset after an abrupt sound must be confirmed here: none is left out.
    if problems or unconfirmed:
        fail("; ".join(problems + list(unconfirmed.values())))
    return [p for _, p in vowels], grid


def vowel_table(example, vowels, grid):
    tier = f"{example.tier_prefix}phones"
    lines = [f"`{example.path}{FORMS[example.form][0]}`: {grid.xmax:.3f} s, tier `{tier}`", "",
             "| Word | Label | Interval (s) | Middle (s) |",
             "|------|-------|-------------:|-----------:|"]
    for phone in vowels:
        start, end = phone.start / SYNTH_RATE, phone.end / SYNTH_RATE
        lines.append(f"| {phone.word} | {phone.label} | {start:.4f} – {end:.4f} | "
                     f"{(start + end) / 2:.4f} |")
    return "\n".join(lines)


def main():
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith("-")):
        print(__doc__.rsplit("\n\n", 1)[-1].strip(), file=sys.stderr)
        return 2
    outdir = Path(sys.argv[1]) if len(sys.argv) == 2 else HERE
    tables = []
    with tempfile.TemporaryDirectory() as scratch:
        scripts = {"resave": Path(scratch) / "resave.praat", "dump": Path(scratch) / "dump.praat"}
        scripts["resave"].write_text(RESAVE_SCRIPT, encoding="utf-8")
        scripts["dump"].write_text(DUMP_SCRIPT, encoding="utf-8")
        events_program = make_corpus.compile_events(scratch)
        for example in EXAMPLES:
            vowels, grid = make_recording(events_program, example, outdir, scratch, scripts)
            tables.append(vowel_table(example, vowels, grid))
            print(f"make-corpus: {outdir / example.path}{FORMS[example.form][0]} and .TextGrid, "
                  f"{grid.xmax:.3f} s, "
                  f"{len(vowels)} vowels; Praat reads the TextGrid as meant", file=sys.stderr)
    print("\n\n".join(tables))
    return 0


if __name__ == "__main__":
    sys.exit(main())
