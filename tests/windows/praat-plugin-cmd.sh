#!/usr/bin/env bash
# The Praat plugin's command line on Windows: the line the plugin builds
# (built by Debian's praat with the plugin's own procedures, as for Windows)
# is run as Praat's runSystem runs it there, COMSPEC /c under wine, from a
# folder with a blank and non-ASCII letters, with vowelstart-corpus.exe in
# the plugin's bin/ under such a folder. Its table must hold the onsets the
# Linux build gives, and its output must reach the files named on the line.
# A path with % is refused by the plugin with a message, never run.
# Usage: praat-plugin-cmd.sh LINUX_BIN_DIR WINDOWS_BIN_DIR PLUGIN_DIR EXAMPLE_CORPUS
set -euo pipefail
linux_bin="$(cd "$1" && pwd)" windows_bin="$(cd "$2" && pwd)"
plugin="$(cd "$3" && pwd)" corpus="$(cd "$4" && pwd)"
export LC_ALL=C.UTF-8
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
windows_path() { local unix="$1"; printf 'Z:%s' "${unix//\//\\}"; }
failed=0
fail() { echo "praat-plugin-cmd: $*" >&2; failed=1; }

prefs="$work/Praat prefs é 日本"
mkdir -p "$prefs/plugin_vowelstart/bin"
cp "$plugin"/* "$prefs/plugin_vowelstart/"
cp "$windows_bin/vowelstart-corpus.exe" "$prefs/plugin_vowelstart/bin/"
data="$work/data & ü (1)"
mkdir -p "$data"
cp "$corpus/anna/sentence1.wav" "$data/録音 1.wav"
run="$work/run ñ"
mkdir -p "$run"
cp "$corpus/anna/sentence1.TextGrid" "$run/grid.TextGrid"

# The line as the plugin builds it for Windows: the recommended setting.
line() {
  cat >"$work/line.praat" <<PRAAT
include $plugin/vowelstart.proc
vowelstart_windows = 1
@vowelstart_defaults
@vowelstart_recordingLine: "$(windows_path "$prefs/plugin_vowelstart")/bin/vowelstart-corpus.exe",
... "$(windows_path "$run")", "$1"
writeInfoLine: vowelstart_lineProblem\$
appendInfoLine: vowelstart_line\$
PRAAT
  praat --no-pref-files --run "$work/line.praat"
}
line "$(windows_path "$data/録音 1.wav")" >"$work/built"
[ "$(head -1 "$work/built")" = "" ] || fail "the line was refused: $(head -1 "$work/built")"
sed -n 2p "$work/built" >"$work/line.txt"

status="$(cd "$prefs" && wine "$windows_bin/run_system.exe" "$(windows_path "$work/line.txt")" \
  </dev/null 2>"$work/wine.err" | tr -d '\r')" || fail "run_system failed: $(cat "$work/wine.err")"
[ "$status" = "0" ] || fail "status $status; the line: $(cat "$work/line.txt")"
grep -q "7 of 7 vowels measured" "$run/err.txt" 2>/dev/null ||
  fail "standard error did not reach err.txt: $(cat "$run/err.txt" 2>&1)"
[ -f "$run/out.txt" ] || fail "no out.txt"
[ -f "$run/copies/grid.TextGrid" ] || fail "no copy of the TextGrid"

"$linux_bin/vowelstart-corpus" --no-progress --recommended --at 0.5 --vowels arpabet,ipa \
  "$corpus/anna/sentence1.wav" 2>/dev/null | cut -d, -f3- >"$work/linux.csv"
if [ -f "$run/table.csv" ]; then
  cut -d, -f3- "$run/table.csv" | diff "$work/linux.csv" - ||
    fail "the Windows table differs from the Linux one (above)"
  [ "$(wc -l <"$work/linux.csv")" -eq 8 ] || fail "the Linux table: $(cat "$work/linux.csv")"
else
  fail "no table; the line: $(cat "$work/line.txt")"
fi

# The outer pair of quotes is what makes it work: without it cmd.exe takes
# off the program's own quotes and finds no program at all (9009).
sed 's/^"\(.*\)"$/\1/' "$work/line.txt" >"$work/bare.txt"
rm -rf "$run/table.csv"
status="$(cd "$prefs" && wine "$windows_bin/run_system.exe" "$(windows_path "$work/bare.txt")" \
  </dev/null 2>/dev/null | tr -d '\r')" || true
[ "$status" = "9009" ] && [ ! -e "$run/table.csv" ] ||
  fail "without the outer quotes: status $status (the check is no longer needed?)"

# cmd.exe expands % even inside quotes: such a path is refused by name.
line "$(windows_path "$data/100%.wav")" >"$work/refused"
grep -q '^On Windows, no " or % can reach vowelstart-corpus, and this has one: .*100%.wav$' \
  "$work/refused" || fail "a % was not refused: $(cat "$work/refused")"

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "praat-plugin-cmd: the plugin's Windows line gives the Linux onsets"
