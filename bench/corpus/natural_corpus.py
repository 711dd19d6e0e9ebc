#!/usr/bin/env python3
"""Makes corpora of natural speech for bench/accuracy.py from Debian packages.

Two sources of people's voices, installed with

    apt-get install klettres-data fillets-ng-data fillets-ng-data-cs fillets-ng-data-nl

- klettres: klettres-data's syllables and letter names by native speakers,
  one per Ogg Vorbis file (44.1 kHz). The development languages only:
  the syllables of cs, da, de, en, en_GB, fr, he, hu, nl, nds and ml (every
  third of ml's 465, by name) and the letter names of nb and ar, which have no
  syllables. es, it, pt_BR, ru, uk, lt and tn are held out for testing a
  method chosen on these and are never made here. A syllable's or letter's
  name says the sound before its vowel (initial_context).
- fillets: fillets-ng-data's spoken dialogue (sentences by actors; Ogg Vorbis
  at 22.05 kHz) in cs, nl and en, a fixed every n-th file of each (about 20).
  There is no phone label: a vowel is taken only where the signal shows a
  pause or a voiceless stretch before it (sentence_vowels), and its context
  says which ("pause" or "voiceless").

gcompris-qt-data was looked at too; Debian's package holds no spoken words
(its voices are downloaded at run time), only music and effects.

Each file is converted with sox to 16-bit WAV at its own rate, with no dither
(`sox -D`: every sample within half a step of the decoded Vorbis), so the
original and the WAV carry the same samples; the original's path is kept in
the column source, for bench/stability.py.

The truth comes from the signal (natural_truth.praat beside this script):
the vowel's centre is the middle of the longest voiced stretch of Praat's
pitch track (cc, 1 ms steps, 75-600 Hz); after a pause or a voiceless
consonant the onset is the first glottal pulse (PointProcess, periodic, cc)
of the run of pulses through the centre, a run breaking at gaps over 20 ms,
leaving out pulses more than 8 ms before the pitch track's stretch (those lie
in bursts, frication and breath). After voiced consonants the pulses run
through the consonant: there the onset is the steepest intensity rise of at
least 3 dB from 25 ms into the stretch (truth "rise"), a rougher truth.

Measured on the 499 development recordings, 302 vowels kept their truth
(docs/accuracy.md, "Natural speech"); fillets' truths proved wrong on the
pictures, so bench/accuracy.py leaves that corpus out.

Dropped, each with its reason in OUTDIR/dropped.csv: no voiced stretch or no
pulse at the centre, a clipped vowel (3 samples in a row at full scale; one
is only a recording normalised to its peak), no 3 dB rise after a voiced consonant,
a context the name does not tell, and the recordings listed in
natural_drops.csv beside this script (checked by eye, with the reason).

OUTDIR gets klettres/ and fillets/ with the WAV files and one CSV each
(klettres.csv, fillets.csv) with the columns wav, point (the centre), onset
(the truth), language, kind (syllable, letter or sentence), text, context
(the class of the sound before the vowel), truth (pulse or rise), source,
stretch (the pitch track's stretch start), pulse_onset, rise_onset,
guard_ms (how far the guard moved the onset), build_ms (how long after the
onset the intensity comes within 10 dB of the vowel's peak) and pre_db (the intensity over the 40 ms before the onset,
below the peak). The same packages give the same files on every run.

--drops-only moves the vowels natural_drops.csv lists out of OUTDIR's CSVs
into dropped.csv without measuring again (after a look at the pictures).

Usage: natural_corpus.py [--source klettres|fillets|all] [-j N] [--praat PATH] [--drops-only]
                         OUTDIR
"""

import argparse
import array
import csv
import os
import re
import shutil
import subprocess
import sys
import wave
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
TRUTH_SCRIPT = HERE / "natural_truth.praat"
DROPS = HERE / "natural_drops.csv"
KLETTRES = Path("/usr/share/klettres")
FILLETS = Path("/usr/share/games/fillets-ng/sound")

