#!/usr/bin/env bash
# The shipped example corpus is what its script makes: the same bytes, so the
# script keeps working as the synthesis code it shares changes.
# Usage: example_corpus_test.sh SOURCE_DIR
set -euo pipefail
source="$1"
made="$(mktemp -d)"
trap 'rm -rf "$made"' EXIT
python3 "$source/examples/corpus/make-corpus.py" "$made" >/dev/null
failed=0
for file in anna/words1.wav anna/words1.TextGrid anna/sentence1.wav anna/sentence1.TextGrid \
  ben/sentence2.wav ben/sentence2.TextGrid carl/sentence3.flac carl/sentence3.TextGrid \
  carl/words2.wav carl/words2.TextGrid; do
  cmp -s "$made/$file" "$source/examples/corpus/$file" ||
    { echo "example_corpus_test: $file is not what make-corpus.py makes" >&2; failed=1; }
done
[ "$failed" -eq 0 ] && echo "example_corpus_test: the example corpus is what its script makes"
