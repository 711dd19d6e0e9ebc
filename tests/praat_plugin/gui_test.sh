#!/usr/bin/env bash
# The plugin in Praat's own windows, under Xvfb: the zip unzipped into a
# scratch home's preferences folder, Praat started, a Sound and its TextGrid
# opened, and the menu command's dialog (filled from a settings file of an
# earlier session) confirmed with a click on OK. The new TextGrid must hold
# the onsets that vowelstart-corpus gives directly with those settings, and
# be open in the editor, whose picture is saved (the README's screenshot).
# Usage: gui_test.sh PLUGIN_ZIP EXAMPLE_CORPUS SCREENSHOT
# Without Xvfb, xdotool or ImageMagick's import it exits 77 (skipped), or 1
# when CI is set.
set -euo pipefail
zip="$(realpath "$1")"
corpus="$(realpath "$2")"
screenshot="$3"
for tool in praat Xvfb xdotool import unzip; do
  if ! command -v "$tool" >/dev/null; then
    if [ -n "${CI:-}" ]; then echo "gui_test: $tool is required in CI" >&2; exit 1; fi
    echo "gui_test: $tool not found, skipped"
    exit 77
  fi
done

scratch="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "gui_test: $*" >&2; exit 1; }

# Waits (up to 60 s) until a command succeeds.
await() {
  local what="$1"
  shift
  for _ in $(seq 600); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "no $what after 60 s"
}

# Praat 6.3.07's --send finds the running Praat through ~/.praat-dir,
# whatever --pref-dir says: a home of the test's own.
export HOME="$scratch/home"
prefs="$HOME/.praat-dir"
mkdir -p "$prefs"
(cd "$prefs" && unzip -q "$zip")
# An earlier session's settings: the recommended setting, the onset tier
# named "onset".
printf 'setting=1\nopen=1\nonset=onset\n' >"$prefs/vowelstart-settings.txt"

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
await "X display" test -s "$scratch/display"
export DISPLAY=":$(head -1 "$scratch/display")"

praat >"$scratch/praat.log" 2>&1 &
pids+=($!)
await "Praat window" xdotool search --name '^Praat Objects$'

wav="$corpus/anna/sentence1.wav"
cat >"$scratch/open.praat" <<PRAAT
sound = Read from file: "$wav"
grid = Read from file: "${wav%.wav}.TextGrid"
selectObject: sound, grid
runScript: preferencesDirectory\$ + "/plugin_vowelstart/find_onsets_dialog.praat"
selectObject: selected ("TextGrid")
Save as text file: "$scratch/result.TextGrid"
writeFileLine: "$scratch/done", "done"
PRAAT
# --send returns before its script has run: the result file tells.
praat --send "$scratch/open.praat" >>"$scratch/send.log" 2>&1
await "dialog" xdotool search --name '^Pause: Find vowel onsets$'
dialog="$(xdotool search --name '^Pause: Find vowel onsets$' | head -1)"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
# OK is the last button, at the dialog's lower right corner.
xdotool mousemove --window "$dialog" $((WIDTH - 111)) $((HEIGHT - 36)) sleep 0.3 \
  mousedown 1 sleep 0.2 mouseup 1 sleep 0.2 mousemove 1399 899
await "result file" test -s "$scratch/done"

# The onsets as vowelstart-corpus gives them directly with these settings.
"$prefs/plugin_vowelstart/bin/vowelstart-corpus" --no-progress --recommended "$wav" \
  2>/dev/null | tail -n +2 | cut -d, -f9 | sort -u -n >"$scratch/expected"
[ "$(wc -l <"$scratch/expected")" -eq 7 ] || fail "vowelstart-corpus gave: $(cat "$scratch/expected")"
cat >"$scratch/points.praat" <<'PRAAT'
form Points
  sentence File
endform
Read from file: file$
tiers = Get number of tiers
name$ = Get tier name: tiers
writeInfoLine: "tier ", name$
points = Get number of points: tiers
for i to points
  time = Get time of point: tiers, i
  appendInfoLine: fixed$ (time, 6)
endfor
PRAAT
praat --no-pref-files --run "$scratch/points.praat" "$scratch/result.TextGrid" >"$scratch/got"
[ "$(head -1 "$scratch/got")" = "tier onset" ] || fail "the last tier: $(head -1 "$scratch/got")"
tail -n +2 "$scratch/got" | diff "$scratch/expected" - || fail "the onsets differ (above)"

editor="$(xdotool search --name 'TextGrid sentence1_onsets$' | head -1)"
[ -n "$editor" ] || fail "no editor open on sentence1_onsets"
xdotool windowsize "$editor" 1200 640
sleep 1
import -window "$editor" "$screenshot"
[ -s "$screenshot" ] || fail "no screenshot"
grep -qx 'onset=onset' "$prefs/vowelstart-settings.txt" || fail "the settings were not kept"

# The folder command's dialog, with the folders of an earlier session: its
# table, read as a Table, and the copies in the output folder.
printf 'setting=2\ncorpus=%s\noutput=%s\nworkers=2\n' "$corpus" "$scratch/out" \
  >"$prefs/vowelstart-settings.txt"
cat >"$scratch/folder.praat" <<PRAAT
runScript: preferencesDirectory\$ + "/plugin_vowelstart/find_onsets_in_folder_dialog.praat"
Save as comma-separated file: "$scratch/table.csv"
writeFileLine: "$scratch/folder-done", selected\$ ()
PRAAT
praat --send "$scratch/folder.praat" >>"$scratch/send.log" 2>&1
await "folder dialog" xdotool search --name '^Pause: Find vowel onsets in folder$'
dialog="$(xdotool search --name '^Pause: Find vowel onsets in folder$' | head -1)"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove --window "$dialog" $((WIDTH - 111)) $((HEIGHT - 36)) sleep 0.3 \
  mousedown 1 sleep 0.2 mouseup 1 sleep 0.2 mousemove 1399 899
await "folder result" test -s "$scratch/folder-done"
[ "$(head -1 "$scratch/folder-done")" = "Table vowel_onsets" ] ||
  fail "selected after the folder command: $(cat "$scratch/folder-done")"
"$prefs/plugin_vowelstart/bin/vowelstart-corpus" --no-progress "$corpus" 2>/dev/null |
  cut -d, -f9 | tr -d '\r' >"$scratch/expected-folder"
[ "$(wc -l <"$scratch/expected-folder")" -eq 29 ] || fail "the corpus gave: $(cat "$scratch/expected-folder")"
# Praat writes its Table's numbers its own way: compared as numbers.
python3 - "$scratch/expected-folder" "$scratch/table.csv" <<'PYTHON' || fail "the Table differs (above)"
import csv, sys
expected = open(sys.argv[1]).read().split()
rows = list(csv.DictReader(open(sys.argv[2], encoding="utf-16")))  # Praat: UTF-16 when not ASCII
got = [row["onset"] for row in rows]
if len(got) != len(expected) - 1 or any(abs(float(a) - float(b)) > 5e-7 for a, b in zip(expected[1:], got)):
    print("expected", expected[1:], "got", got, sep="\n", file=sys.stderr)
    sys.exit(1)
PYTHON
for copy in anna/sentence1 anna/words1 ben/sentence2; do
  [ -f "$scratch/out/$copy.TextGrid" ] || fail "no copy $copy.TextGrid in the output folder"
done
echo "gui_test: the editor's picture is in $screenshot"
