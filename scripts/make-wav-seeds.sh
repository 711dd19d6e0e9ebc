#!/usr/bin/env bash
# Writes the WAV fuzzer's seed files (tests/tools/wavdump/wav_seeds/): one
# tiny file for each layout the reader takes, so that fuzzing starts from
# every path through the header and the sample conversion, and one whose
# header is cut, which it refuses. The files are kept
# in the repository; run this again after changing it.
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/tools/wavdump/wav_seeds
mkdir -p "$out"

# Little-endian fields, as printf escapes.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { printf '%s%s' "$(le16 $(($1 & 65535)))" "$(le16 $((($1 >> 16) & 65535)))"; }

# fmt body: tag, channels, bits per sample; 44100 Hz.
fmt_body() {
  local align=$(($2 * $3 / 8))
  printf '%s%s%s%s%s%s' "$(le16 "$1")" "$(le16 "$2")" "$(le32 44100)" "$(le32 $((44100 * align)))" \
    "$(le16 "$align")" "$(le16 "$3")"
}
# The extensible form: the real tag opens the subformat GUID.
extensible_body() {
  printf '%s%s%s%s%s%s' "$(fmt_body 65534 "$2" "$3")" "$(le16 22)" "$(le16 "$3")" "$(le32 0)" \
    "$(le32 "$1")" '\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71'
}
# chunk ID BODY [DECLARED_SIZE]: the body is escapes; odd bodies get a pad byte.
chunk() {
  local size
  size=$(printf "$2" | wc -c)
  printf '%s%s%s' "$1" "$(le32 "${3:-$size}")" "$2"
  if [ $((size % 2)) -eq 1 ]; then printf '\\x00'; fi
}
# wav NAME CHUNK...: the RIFF header around the chunks.
wav() {
  local name=$1 body
  shift
  body="WAVE$(printf '%s' "$@")"
  printf "RIFF$(le32 "$(printf "$body" | wc -c)")$body" >"$out/$name"
}

wav pcm16_mono.wav "$(chunk 'fmt ' "$(fmt_body 1 1 16)")" \
  "$(chunk data "$(le16 0)$(le16 1000)$(le16 32768)$(le16 32767)")"
wav pcm8_stereo.wav "$(chunk 'fmt ' "$(fmt_body 1 2 8)")" "$(chunk data '\x80\x00\xff\x81\x7f\x01')"
wav pcm24_after_odd_chunk.wav "$(chunk LIST 'abc')" "$(chunk 'fmt ' "$(fmt_body 1 1 24)")" \
  "$(chunk data '\x00\x01\x00\x00\x00\x80')"
wav pcm32_streamed_size.wav "$(chunk 'fmt ' "$(fmt_body 1 1 32)")" \
  "$(chunk data "$(le32 65536000)$(le32 2147483648)" 4294967295)"
wav float32_extensible_stereo.wav "$(chunk 'fmt ' "$(extensible_body 3 2 32)")" \
  "$(chunk data '\x00\x00\x00\x3f\x00\x00\x80\xbf\x00\x00\x00\x40\x00\x00\x00\x00')"
wav float64_cut_short.wav "$(chunk 'fmt ' "$(fmt_body 3 1 64)")" \
  "$(chunk data '\x00\x00\x00\x00\x00\x00\xd0\x3f' 100)"
# Cut inside the data chunk's size: refused, never read as empty.
wav pcm16_header_cut_in_data_size.wav "$(chunk 'fmt ' "$(fmt_body 1 1 16)")" \
  "$(chunk data "$(le16 1000)")"
truncate -s 42 "$out/pcm16_header_cut_in_data_size.wav"

# The recording fuzzer's seeds: 20 ms of a tone, stereo, in each form that
# libsndfile reads for the programs (sox writes them).
seeds=tests/tools/wavdump/recording_seeds
mkdir -p "$seeds"
tone() { sox -n -r "$1" -c 2 "${@:3}" "$seeds/$2" synth 0.02 sine 440 sine 660; }
tone 16000 tone16k.flac
tone 16000 tone16k.sph -t sph
tone 8000 tone8k-ulaw.wav -e u-law
tone 8000 tone8k-alaw.wav -e a-law
tone 22050 tone22k.aiff
tone 22050 tone22k.aifc -e u-law
tone 48000 tone48k-24bit.wav -b 24
tone 44100 tone44k-float.w64 -e floating-point
tone 44100 tone44k.caf
tone 16000 tone16k.ogg -C 0
# 16-bit mono: its data chunk's size lies at bytes 40 to 43; cut inside it.
sox -n -r 16000 -c 1 -b 16 "$seeds/tone16k-header-cut.wav" synth 0.02 sine 440
truncate -s 42 "$seeds/tone16k-header-cut.wav"
