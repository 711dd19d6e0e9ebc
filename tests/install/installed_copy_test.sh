#!/usr/bin/env bash
# An installed copy, run as a new user runs it: from an unrelated folder and
# without -d it finds its own tools; a wavdump planted in the current folder
# does not run in their place; a program with no tools of its own uses those
# in the current folder; and with none anywhere it says where it looked.
# Usage: installed_copy_test.sh BUILD_DIR EXAMPLE_WAV
set -euo pipefail
build="$1"
wav="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "installed_copy_test: $*" >&2; failed=1; }

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
expected=$'0.156735\n0.696599\n1.654422\n2.565805'

# 1. The installed program, from a folder that has nothing to do with it.
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
out="$("$prefix/bin/vowelstart" "$wav" 0.29 0.83 1.76 2.70 2>"$scratch/err")" || fail "installed run failed: $(cat "$scratch/err")"
[ "$out" = "$expected" ] || fail "installed run printed: $out"
[ ! -s "$scratch/err" ] || fail "installed run wrote to stderr: $(cat "$scratch/err")"

# 2. A wavdump planted in the current folder must not run.
cat >wavdump <<'PLANTED'
#!/bin/sh
touch planted-wavdump-ran
exit 0
PLANTED
for tool in frame window mfcc; do cp wavdump "$tool"; done
chmod +x wavdump frame window mfcc
out="$("$prefix/bin/vowelstart" "$wav" 0.29 0.83 1.76 2.70)" || fail "run beside planted tools failed"
[ "$out" = "$expected" ] || fail "run beside planted tools printed: $out"
[ ! -e planted-wavdump-ran ] || fail "the planted wavdump ran"

# 3. A program with no tools beside it or in ../libexec: those of the
# current folder serve, as they always have.
mkdir -p "$scratch/lone/bin" "$scratch/work"
cp "$prefix/bin/vowelstart" "$scratch/lone/bin/"
cp "$prefix/libexec/vowelstart/"* "$scratch/work/"
cd "$scratch/work"
out="$("$scratch/lone/bin/vowelstart" "$wav" 0.29 0.83 1.76 2.70)" || fail "run with tools in the current folder failed"
[ "$out" = "$expected" ] || fail "run with tools in the current folder printed: $out"

# 4. No tools anywhere: "-1", status 1, one line naming the folders tried.
mkdir "$scratch/empty"
cd "$scratch/empty"
status=0
out="$("$scratch/lone/bin/vowelstart" "$wav" 0.29 2>"$scratch/err")" || status=$?
[ "$status" -eq 1 ] && [ "$out" = "-1" ] || fail "run without tools: status $status, output $out"
lone="$scratch/lone/bin"
want="findToolFolder(): no folder holds wavdump, frame, window and mfcc (tried $lone/../libexec/vowelstart, $lone, .); give their folder with -d"
[ "$(cat "$scratch/err")" = "$want" ] || fail "run without tools said: $(cat "$scratch/err")"

# 5. vowelstart-corpus beside it, and both man pages.
cp "$wav" "$scratch/empty/a.wav"
printf 'File type = "ooTextFile"\nObject class = "TextGrid"\n0 3.04 <exists> 1 "TextTier" "probe" 0 3.04 1 0.29 "ah"\n' \
  >"$scratch/empty/a.TextGrid"
out="$("$prefix/bin/vowelstart-corpus" --point-tier probe "$scratch/empty" 2>"$scratch/err")" ||
  fail "installed vowelstart-corpus failed: $(cat "$scratch/err")"
case "$out" in *",0.156735,ok,"*) ;; *) fail "installed vowelstart-corpus printed: $out" ;; esac
for page in vowelstart vowelstart-corpus; do
  [ -f "$prefix/share/man/man1/$page.1" ] || fail "no man page $page.1"
done

# 6. The Praat plugin's scripts, for a user to copy into Praat's preferences.
for script in setup.praat vowelstart.proc find_onsets.praat find_onsets_dialog.praat \
  find_onsets_in_folder.praat find_onsets_in_folder_dialog.praat; do
  [ -f "$prefix/share/vowelstart/praat/plugin_vowelstart/$script" ] || fail "no plugin script $script"
done

[ "$failed" -eq 0 ] && echo "installed_copy_test: all cases passed"
exit "$failed"
