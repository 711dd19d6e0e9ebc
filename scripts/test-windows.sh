#!/usr/bin/env bash
# The Windows build, proved under wine: cross-builds vowelstart.exe, the
# fixture tools and the Windows-only checks with MinGW-w64, makes a throwaway
# headless wine prefix, and runs
#   - the Windows-only checks (ctest --preset mingw, each run through
#     scripts/wine-run.sh),
#   - the end-to-end suite, a Linux program, against vowelstart.exe under wine,
#   - the real chain: vowelstart.exe and our cross-built tools on the example
#     recording must print what the Linux build prints,
#   - the same chain with names in any script (tests/windows/unicode-names.sh),
#   - vowelstart-corpus.exe on such names and a UTF-16 CRLF TextGrid
#     (tests/windows/corpus-unicode.sh),
#   - recordings of every form and rate (tests/recordings/recordings_test.py),
#   - the Praat plugin's command line through cmd.exe (tests/windows/praat-plugin-cmd.sh),
# all with wine's temporary folder set to a fresh one with a hostile name.
# Exits non-zero when anything fails. Needs the packages of
# scripts/install-test-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

cmake --preset mingw
cmake --build --preset mingw -j2
cmake --preset ci
cmake --build --preset ci -j2 --target e2e_tests vowelstart vowelstart-corpus wavdump frame window \
  mfcc

scratch="$(mktemp -d)"
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap stop_wine EXIT

unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX="$scratch/wine"
export WINEDEBUG=-all                                          # no wine noise on stderr
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="  # no Mono/Gecko, nothing in $HOME
# The wine server keeps the stderr of whatever starts it: never a pipe.
wineboot --init >/dev/null 2>&1 </dev/null
# The temporary folder that GetTempPath gives vowelstart.exe, where its
# feature file and the stages' error files go: one of the run's own, named
# with what cmd.exe would take as syntax if a path were not quoted. Every
# end-to-end test checks that it is empty after each run. No blank, "%",
# ";", "," or "=": wine's cmd.exe runs a pipeline through files of its own in
# this folder and writes their names unquoted, so such a name breaks wine's
# pipes themselves (real cmd.exe joins the stages by pipes). Blanks and "%"
# in our own paths are proved by the tool folder and WAV path tests.
windows_temp="$scratch/win-temp&(1)^!x"
mkdir -p "$windows_temp"
wine reg add 'HKCU\Environment' /v TMP /d "Z:${windows_temp//\//\\}" /f >/dev/null 2>&1 </dev/null
export VOWELSTART_WINDOWS_TEMP="$windows_temp"

failed=0
# Wine has been seen, rarely, to fail a start of cmd.exe ("Internal error")
# among the seam test's many chain runs: failed checks run once more, and a
# second failure is final.
if ! ctest --preset mingw; then
  echo "test-windows: a Windows check failed under wine; running the failed ones once more" >&2
  ctest --preset mingw --rerun-failed || failed=1
fi

run_e2e() {
  mkdir -p "$scratch/e2e"
  VOWELSTART_PROGRAM="$root/build/mingw/bin/vowelstart.exe" \
  VOWELSTART_EMULATOR=wine \
  VOWELSTART_EXE_SUFFIX=.exe \
  VOWELSTART_FIXTURES="$root/build/mingw/fixtures" \
  VOWELSTART_LINE_END=crlf \
  VOWELSTART_SCRATCH="$scratch/e2e" \
    "$root/build/ci/bin/e2e_tests" "$@"
}
# Wine's cmd.exe has been seen, rarely, not to find a tool that is there
# (twice in about a thousand test runs here). A failing suite runs once more; the
# first failure stays in the log above, and a second failure is final.
if ! run_e2e; then
  echo "test-windows: the end-to-end suite failed under wine; running it once more" >&2
  run_e2e || failed=1
fi

# The points inside the example's vowels, from examples/README.md. Wine once
# reported a page fault of its own on stderr here, after a run whose output
# was right: a failure runs once more, and a second failure is final.
compare_real_chain() {
  bash tests/windows/compare-real-chain.sh "$root/build/ci/bin" "$root/build/mingw/bin" \
    "$root/examples/vowels.wav" 0.29 0.83 1.76 2.70
}
if ! compare_real_chain; then
  echo "test-windows: the real chain failed under wine; running it once more" >&2
  compare_real_chain || failed=1
fi
# The same chain with Japanese, Korean, accented and non-BMP names for the
# recording, the tool folder, the program's folder and the temporary folder.
bash tests/windows/unicode-names.sh "$root/build/mingw/bin" "$root/examples/vowels.wav" \
  0.29 0.83 1.76 2.70 || failed=1
# vowelstart-corpus.exe on names in any script and a UTF-16 CRLF TextGrid.
bash tests/windows/corpus-unicode.sh "$root/build/ci/bin" "$root/build/mingw/bin" \
  "$root/examples/vowels.wav" || failed=1
# Recordings of every form and rate: wavdump.exe writes the Linux wavdump's
# bytes and vowelstart.exe prints the Linux onsets (the same resampling, the
# same decoders, built from the same sources).
python3 tests/recordings/recordings_test.py "$root/build/ci/bin" "$root/examples/vowels.wav" \
  --windows "$root/build/mingw/bin" || failed=1
# The Praat plugin's command line, run as Praat's runSystem runs it on Windows.
bash tests/windows/praat-plugin-cmd.sh "$root/build/ci/bin" "$root/build/mingw/bin" \
  "$root/praat/plugin_vowelstart" "$root/examples/corpus" || failed=1
if [ -n "$(ls -A "$windows_temp")" ]; then
  echo "test-windows: files left in the temporary folder:" >&2
  ls -A "$windows_temp" >&2
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "test-windows: FAILED" >&2
  exit 1
fi
echo "test-windows: all Windows tests passed under wine"
