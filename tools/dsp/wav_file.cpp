// WAV file reading for wavdump.
