#!/bin/sh
# Makes examples/vowels.wav: synthetic speech of a few vowels and
# consonant-vowel syllables, 44.1 kHz 16-bit mono, with Debian's espeak-ng
# and sox. Run from anywhere; the output lands next to this script.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# espeak-ng speaks at 22050 Hz; -g puts a gap of 100 ms between the words.
espeak-ng -v en-us -s 130 -g 10 -w "$work/speech.wav" "ah ma ee see oo too"
# Resample to 44.1 kHz, cut the silence at both ends down to 150 ms and
# normalise to -3 dBFS. -D: no dither, so the same input always gives the
# same bytes.
sox -D "$work/speech.wav" -r 44100 -b 16 -c 1 "$here/vowels.wav" \
  silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse pad 0.15 0.15 norm -3