# klettres-data's development languages and what of each is used.
KLETTRES_SYLLABLES = ("cs", "da", "de", "en", "en_GB", "fr", "he", "hu", "nl", "nds", "ml")
KLETTRES_LETTERS = ("nb", "ar")
ML_EVERY = 3  # every third of Malayalam's 465 syllables, so that it does not swamp the rest
FILLETS_LANGUAGES = {"cs": 90, "nl": 76, "en": 10}  # every n-th dialogue file by path

# Sounds before a vowel where the signal defines its onset; the others are voiced.
# "voiceless" is a sentence's unnamed voiceless sound, seen in the signal.
SIGNAL_CONTEXTS = ("pause", "voiceless stop", "voiceless fricative", "affricate", "h", "voiceless")
VOICED_CONTEXTS = ("voiced stop", "voiced fricative", "voiced affricate", "nasal", "lateral",
                   "rhotic", "glide")
SENTENCE_SECONDS = (0.06, 0.30)  # a stretch this long is taken as one vowel
SENTENCE_GAP = 0.06  # unvoiced before a sentence's vowel, at least
PAUSE_DB = 30  # the 40 ms before the onset this far below the peak: a pause
BATCH = 16  # recordings per run of Praat
CLIP_RUN = 3  # samples in a row at full scale: a clipped vowel

