#!/usr/bin/env bash
# vowelstart-corpus.exe under wine, on a corpus with folder and file names in
# several scripts and a TextGrid as Praat on Windows saves one with IPA
# labels (UTF-16 big-endian with its byte-order mark, CR LF line ends): its
# table must hold the rows that the Linux build's table holds for the same
# corpus (all but the paths, which are Windows paths there), and its
# TextGrid copies must read in Praat with the onsets' tier.
# Usage: corpus-unicode.sh LINUX_BIN_DIR WINDOWS_BIN_DIR WAV
set -euo pipefail
linux_bin="$(cd "$1" && pwd)" windows_bin="$(cd "$2" && pwd)" wav="$(realpath "$3")"
# Wine reads Unix names and arguments in the locale's character set.
export LC_ALL=C.UTF-8
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
windows_path() { local unix="$1"; printf 'Z:%s' "${unix//\//\\}"; }

corpus="$work/コーパス-말뭉치-Zoë"
speaker="$corpus/話者 😀"
mkdir -p "$speaker" "$corpus/plain"
cp "$wav" "$speaker/録音-é.wav"
cp "$wav" "$corpus/plain/a.wav"
grid() {  # the example's vowels (examples/README.md), with the labels given
  cat <<GRID
File type = "ooTextFile"
Object class = "TextGrid"

xmin = 0
xmax = 3.04
tiers? <exists>
size = 1
item []:
    item [1]:
        class = "IntervalTier"
        name = "$1"
        xmin = 0
        xmax = 3.04
        intervals: size = 7
        intervals [1]: xmin = 0    xmax = 0.15 text = ""
        intervals [2]: xmin = 0.15 xmax = 0.43 text = "$2"
        intervals [3]: xmin = 0.43 xmax = 0.7  text = "m"
        intervals [4]: xmin = 0.7  xmax = 0.97 text = "$2"
        intervals [5]: xmin = 0.97 xmax = 1.64 text = "s"
        intervals [6]: xmin = 1.64 xmax = 1.87 text = "$3"
        intervals [7]: xmin = 1.87 xmax = 3.04 text = ""
GRID
}
grid "ann - phones" "ɑː" "iː" | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16BE |
  { printf '\xfe\xff'; cat; } >"$speaker/録音-é.TextGrid"
grid "phones" "AA1" "IY1" >"$corpus/plain/a.TextGrid"

failed=0
fail() { echo "corpus-unicode: $*" >&2; failed=1; }

"$linux_bin/vowelstart-corpus" --no-progress "$corpus" >"$work/linux.csv" 2>"$work/linux.err" ||
  fail "the Linux build failed: $(cat "$work/linux.err")"
status=0
(cd "$work" && wine "$windows_bin/vowelstart-corpus.exe" --no-progress \
  --textgrids "$(windows_path "$work/copies")" "$(windows_path "$corpus")" \
  >"$work/windows.csv" 2>"$work/windows.err" </dev/null) || status=$?
[ "$status" -eq 0 ] || fail "status $status: $(cat "$work/windows.err")"

# Every column but the paths, row for row; six vowels in all.
python3 - "$work/linux.csv" "$work/windows.csv" <<'PYTHON' || failed=1
import csv, sys
def rows(path):
    with open(path, newline="", encoding="utf-8") as table:
        records = list(csv.reader(table))
    return [record[2:] for record in records[1:]], records[0]
linux, header = rows(sys.argv[1])
windows, windows_header = rows(sys.argv[2])
if header != windows_header or linux != windows or len(linux) != 6:
    print("corpus-unicode: the tables differ:", linux, windows, sep="\n", file=sys.stderr)
    sys.exit(1)
if any(row[7] != "ok" for row in linux):
    print("corpus-unicode: not every row is ok:", linux, file=sys.stderr)
    sys.exit(1)
PYTHON

copy="$work/copies/話者 😀/録音-é.TextGrid"
if [ ! -f "$copy" ]; then
  fail "no copy at $copy"
else
  cat >"$work/dump.praat" <<'PRAAT'
form Dump
    sentence file
endform
tg = Read from file: file$
tiers = Get number of tiers
name$ = Get tier name: tiers
points = Get number of points: tiers
label$ = Get label of point: tiers, 1
writeInfoLine: tiers, " ", name$, " ", points, " ", label$
PRAAT
  praat --no-pref-files --run "$work/dump.praat" "$copy" >"$work/dump" 2>&1 ||
    fail "Praat: $(cat "$work/dump")"
  [ "$(cat "$work/dump")" = "2 vowel onset 3 ɑː" ] || fail "Praat read the copy as: $(cat "$work/dump")"
fi

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "corpus-unicode: the Windows build's table and TextGrid copies are the Linux build's"
