#!/usr/bin/env python3
"""The Praat plugin, run headless by Debian's praat as a user's Praat runs it.

The plugin's zip is unzipped, as a user installs it, into a
preferences folder whose path has a blank, an apostrophe and non-ASCII
letters; praat --pref-dir runs its setup.praat. Each case selects objects as
a user would and calls the plugin's script with runScript: and the form's
fields (a script cannot call a plugin's menu command by name). The onsets in
the new TextGrid, or in the copies and the Table of a folder run, are checked
against vowelstart-corpus run directly with the same settings; the messages
must reach the Info window without an error trace; the work folder is gone
after every case.

Usage: plugin_test.py SOURCE_DIR VOWELSTART_CORPUS PLUGIN_ZIP
Without praat it exits 77 (skipped), or fails when CI is set.
"""
import csv
import io
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

SOURCE = Path(sys.argv[1]).resolve()
PROGRAM = Path(sys.argv[2]).resolve()
ZIP = Path(sys.argv[3]).resolve()
PLUGIN = SOURCE / "praat" / "plugin_vowelstart"
CORPUS = SOURCE / "examples" / "corpus"

# The form's fields after the points, for each setting, and the same
# setting as vowelstart-corpus options.
RECOMMENDED = (['"Recommended (--recommended)"', "4096, 256, 30, 0.8, 100, 10, 0"],
               ["--recommended"])
DEFAULTS = (['"Defaults (-l 4096 -t 0.8)"', "4096, 256, 30, 0.8, 100, 10, 0"], [])
EVERY = (['"Every option below"', "2048, 128, 20, 0.7, 80, 8, 1"],
         ["-l", "2048", "-p", "128", "-m", "20", "-t", "0.7", "-s1", "80", "-s2", "8", "-r"])


def praat_string(text):
    return '"' + str(text).replace('"', '""') + '"'


def direct_table(args):
    """vowelstart-corpus run directly: its table's rows."""
    run = subprocess.run([str(PROGRAM), "--no-progress"] + args, capture_output=True,
                         text=True, encoding="utf-8")
    return list(csv.DictReader(io.StringIO(run.stdout)))


def onsets(rows):
    """The distinct onsets of the rows measured, as the copies hold them."""
    return sorted({row["onset"] for row in rows if row["status"] == "ok"}, key=float)


# Prints the onset points of the selected TextGrid's last tier, and what is
# selected, on lines the test reads among the plugin's own.
DUMP_SELECTION = """
for i to numberOfSelected ()
  appendInfoLine: "selected", tab$, selected$ (i)
endfor
if numberOfSelected ("TextGrid") = 1
  selectObject: selected ("TextGrid")
  tiers = Get number of tiers
  tierName$ = Get tier name: tiers
  appendInfoLine: "tier", tab$, tiers, tab$, tierName$
  isInterval = Is interval tier: tiers
  if not isInterval
    points = Get number of points: tiers
    for i to points
      time = Get time of point: tiers, i
      appendInfoLine: "point", tab$, fixed$ (time, 6)
    endfor
  endif
endif
"""


