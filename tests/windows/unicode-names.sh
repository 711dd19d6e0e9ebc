#!/usr/bin/env bash
# Any file name under wine: vowelstart.exe with our cross-built tools must
# print for a recording with Japanese, Korean, accented Latin and non-BMP
# characters in its name, its tool folder, the program's own folder and
# the temporary folder just what it prints for a plain-named copy. Each row
# runs in a fresh folder; the first row is the plain one.
# Usage: unicode-names.sh WINDOWS_BIN_DIR WAV POINT...
# Runs wine in the prefix that the environment names (scripts/test-windows.sh),
# whose temporary folder, VOWELSTART_WINDOWS_TEMP, it sets back at the end.
set -euo pipefail
bin="$(cd "$1" && pwd)" wav="$(realpath "$2")"
shift 2
points=("$@")
lane_temp="${VOWELSTART_WINDOWS_TEMP:?the temporary folder of the wine prefix}"
# Wine reads Unix names and arguments in the locale's character set.
export LC_ALL=C.UTF-8

work="$(mktemp -d)"
windows_path() { local unix="$1"; printf 'Z:%s' "${unix//\//\\}"; }
set_temp() {
  wine reg add 'HKCU\Environment' /v TMP /d "$(windows_path "$1")" /f >/dev/null 2>&1 </dev/null
}
trap 'set_temp "$lane_temp"; rm -rf "$work"' EXIT

failed=0
fail() { echo "unicode-names: $*" >&2; failed=1; }

# run CWD PROGRAM ARG...: status, standard output and error in $work/run.*.
# Output to files, never a pipe: see scripts/wine-run.sh.
run() {
  local cwd="$1" program="$2"
  shift 2
  status=0
  (cd "$cwd" && wine "$program" "$@" >"$work/run.out" 2>"$work/run.err" </dev/null) || status=$?
}

# No blank, "%", ";", "," or "=" in a temporary folder: wine's own pipes
# break on those (see scripts/test-windows.sh).
# label | folder it runs in | program's folder (empty: the build's) |
# -d (empty: none) | WAV path | temporary folder (empty: the lane's).
# Folders are under the row's own; -d and the WAV path are as typed.
rows=(
  "plain|run|||plain.wav|"
  "wav|run|||録音-한국어-Zoë-𠮷/_ああいあうえあ 한글 é 😀.wav|"
  "tools|run||道具 도구 outils-é 😀|plain.wav|"
  "temp|run|||plain.wav|一時-임시-temp_é-𠮷"
  "all|作業-작업-Zoë-😀|ユーザー-사용자-Zoë-𠮷/bin||あいう-가나다-é-𠮷.wav|テンプ-템프-tëmp-😀"
)
for row in "${rows[@]}"; do
  IFS='|' read -r label cwd program_dir tools wav_path temp <<<"$row"
  root="$work/$label"
  mkdir -p "$root/$cwd"
  cwd="$root/$cwd"
  program="$bin/vowelstart.exe"
  if [ -n "$program_dir" ]; then
    mkdir -p "$root/$program_dir"
    cp "$bin"/{vowelstart,wavdump,frame,window,mfcc}.exe "$root/$program_dir/"
    program="$root/$program_dir/vowelstart.exe"
  fi
  args=()
  if [ -n "$tools" ]; then
    mkdir -p "$cwd/$tools"
    cp "$bin"/{wavdump,frame,window,mfcc}.exe "$cwd/$tools/"
    args=(-d "${tools//\//\\}")
  fi
  mkdir -p "$(dirname "$cwd/$wav_path")"
  cp "$wav" "$cwd/$wav_path"
  args+=("${wav_path//\//\\}" "${points[@]}")
  temp_dir="$lane_temp"
  if [ -n "$temp" ]; then
    temp_dir="$root/$temp"
    set_temp "$temp_dir"
    # While the folder is missing, the run must fail naming it in full: that
    # shows the run takes its temporary folder from here, name intact.
    run "$cwd" "$program" "${args[@]}"
    [ "$status" -eq 1 ] && [ "$(cat "$work/run.out")" = "-1" ] &&
      grep -qF "cannot create $(windows_path "$temp_dir")\\vowelstart-" "$work/run.err" ||
      fail "$label: with its temporary folder missing: status $status, $(cat "$work/run.err")"
    mkdir -p "$temp_dir"
  fi
  before="$(cd "$root" && find . | sort)"
  run "$cwd" "$program" "${args[@]}"
  if [ -n "$temp" ]; then set_temp "$lane_temp"; fi

  [ "$status" -eq 0 ] && [ ! -s "$work/run.err" ] ||
    fail "$label: failed (status $status): $(cat "$work/run.err")"
  if [ "$label" = plain ]; then
    cp "$work/run.out" "$work/expected.out"
    [ "$(wc -l <"$work/run.out")" -eq "${#points[@]}" ] ||
      fail "plain: expected ${#points[@]} lines, got: $(cat "$work/run.out")"
    sed 's/^/  /' "$work/run.out"
  elif ! cmp -s "$work/run.out" "$work/expected.out"; then
    fail "$label: printed $(tr -d '\r' <"$work/run.out" | tr '\n' ' ')"
  fi
  [ "$before" = "$(cd "$root" && find . | sort)" ] || fail "$label: files left behind in its folder"
  [ -z "$(ls -A "$temp_dir")" ] || fail "$label: files left in $temp_dir: $(ls -A "$temp_dir")"
done

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "unicode-names: every name prints what the plain-named copy prints"