# Classes of the sound before the first vowel, by the spelling's first letters
# (longest match first); "" for a vowel, None where the spelling does not say.
LATIN_SYLLABLE = {
    "sch": "voiceless fricative", "ch": None, "th": None, "sk": "voiceless stop",
    "sp": "voiceless stop", "st": "voiceless stop", "qu": "voiceless stop",
    "fr": "rhotic", "gr": "rhotic",
    "b": "voiced stop", "c": "voiceless stop", "d": "voiced stop", "f": "voiceless fricative",
    "g": "voiced stop", "h": "h", "j": "glide", "k": "voiceless stop", "l": "lateral",
    "m": "nasal", "n": "nasal", "p": "voiceless stop", "r": "rhotic",
    "s": "voiceless fricative", "t": "voiceless stop", "v": "voiced fricative",
    "w": "glide", "z": "voiced fricative",
}
# Where a language reads a letter otherwise.
LATIN_SYLLABLE_BY_LANGUAGE = {
    # Danish b, d, g are voiceless, unaspirated.
    "da": {"b": "voiceless stop", "d": "voiceless stop", "g": "voiceless stop"},
    # German and Low German: initial s is [z], v is [f], w is [v], z is [ts].
    "de": {"s": "voiced fricative", "v": "voiceless fricative", "w": "voiced fricative",
           "z": "affricate"},
    "nds": {"s": "voiced fricative", "v": "voiceless fricative", "w": "voiced fricative",
            "z": "affricate", "c": None},
    "en": {"g": None, "j": "voiced affricate"},  # gas and gem
    "en_GB": {"g": None, "j": "voiced affricate", "th": "voiced fricative"},
    "cs": {"ř": "voiced fricative"},
    "hu": {"cs": "affricate", "c": "affricate", "gy": "voiced stop", "ly": "glide",
           "ny": "nasal", "sz": "voiceless fricative", "ty": "voiceless stop",
           "zs": "voiced fricative"},
}
HEBREW = {
    "א": "pause", "ע": "pause", "ב": "voiced stop", "ג": "voiced stop", "ד": "voiced stop",
    "ה": "h", "ו": "voiced fricative", "ז": "voiced fricative", "ח": "voiceless fricative",
    "ט": "voiceless stop", "י": "glide", "כ": "voiceless stop", "ל": "lateral", "מ": "nasal",
    "נ": "nasal", "ס": "voiceless fricative", "פ": "voiceless stop", "צ": "affricate",
    "ק": "voiceless stop", "ר": "rhotic", "ש": "voiceless fricative", "ת": "voiceless stop",
}
ARABIC = {
    "ا": "pause", "ب": "voiced stop", "ت": "voiceless stop", "ث": "voiceless fricative",
    "ج": "voiced affricate", "ح": "voiceless fricative", "خ": "voiceless fricative",
    "د": "voiced stop", "ذ": "voiced fricative", "ر": "rhotic", "ز": "voiced fricative",
    "س": "voiceless fricative", "ش": "voiceless fricative", "ص": "voiceless fricative",
    "ط": "voiceless stop", "ض": "voiced stop", "ظ": "voiced fricative", "ع": "voiced fricative",
    "غ": "voiced fricative", "ف": "voiceless fricative", "ق": "voiceless stop",
    "ك": "voiceless stop", "ل": "lateral", "م": "nasal", "ن": "nasal", "ه": "h", "و": "glide",
    "ي": "glide",
}
# Norwegian letter names: a, be, se, de, e, eff, ge, hå, i, je, kå, ell, emm,
# enn, o, pe, ku, ærr, ess, te, u, ve, dobbelt-ve, eks, y, sett, æ, ø, å.
NORWEGIAN = {
    "A": "pause", "B": "voiced stop", "C": "voiceless fricative", "D": "voiced stop",
    "E": "pause", "F": "pause", "G": "voiced stop", "H": "h", "I": "pause", "J": "glide",
    "K": "voiceless stop", "L": "pause", "M": "pause", "N": "pause", "O": "pause",
    "P": "voiceless stop", "Q": "voiceless stop", "R": "pause", "S": "pause",
    "T": "voiceless stop", "U": "pause", "V": "voiced fricative", "W": None, "X": "pause",
    "Y": "pause", "Z": "voiceless fricative", "Æ": "pause", "Ø": "pause", "Å": "pause",
}
# Malayalam's files are named in a Latin transliteration.
MALAYALAM = {
    "cch": "affricate", "ch": "affricate", "bh": "voiced stop", "dh": "voiced stop",
    "gh": "voiced stop", "jh": "voiced affricate", "kh": "voiceless stop",
    "ph": "voiceless stop", "th": "voiceless stop", "sh": "voiceless fricative",
    "zh": "rhotic", "ng": "nasal", "nj": "nasal",
    "b": "voiced stop", "d": "voiced stop", "f": "voiceless fricative", "g": "voiced stop",
    "h": "h", "j": "voiced affricate", "k": "voiceless stop", "l": "lateral", "m": "nasal",
    "n": "nasal", "p": "voiceless stop", "r": "rhotic", "s": "voiceless fricative",
    "t": "voiceless stop", "v": "glide", "w": "glide", "y": "glide",
}
VOWEL_LETTERS = set("aeiouyáéíóúýäöüőűåæøěůâàèêëîïôûœ")


COLUMNS = ["wav", "point", "onset", "language", "kind", "text", "context", "truth", "source",
           "stretch", "pulse_onset", "rise_onset", "guard_ms", "build_ms", "pre_db"]
DROPPED_COLUMNS = ["wav", "point", "language", "kind", "text", "reason"]


class CorpusError(Exception):
    """Something the corpus cannot be made without."""


def initial_context(language, text):
    """The class of the sound before the first vowel of a klettres syllable or
    letter name; None where the name does not tell it."""
    if language == "he":
        return HEBREW.get(text[:1])
    if language == "ar":
        return ARABIC.get(text[:1])
    if language == "nb":
        return NORWEGIAN.get(text)
    word = text.lower()
    if word[:1] in VOWEL_LETTERS:
        return "pause"
    table = MALAYALAM if language == "ml" else \
        {**LATIN_SYLLABLE, **LATIN_SYLLABLE_BY_LANGUAGE.get(language, {})}
    for length in (3, 2, 1):
        if word[:length] in table:
            return table[word[:length]]
    return None