class PraatPlugin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        root = Path(cls.scratch.name)
        cls.prefs = root / "Praat prefs l'été 日本"
        cls.plugin = cls.prefs / "plugin_vowelstart"
        with zipfile.ZipFile(ZIP) as archive:
            for member in archive.infolist():
                archive.extract(member, cls.prefs)
                mode = member.external_attr >> 16 & 0o777
                if mode:
                    (cls.prefs / member.filename).chmod(mode)
        if not os.access(cls.plugin / "bin" / "vowelstart-corpus", os.X_OK):
            raise RuntimeError(f"{ZIP} has no runnable bin/vowelstart-corpus")
        # The same plugin whose program notes its arguments first: what a
        # LongSound's run is given.
        cls.logged = root / "prefs logged"
        shutil.copytree(cls.prefs, cls.logged)
        cls.arguments = root / "arguments.txt"
        wrapper = cls.logged / "plugin_vowelstart" / "bin" / "vowelstart-corpus"
        wrapper.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > {shlex.quote(str(cls.arguments))}\n"
                           f"exec {shlex.quote(str(cls.plugin / 'bin' / 'vowelstart-corpus'))} "
                           '"$@"\n', encoding="utf-8")
        wrapper.chmod(0o755)
        cls.tmp = root / "tmp"
        cls.tmp.mkdir()
        cls.data = root / "data d'été"
        cls.data.mkdir()

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def run_praat(self, name, body, prefs=None):
        """Runs a script in praat with the plugin installed; its Info lines."""
        script = self.data / (name + ".praat")
        script.write_text(body, encoding="utf-8")
        env = dict(os.environ, TMPDIR=str(self.tmp), PATH="/usr/bin:/bin")
        run = subprocess.run(["praat", "--no-pref-files", "--pref-dir=" + str(prefs or self.prefs),
                              "--run", str(script)], capture_output=True, text=True,
                             encoding="utf-8", env=env, timeout=120)
        # No error trace, whatever the case: the plugin says what went wrong.
        self.assertEqual(run.stderr, "", name)
        self.assertEqual(run.returncode, 0, name)
        self.assertEqual(list(self.tmp.iterdir()), [], name + ": the work folder is left")
        return run.stdout.splitlines()

    def single(self, name, read, points, setting, expect_args, prefs=None):
        """A Sound or LongSound and a TextGrid read by `read`, then the command."""
        fields = ", ".join([points, *setting[0], praat_string("vowel onset"), "0"])
        lines = self.run_praat(name, read + f"""
selectObject: sound, grid
runScript: {praat_string((prefs or self.prefs) / 'plugin_vowelstart' / 'find_onsets.praat')}, {fields}
""" + DUMP_SELECTION, prefs)
        return lines

    def test_cases(self):
        interval = '"Vowels of an interval tier", "phones", "ARPABET and IPA", "", 0.5'
        anna = CORPUS / "anna" / "sentence1"
        ben = CORPUS / "ben" / "sentence2"

        # A Sound and a TextGrid whose files are named in Japanese.
        japanese = self.data / "録音 テスト"
        shutil.copy2(anna.with_suffix(".wav"), japanese.with_suffix(".wav"))
        shutil.copy2(anna.with_suffix(".TextGrid"), japanese.with_suffix(".TextGrid"))
        read_japanese = f"""
sound = Read from file: {praat_string(japanese.with_suffix('.wav'))}
grid = Read from file: {praat_string(japanese.with_suffix('.TextGrid'))}
"""
        # A LongSound, read where it lies (its path has a blank and an apostrophe).
        long_wav = self.data / "long sound.wav"
        shutil.copy2(ben.with_suffix(".wav"), long_wav)
        shutil.copy2(ben.with_suffix(".TextGrid"), long_wav.with_suffix(".TextGrid"))
        read_long = f"""
sound = Open long sound file: {praat_string(long_wav)}
grid = Read from file: {praat_string(long_wav.with_suffix('.TextGrid'))}
"""
        read_anna = f"""
sound = Read from file: {praat_string(anna.with_suffix('.wav'))}
grid = Read from file: {praat_string(anna.with_suffix('.TextGrid'))}
"""
        resampled = self.data / "sentence1 22050 Hz.wav"
        no_program = Path(self.scratch.name) / "prefs without program"
        shutil.copytree(PLUGIN, no_program / "plugin_vowelstart")

        # name, objects, points, setting, the direct run (None: nothing
        # measured), what the Info window must say
        cases = [
            ("japanese", read_japanese, interval, RECOMMENDED,
             ["--at", "0.5", str(japanese.with_suffix(".wav"))], "7 of 7 vowels measured", None),
            ("longsound", read_long, '"Vowels of an interval tier", "phones", "IPA", "", 0.3',
             EVERY, ["--at", "0.3", "--vowels", "ipa", str(long_wav)], "6 of 6 vowels measured",
             self.logged),
            ("point tier", read_anna, '"Points of a point tier", "probe", "ARPABET", "", 0.5',
             DEFAULTS, ["--point-tier", "probe", str(anna.with_suffix(".wav"))], "measured",
             None),
            ("no such tier", read_anna,
             '"Vowels of an interval tier", "syllables", "ARPABET and IPA", "", 0.5', DEFAULTS,
             None, 'No vowel onset was measured: TextGrid sentence1: no tier named "syllables"',
             None),
            # A Sound of another rate: the program resamples it, as it does
            # the same Sound saved by Praat and given to it directly.
            ("22050 Hz", read_anna + "selectObject: sound\nsound = Resample: 22050, 50\n"
             f"Save as WAV file: {praat_string(resampled)}\n", interval, DEFAULTS,
             ["--textgrid", str(anna.with_suffix(".TextGrid")), str(resampled)],
             "7 of 7 vowels measured", None),
            ("no program", read_anna, interval, DEFAULTS, None,
             "vowelstart-corpus was not found: it is neither in the plugin's folder", no_program),
        ]
        for name, read, points, setting, direct, said, prefs in cases:
            with self.subTest(name):
                lines = self.single(name.replace(" ", "_"), read, points, setting, direct, prefs)
                self.assertTrue(any(said in line for line in lines), "\n".join(lines))
                selected = [line.split("\t")[1] for line in lines if line.startswith("selected\t")]
                points_got = [line.split("\t")[1] for line in lines if line.startswith("point\t")]
                if direct is None:
                    # Nothing new: the Sound and its TextGrid stay selected.
                    self.assertEqual(len(selected), 2)
                    self.assertFalse(any(s.endswith("_onsets") for s in selected), selected)
                    continue
                grid_name = [s for s in selected if s.startswith("TextGrid ")]
                self.assertEqual(len(selected), 2, selected)
                self.assertEqual(len(grid_name), 1, selected)
                self.assertTrue(grid_name[0].endswith("_onsets"), grid_name)
                if name == "longsound":
                    # Its own file, given as the recording: no copy of the audio.
                    given = self.arguments.read_text(encoding="utf-8").splitlines()
                    self.assertEqual(given[-2:], ["--", str(long_wav)])
                tier = [line.split("\t") for line in lines if line.startswith("tier\t")][0]
                self.assertEqual(tier[2], "vowel onset")
                expected = onsets(direct_table(setting[1] + direct))
                self.assertTrue(expected)
                self.assertEqual(points_got, expected)

    def test_folder_with_a_bad_recording(self):
        corpus = self.data / "corpus ü"
        shutil.copytree(CORPUS, corpus, ignore=shutil.ignore_patterns("*.py", "*.md"))
        (corpus / "dora").mkdir()
        (corpus / "dora" / "broken.wav").write_bytes(b"not a RIFF file at all")
        shutil.copy2(CORPUS / "anna" / "words1.TextGrid", corpus / "dora" / "broken.TextGrid")
        out = self.data / "out d'été"
        fields = ", ".join([praat_string(corpus), praat_string(out),
                            '"Vowels of an interval tier", "phones", "ARPABET and IPA", "", 0.5',
                            RECOMMENDED[0][0], RECOMMENDED[0][1], '"vowel onset", 2'])
        lines = self.run_praat("folder", f"""
runScript: {praat_string(self.plugin / 'find_onsets_in_folder.praat')}, {fields}
table$ = selected$ ("Table")
appendInfoLine: "selected", tab$, table$
rows = Get number of rows
for row to rows
  wav$ = Get value: row, "wav"
  status$ = Get value: row, "status"
  onset$ = Get value: row, "onset"
  appendInfoLine: "row", tab$, wav$, tab$, status$, tab$, onset$
endfor
grid = Read from file: {praat_string(out / 'anna' / 'words1.TextGrid')}
""" + DUMP_SELECTION)
        direct = direct_table(RECOMMENDED[1] + ["--", str(corpus)])
        table = [line.split("\t")[1:] for line in lines if line.startswith("row\t")]
        self.assertEqual(table, [[r["wav"], r["status"], r["onset"]] for r in direct])
        statuses = {}
        for wav, status, _ in table:
            statuses.setdefault(Path(wav).name, set()).add(status)
        self.assertEqual(statuses["broken.wav"], {"error"})
        self.assertEqual(statuses["words1.wav"], {"ok"})
        self.assertEqual(statuses["sentence2.wav"], {"ok"})
        self.assertEqual(statuses["sentence3.flac"], {"ok"})
        self.assertIn("vowel_onsets", [l.split("\t")[1] for l in lines if l.startswith("selected")])
        # The recording count before the run, the bad recording's line, the summary.
        self.assertIn(f"{corpus}: 6 recordings", lines)
        self.assertTrue(any(l.startswith("error: ") and "broken.wav" in l for l in lines), lines)
        self.assertIn("28 of 34 vowels measured, in 6 recordings; 6 failed, in 1 recording", lines)
        # The copy of a good recording holds its onsets.
        points_got = [line.split("\t")[1] for line in lines if line.startswith("point\t")]
        self.assertEqual(points_got, onsets([r for r in direct if r["wav"].endswith("words1.wav")]))
        self.assertTrue((out / "vowel_onsets.csv").is_file())

    def test_settings_last_across_sessions(self):
        """What one session saves, the next reads: odd texts and numbers too."""
        proc = self.plugin / "vowelstart.proc"
        save = f"""
include {proc}
@vowelstart_defaults
vs_points = 2
vs_tier$ = "tier = ""x"" ü"
vs_regex$ = "a|e=i"
vs_at = 0.25
vs_setting = 3
vs_t = 0.65
vs_s1 = 77
vs_r = 1
vs_corpus$ = "/a b/c'd"
vs_workers = 3
@vowelstart_saveSettings
"""
        show = f"""
include {proc}
@vowelstart_loadSettings
appendInfoLine: vs_points, "|", vs_tier$, "|", vs_regex$, "|", vs_at, "|", vs_setting, "|", vs_t
appendInfoLine: vs_s1, "|", vs_s2, "|", vs_r, "|", vs_corpus$, "|", vs_workers, "|", vs_onset$
"""
        # The include sits beside the test's scripts: it must not matter.
        self.run_praat("save", save)
        self.assertEqual(self.run_praat("show", show),
                         ['2|tier = "x" ü|a|e=i|0.25|3|0.65', "77|10|1|/a b/c'd|3|vowel onset"])
        # A session with no settings file has the defaults.
        (self.prefs / "vowelstart-settings.txt").unlink()
        self.assertEqual(self.run_praat("show", show)[0], '1|phones||0.5|1|0.8')


if __name__ == "__main__":
    if shutil.which("praat") is None:
        if os.environ.get("CI"):
            sys.exit("plugin_test: praat is required in CI (scripts/install-test-deps.sh)")
        print("plugin_test: praat not found, skipped")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
