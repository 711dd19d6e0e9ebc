#!/usr/bin/env bash
# The real chain under wine: vowelstart.exe with our cross-built tools must
# print, for the given WAV file and points, exactly what the Linux build prints
# with its own tools, with CR LF for each LF; neither is given -d, so both
# find the tools beside themselves. Both the times and image mode
# (-g) are compared.
# Usage: compare-real-chain.sh LINUX_BIN_DIR WINDOWS_BIN_DIR WAV POINT...
# Runs wine in the prefix that the environment names (scripts/test-windows.sh).
set -euo pipefail
linux_bin="$1" windows_bin="$2" wav="$3"
shift 3
points=("$@")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
windows_path() { local unix="$1"; printf 'Z:%s' "${unix//\//\\}"; }

failed=0
fail() { echo "compare-real-chain: $*" >&2; failed=1; }

for mode in times image; do
  flags=()
  [ "$mode" = image ] && flags=(-g)
  mkdir "$work/$mode" "$work/$mode.run"
  linux_status=0
  # No -d: each build finds the tools beside itself.
  (cd "$work/$mode.run" && "$linux_bin/vowelstart" "${flags[@]}" "$wav" "${points[@]}" \
     >"$work/$mode/linux.out" 2>"$work/$mode/linux.err" </dev/null) || linux_status=$?
  windows_status=0
  # Output to files, never a pipe: see scripts/wine-run.sh.
  (cd "$work/$mode.run" && wine "$windows_bin/vowelstart.exe" "${flags[@]}" \
     "$(windows_path "$wav")" "${points[@]}" \
     >"$work/$mode/windows.out" 2>"$work/$mode/windows.err" </dev/null) || windows_status=$?

  [ "$linux_status" -eq 0 ] && [ ! -s "$work/$mode/linux.err" ] ||
    fail "$mode: the Linux build failed (status $linux_status): $(cat "$work/$mode/linux.err")"
  [ "$windows_status" -eq 0 ] && [ ! -s "$work/$mode/windows.err" ] ||
    fail "$mode: the Windows build failed (status $windows_status): $(cat "$work/$mode/windows.err")"
  if [ "$mode" = times ] && [ "$(wc -l <"$work/$mode/linux.out")" -ne "${#points[@]}" ]; then
    fail "times: expected ${#points[@]} lines from the Linux build"
  fi
  if ! sed 's/$/\r/' "$work/$mode/linux.out" | cmp -s - "$work/$mode/windows.out"; then
    fail "$mode: the outputs differ (Linux, then Windows with CR removed):"
    diff "$work/$mode/linux.out" <(tr -d '\r' <"$work/$mode/windows.out") | head -20 >&2 || true
  fi
  [ -z "$(ls -A "$work/$mode.run")" ] || fail "$mode: files left behind: $(ls -A "$work/$mode.run")"
  [ "$mode" = times ] && sed 's/^/  /' "$work/$mode/linux.out"
done

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "compare-real-chain: the Windows build under wine prints what the Linux build prints"