def klettres_items():
    """(language, kind, text, ogg path) of every development recording used."""
    items = []
    for language in KLETTRES_SYLLABLES + KLETTRES_LETTERS:
        xml = KLETTRES / language / "sounds.xml"
        try:
            text = xml.read_text(encoding="utf-8")
        except OSError as error:
            raise CorpusError(f"{xml}: {error.strerror}; install klettres-data") from error
        section, kind = ("syllables", "syllable") if language in KLETTRES_SYLLABLES else \
            ("alphabet", "letter")
        body = text.split(f"<{section}>", 1)[-1].split(f"</{section}>", 1)[0]
        sounds = re.findall(r'name="([^"]*)"\s+file="([^"]*)"', body)
        if language == "ml":
            sounds = sorted(sounds, key=lambda sound: sound[1])[::ML_EVERY]
            sounds = [(Path(file).stem, file) for _, file in sounds]
        seen = set()
        for name, file in sounds:
            if file not in seen:
                seen.add(file)
                items.append((language, kind, name, KLETTRES / file))
    return items


def fillets_items():
    """(language, "sentence", "", ogg path) of the dialogue files used."""
    items = []
    for language, every in FILLETS_LANGUAGES.items():
        files = sorted(FILLETS.glob(f"*/{language}/*.ogg"))
        if not files:
            raise CorpusError(f"{FILLETS}: no {language} dialogue; install fillets-ng-data"
                              f"{'' if language == 'en' else '-' + language}")
        items += [(language, "sentence", "", file) for file in files[::every]]
    return items


def convert(source, wav):
    """The Ogg file as 16-bit WAV at its own rate, rounded without dither."""
    wav.parent.mkdir(parents=True, exist_ok=True)
    made = subprocess.run(["sox", "-D", str(source), "-b", "16", "-e", "signed-integer",
                           str(wav)], capture_output=True, text=True, check=False)
    if made.returncode != 0:
        raise CorpusError(f"{source}: sox failed: {made.stderr.strip()}")


def measure(praat, mode, wav):
    """natural_truth.praat's stretches of a WAV file, as dicts of floats."""
    return measure_batch(praat, mode, [wav], wav.parent)[0]


def measure_batch(praat, mode, wavs, folder):
    """natural_truth.praat's stretches of each WAV file, in one run of Praat
    (its start-up costs more than a short recording's measurement)."""
    listing = folder / f".truth-{os.getpid()}-{id(wavs)}.txt"
    listing.write_text("".join(f"{wav.absolute()}\n" for wav in wavs), encoding="utf-8")
    try:
        ran = subprocess.run([praat, "--no-pref-files", "--run", str(TRUTH_SCRIPT), mode,
                              str(listing.absolute())], capture_output=True, text=True,
                             check=False)
    finally:
        listing.unlink()
    if ran.returncode != 0:
        raise CorpusError(f"{wavs[0]}...: natural_truth.praat failed: {ran.stderr.strip()}")
    names = ("start", "end", "centre", "onset", "unguarded", "rise", "peak_db", "pre_db",
             "build_ms", "clipped")
    found = {}
    current = None
    for line in ran.stdout.splitlines():
        if line.startswith("# "):
            current = found.setdefault(line[2:], [])
            continue
        fields = line.split("\t")
        if current is not None and len(fields) == len(names):
            current.append({name: to_float(value) for name, value in zip(names, fields)})
    return [found.get(str(wav.absolute()), []) for wav in wavs]


def flat_tops(wav, stretches):
    """Marks each stretch holding CLIP_RUN samples in a row at full scale
    ("flat_top"): a vowel clipped on recording. One sample at full scale is
    only a recording normalised to its peak, as many of klettres' are."""
    with wave.open(str(wav), "rb") as reader:
        rate, width = reader.getframerate(), reader.getsampwidth()
        channels = reader.getnchannels()
        data = reader.readframes(reader.getnframes())
    samples = array.array("h", data)[::channels] if width == 2 else array.array("h")
    if sys.byteorder == "big":
        samples.byteswap()
    for stretch in stretches:
        run = longest = 0
        for value in samples[int(stretch["start"] * rate):int(stretch["end"] * rate) + 1]:
            run = run + 1 if value >= 32767 or value <= -32768 else 0
            longest = max(longest, run)
        stretch["flat_top"] = longest >= CLIP_RUN
    return stretches


