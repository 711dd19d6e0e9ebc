#!/usr/bin/env bash
# Runs a Windows program under wine for a test: its standard output and error
# go to files and are replayed afterwards. A test runner that reads them
# through pipes (CTest does) would otherwise wait for the wineserver and its
# helpers, which keep the stderr of whichever wine call started them.
set -u
captures="$(mktemp -d)"
trap 'rm -rf "$captures"' EXIT
wine "$@" >"$captures/out" 2>"$captures/err" </dev/null
status=$?
cat "$captures/out"
cat "$captures/err" >&2
exit "$status"