def to_float(text):
    """Praat's number, None for --undefined--."""
    try:
        return float(text)
    except ValueError:
        return None


def truth_row(stretch, context):
    """(row fields, None) for a stretch whose truth holds, or (None, reason)."""
    if stretch["onset"] is None or stretch["onset"] < 0:
        return None, "no pulse at the vowel's centre"
    if stretch.get("flat_top"):
        return None, "clipped vowel"
    truth = "pulse" if context in SIGNAL_CONTEXTS else "rise"
    rise = stretch["rise"] if stretch["rise"] is not None and stretch["rise"] >= 0 else None
    if truth == "rise" and rise is None:
        return None, "no rise of 3 dB after the voiced consonant"
    onset = stretch["onset"] if truth == "pulse" else rise
    pre = stretch["pre_db"]
    return {
        "point": f"{stretch['centre']:.6f}", "onset": f"{onset:.6f}", "context": context,
        "stretch": f"{stretch['start']:.6f}",
        "truth": truth, "pulse_onset": f"{stretch['onset']:.6f}",
        "rise_onset": "" if rise is None else f"{rise:.6f}",
        "guard_ms": f"{1000 * (stretch['onset'] - stretch['unguarded']):.1f}",
        "build_ms": f"{stretch['build_ms']:.0f}",
        "pre_db": "" if pre is None else f"{stretch['peak_db'] - pre:.1f}",
    }, None


def sentence_vowels(stretches):
    """The stretches of a sentence taken as vowels after a pause or a voiceless
    sound: one vowel long (SENTENCE_SECONDS), at least SENTENCE_GAP after the
    stretch before, and its onset's context read from the level before it."""
    vowels = []
    previous_end = 0.0
    for stretch in stretches:
        length = stretch["end"] - stretch["start"]
        gap = stretch["start"] - previous_end
        previous_end = stretch["end"]
        if not SENTENCE_SECONDS[0] <= length <= SENTENCE_SECONDS[1] or gap < SENTENCE_GAP:
            continue
        pre = stretch["pre_db"]
        quiet = pre is None or stretch["peak_db"] - pre >= PAUSE_DB
        vowels.append((stretch, "pause" if quiet else "voiceless"))
    return vowels


def load_drops():
    """{(wav relative to OUTDIR, point or ""): reason} of the vowels dropped by eye."""
    drops = {}
    if DROPS.exists():
        with open(DROPS, newline="", encoding="utf-8") as file:
            for row in csv.DictReader(file):
                drops[(row["wav"].strip(), row.get("point", "").strip())] = row["reason"].strip()
    return drops


def make(source_name, items, outdir, praat, jobs):
    """Converts and measures one source's items; writes its CSV; returns the drops."""
    folder = outdir / source_name
    mode = "all" if source_name == "fillets" else "longest"

    def place(item):
        language, kind, text, ogg = item
        name = f"{ogg.parent.parent.name}-{ogg.stem}.wav" if kind == "sentence" else \
            f"{kind}-{ogg.stem}.wav"
        return Path(language) / name

    missing = [item for item in items if not item[3].exists()]
    items = [item for item in items if item[3].exists()]
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(lambda item: convert(item[3], folder / place(item)), items))
    batches = [items[at:at + BATCH] for at in range(0, len(items), BATCH)]
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda batch: measure_batch(
            praat, mode, [folder / place(item) for item in batch], folder), batches))
    measured = [(item, place(item), flat_tops(folder / place(item), stretches))
                for batch, found in zip(batches, results) for item, stretches in zip(batch, found)]
    rows, dropped = [], []
    for language, kind, text, ogg in missing:
        dropped.append({"wav": str(place((language, kind, text, ogg))), "language": language,
                        "kind": kind, "text": text, "point": "",
                        "reason": "named in sounds.xml, missing from the package"})
    for (language, kind, text, ogg), relative, stretches in measured:
        base = {"wav": str(relative), "language": language, "kind": kind, "text": text,
                "source": str(ogg)}
        if kind == "sentence":
            candidates = sentence_vowels(stretches)
        else:
            context = initial_context(language, text)
            if context is None:
                dropped.append({**base, "point": "", "reason": "the name does not tell the "
                                                               "sound before the vowel"})
                continue
            if not stretches:
                dropped.append({**base, "point": "", "reason": "no voiced stretch"})
                continue
            candidates = [(stretches[0], context)]
        for stretch, context in candidates:
            fields, reason = truth_row(stretch, context)
            point = f"{stretch['centre']:.6f}"
            if reason is not None:
                dropped.append({**base, "point": point, "reason": reason})
            else:
                rows.append({**base, **fields})
    write_csv(folder / f"{source_name}.csv", COLUMNS, rows)
    for row in dropped:
        row["wav"] = f"{source_name}/{row['wav']}"
    return rows, dropped


def write_csv(path, columns, rows):
    with open(path, "w", newline="", encoding="utf-8") as file:
        writer = csv.DictWriter(file, columns, extrasaction="ignore")
        writer.writeheader()
        writer.writerows(rows)


def apply_drops(outdir, sources):
    """Moves the vowels listed in natural_drops.csv from the sources' CSVs to
    dropped.csv, with the reason seen; returns how many moved."""
    drops = load_drops()
    listed = outdir / "dropped.csv"
    with open(listed, newline="", encoding="utf-8") as file:
        dropped = list(csv.DictReader(file))
    moved = 0
    for name in sources:
        path = outdir / name / f"{name}.csv"
        with open(path, newline="", encoding="utf-8") as file:
            rows = list(csv.DictReader(file))
        kept = []
        for row in rows:
            key = f"{name}/{row['wav']}"
            reason = drops.get((key, row["point"])) or drops.get((key, ""))
            if reason:
                dropped.append({**row, "wav": key, "reason": f"by eye: {reason}"})
                moved += 1
            else:
                kept.append(row)
        write_csv(path, COLUMNS, kept)
    write_csv(listed, DROPPED_COLUMNS, dropped)
    return moved


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--source", choices=("klettres", "fillets", "all"), default="all")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--praat", default="praat")
    parser.add_argument("--drops-only", action="store_true",
                        help="only move natural_drops.csv's vowels out of OUTDIR's CSVs")
    parser.add_argument("outdir", type=Path)
    arguments = parser.parse_args(argv)
    praat = shutil.which(arguments.praat)
    sources = ("klettres", "fillets") if arguments.source == "all" else (arguments.source,)
    if arguments.drops_only:
        moved = apply_drops(arguments.outdir, sources)
        print(f"natural_corpus: {moved} vowels dropped by eye", file=sys.stderr)
        return 0
    try:
        if not praat or not shutil.which("sox"):
            raise CorpusError("needs praat and sox on PATH")
        all_dropped = []
        for name in sources:
            items = klettres_items() if name == "klettres" else fillets_items()
            rows, dropped = make(name, items, arguments.outdir, praat, arguments.jobs)
            all_dropped += dropped
            print(f"natural_corpus: {name}: {len(rows)} vowels, {len(dropped)} dropped",
                  file=sys.stderr)
    except CorpusError as error:
        print(f"natural_corpus: {error}", file=sys.stderr)
        return 1
    write_csv(arguments.outdir / "dropped.csv", DROPPED_COLUMNS, all_dropped)
    moved = apply_drops(arguments.outdir, sources)
    print(f"natural_corpus: {moved} vowels dropped by eye", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
